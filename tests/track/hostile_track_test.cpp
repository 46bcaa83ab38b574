// A stranger's track folder. Each hostile folder of hostile_folders.h is built in the test's home and
// loaded headless in a child process, which must finish within a deadline and a memory allowance and
// leave the message that says what was refused; the sample tracks still load with the digest of their
// whole files; saves write only inside the track folder, whatever links are planted in it.
#include "core/digest.h"
#include "tests/support/child_probe.h"
#include "tests/support/folders.h"
#include "tests/track/hostile_folders.h"
#include "track/ground_compose_internal.h"
#include "track/ground_files.h"
#include "track/objects.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Under the sanitizers every load runs several times slower, and freed memory is held back.
const double k_slow = CHILD_PROBE_SANITIZED ? 10.0 : 1.0;
const double k_deadline = 1.0 * k_slow;                         // seconds
const long long k_allowance = (CHILD_PROBE_SANITIZED ? 128LL : 64LL) << 20; // bytes above the start
// The child's address space may grow this much before its allocations fail (a runaway load then ends
// in the out-of-memory exit instead of taking the machine).
const long long k_ceiling = 512LL << 20;

bool ring_has(const char *text)
{
    for (const auto &slot : g_message_ring.slots)
        if (strstr(slot, text))
            return true;
    return false;
}

std::string recent_messages(int n)
{
    std::string out;
    for (int k = n; k >= 1; k--) {
        const char *m = g_message_ring.slots[(g_message_ring.next - k + 2 * MESSAGE_RING_SLOTS) % MESSAGE_RING_SLOTS];
        if (*m)
            out += std::string(m) + " | ";
    }
    return out;
}

struct HostileTrackTest : FreshFoldersTest {
    std::string root;
    void SetUp() override
    {
        FreshFoldersTest::SetUp();
        root = test_make_temp_dir("root");
        ASSERT_TRUE(track_startup(0));
        g_track_render_mode = 1;
    }
    void TearDown() override
    {
        track_shutdown();
        FreshFoldersTest::TearDown();
    }
    void build(const hostile::Folder &f) { f.write(hostile::Place{home + f.track, f.track, root}); }
};

// Every folder, loaded in a child: within the deadline and the memory allowance, loaded or refused as
// the table says, with its message. Without the mends they take from 2 to over 90 seconds each, or up
// to 5 GB, or wait for ever on a pipe or the standard input.
TEST_F(HostileTrackTest, EachFolderLoadsOrIsRefusedWithinItsBounds)
{
    for (const hostile::Folder &f : hostile::folders())
        build(f);
    vfs_build_index();
    int never[2];
    ASSERT_EQ(pipe(never), 0);
    const int saved_stdin = dup(0);
    dup2(never[0], 0); // the standard input is a terminal nobody types into
    for (const hostile::Folder &f : hostile::folders()) {
        SCOPED_TRACE(f.track);
        ChildReport r = child_probe(
            [&](std::string *text) {
                message_ring_clear();
                g_track_path = f.track;
                const int loaded = track_load();
                if (loaded && f.compose)
                    ground_compose_block(g_terrain, 0, 0, 0, 64);
                const bool told = ring_has(f.message);
                *text = std::string(loaded ? "loaded" : "refused") + (told ? "" : ", without the message") +
                        "; " + recent_messages(4);
                return (loaded != 0) == f.loads && told;
            },
            (int)(3000 * k_deadline) + 2000, k_ceiling);
        EXPECT_TRUE(r.finished) << (r.timed_out ? "killed at the deadline" : "ended without reporting (status ")
                                << r.exit_status << ")";
        EXPECT_TRUE(r.passed) << r.text;
        EXPECT_LT(r.seconds, k_deadline);
        EXPECT_LT(r.peak_bytes, k_allowance) << r.peak_bytes / 1048576 << " MB";
    }
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(never[0]);
    close(never[1]);
}

// The digest by its definition: the whole of each defining file read through the file layer, and the
// shape file of each statue that names one, each name once, in statue order.
std::vector<uint8_t> whole_file_digest(const char *track)
{
    Ripemd160State d;
    ripemd160_init(&d);
    auto feed = [&](const std::string &name) {
        Stream *s = stream_open(name.c_str(), "rb");
        if (!s)
            return;
        unsigned char piece[4096];
        int got;
        while ((got = stream_read(s, piece, sizeof piece)) > 0)
            ripemd160_update(&d, piece, got);
        stream_close(s);
    };
    const std::string folder = std::string("@") + track + "/";
    for (const char *f : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "timing_gates", "statues"})
        feed(folder + f);
    std::vector<std::string> seen;
    for (int i = 0; i < g_statues.count; i++) {
        const Statue *s = (const Statue *)grow_array_at(&g_statues, i);
        if (!s->shape_file)
            continue;
        bool again = false;
        for (const std::string &n : seen)
            again = again || n == s->shape_file;
        if (!again) {
            seen.push_back(s->shape_file);
            feed(s->shape_file);
        }
    }
    ripemd160_final(&d);
    return std::vector<uint8_t>(d.digest, d.digest + 20);
}

// The bounds on what the digest reads change nothing for the sample tracks: their digest is the one of
// their whole files, and every object and shape still loads.
TEST_F(HostileTrackTest, SampleTracksKeepTheDigestOfTheirWholeFiles)
{
    setenv("KV_HOME", test_data_dir().c_str(), 1);
    vfs_reset_for_tests();
    for (const char *track : {"practice", "valley"}) {
        SCOPED_TRACE(track);
        message_ring_clear();
        g_track_path = track;
        ASSERT_TRUE(track_load());
        EXPECT_EQ(std::vector<uint8_t>(g_track_digest.bytes, g_track_digest.bytes + 20), whole_file_digest(track));
        for (int i = 0; i < g_statues.count; i++) {
            const Statue *s = (const Statue *)grow_array_at(&g_statues, i);
            EXPECT_TRUE(!s->shape_file || s->shape) << s->shape_file;
        }
        EXPECT_FALSE(ring_has("Refused")) << recent_messages(5);
        EXPECT_FALSE(ring_has("may use")) << recent_messages(5);
        EXPECT_FALSE(ring_has("goes on past")) << recent_messages(5);
        track_free();
    }
}

bool is_plain_file(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Links planted under every name a save writes first ("<file>.new", "<file>.tmp", the picture's
// temporary file, the old copy kept while the set is replaced): every save still succeeds, writes only
// into the track folder, and leaves the files the links point at as they were.
TEST_F(HostileTrackTest, SavesWriteOnlyInsideTheTrackFolder)
{
    const std::string dir = home + "saved";
    hostile::write_ground(dir);
    hostile::write_bytes(dir + "/statues", "[10 0 10] 0 null null null\n");
    hostile::write_bytes(dir + "/billboards", "[10 0 10] 4 1 @saved/sign.png\n");
    hostile::write_bytes(dir + "/timing_gates", "startinggate:\n[100 0 100] 0\n");
    g_track_path = "saved";
    ASSERT_TRUE(track_load());
    const char *planted[] = {"tilemap.new", "terrain.hf.new", "terrain.png.new", "terrain.png.new.tmp",
                             "shading.ppm.new", "shadingx2.ppm.new", "tilemap.old", "statues.tmp",
                             "billboards.tmp", "timing_gates.tmp"};
    std::vector<std::string> victims;
    for (const char *name : planted) {
        std::string victim = hostile::outside_file(root, name, std::string("outside ") + name);
        ASSERT_EQ(symlink(victim.c_str(), (dir + "/" + name).c_str()), 0) << name;
        victims.push_back(victim);
    }
    EXPECT_TRUE(terrain_save(g_terrain));
    EXPECT_TRUE(track_write_statues());
    EXPECT_TRUE(track_write_billboards());
    EXPECT_TRUE(track_write_timing_gates());
    for (size_t i = 0; i < victims.size(); i++) {
        std::string content;
        ASSERT_TRUE(test_read_file(victims[i], &content));
        EXPECT_EQ(content, std::string("outside ") + planted[i]) << "written through " << planted[i];
    }
    for (const char *name : {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap", "statues",
                             "billboards", "timing_gates"})
        EXPECT_TRUE(is_plain_file(dir + "/" + name)) << name;
    std::string statues;
    ASSERT_TRUE(test_read_file(dir + "/statues", &statues));
    EXPECT_EQ(statues, "[10.000000 0.000000 10.000000] 0.000000 null null null\n");
    track_free();

    // A track folder in the home folder that is itself a link out of it takes no saves at all.
    const std::string away = test_make_temp_dir("away");
    ASSERT_EQ(symlink(away.c_str(), (home + "linked").c_str()), 0);
    g_track_path = "linked";
    message_ring_clear();
    EXPECT_FALSE(track_write_statues());
    EXPECT_TRUE(ring_has("leads outside the game's folders"));
    std::unique_ptr<Terrain> other(new Terrain());
    terrain_reset(other.get());
    ASSERT_TRUE(terrain_set_dimensions(other.get(), 7, 2.0f));
    terrain_allocate_grids(other.get());
    EXPECT_FALSE(terrain_save_to(other.get(), "@linked"));
    terrain_free(other.get());
    EXPECT_FALSE(is_plain_file(away + "/statues"));
    EXPECT_FALSE(is_plain_file(away + "/tilemap.new"));
    g_track_path = nullptr;
}

} // namespace
