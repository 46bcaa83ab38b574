// The track loader: a small fixture track loaded in its order and freed; the digest table; the
// lighting, cameras and flaggers readers; failed loads; the track list.
#include "core/digest.h"
#include "platform/wexl_base.h"
#include "tests/track/track_fixture.h"
#include "track/objects.h"
#include "track/statue_grid.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <cstdio>
#include <vector>

namespace {

const char k_timing[] = "startinggate:\n[100 0 100] 0\n[106 0 100] 0\ncheckpoints:\n"
                        "24 [200 0 200] [24 0 0]\n24 [300 0 300] [0 0 24]\n24 [200 0 350] [-24 0 0]\n"
                        "firstlap:\n0 1 2\nnormallap:\n0 1 2\n";
const char k_statues[] = "[150 2 150] 0.5 null null @fx/rock.shp\n[160 0 170] 0.25 null null @fx/rock.shp\n"
                         "[170 0 180] 0 null null null\n[180 0 190] 0 null null @fx/post.shp\n";
const char k_billboards[] = "[120 1 130] 4 0.5 #ff0000#@fx/sign.png\n[125 0 135] 2 1 @fx/flag.png\n";
const char k_flaggers[] = "[100 3 90] [100 8 90] 4 2 1.5 @fx/b0.png @fx/b1.png @fx/b2.png @fx/b3.png @fx/b4.png\n"
                          "[110 3 95] 3 1 @fx/l1.png @fx/l2.png @fx/l3.png @fx/l4.png\n"
                          "[205 0 190] 6 0.5 0 99 -5 1 @fx/flag.png @fx/alert.png\n"
                          "[305 0 290] 6 0.5 2 -1 0 0 @fx/flag.png @fx/alert.png\n";
const char k_cameras[] = "gate 3 4\nfov 70\naddcamera 10 5 20\naddcamera 30 5 40\n";

// What the hooks saw.
struct Seen {
    int screens = 0, editor_inits = 0, editor_frees = 0;
    std::string screen_text;
    bool terrain_loaded_at_screen = true;
    int statues_at_editor = -1;
    Terrain *editor_terrain = nullptr;
};
Seen g_seen;

struct TrackLoadTest : TrackFixture {
    std::string dir;
    void SetUp() override
    {
        TrackFixture::SetUp();
        ASSERT_TRUE(track_startup(0));
        g_seen = Seen();
        g_terrain = t;
        g_track_render_mode = 1;
        g_editor_mode = 0;
        g_track_load_hooks = {};
    }
    void TearDown() override
    {
        track_free();
        track_folders_free();
        g_track_path = nullptr;
        g_track_load_hooks = {};
        g_editor_mode = 0;
        track_shutdown();
        TrackFixture::TearDown();
    }
    // The fixture track data/<name>: ground (N = 7) and every object file.
    void write_track(const std::string &name, int level = 7)
    {
        dir = write_ground(name, level, 2.0f, true);
        mkdir((data + "fx").c_str(), 0755);
        test_write_text(dir + "/timing_gates", k_timing);
        test_write_text(dir + "/statues", k_statues);
        test_write_text(dir + "/billboards", k_billboards);
        test_write_text(dir + "/flaggers", k_flaggers);
        test_write_text(dir + "/cameras", k_cameras);
        test_write_text(dir + "/lighting", "sun_vector [0 2 0]\ndynamic_lighting 1\n");
        test_write_text(dir + "/desc", "Fixture Seven\nsecond line\n");
        test_write_text(data + "fx/rock.shp", "1\n0 0 0 1 1 1 1\n");
        test_write_text(data + "fx/post.shp", "1\n0 1 0 0.5 1 1 1\n");
        vfs_reset_for_tests();
    }
    int load(const char *name)
    {
        g_track_path = name;
        return track_load();
    }
    std::vector<uint8_t> digest_now() { return std::vector<uint8_t>(g_track_digest.bytes, g_track_digest.bytes + 20); }
    std::vector<uint8_t> reload_digest(const char *name)
    {
        track_free();
        vfs_reset_for_tests();
        EXPECT_TRUE(load(name));
        return digest_now();
    }
};

void screen_hook(const char *text)
{
    g_seen.screens++;
    g_seen.screen_text = text;
    g_seen.terrain_loaded_at_screen = g_terrain->heights != nullptr;
}
void editor_init_hook(WexlWindow *, Terrain *terrain)
{
    g_seen.editor_inits++;
    g_seen.editor_terrain = terrain;
    g_seen.statues_at_editor = g_statues.count;
}
void editor_free_hook() { g_seen.editor_frees++; }

TEST_F(TrackLoadTest, LoadsEveryFileInItsOrderAndFreesIt)
{
    write_track("t7");
    track_discover();
    g_track_load_hooks.loading_screen = screen_hook;
    g_track_load_hooks.editor_init = editor_init_hook;
    g_track_load_hooks.editor_free = editor_free_hook;
    g_editor_mode = 1;
    g_track_render_mode = 2;
    ASSERT_TRUE(load("t7"));
    EXPECT_STREQ(g_track_display_name, "Fixture Seven");
    // The loading screen came first, before the ground.
    EXPECT_EQ(g_seen.screens, 1);
    EXPECT_EQ(g_seen.screen_text, "Loading track...");
    EXPECT_FALSE(g_seen.terrain_loaded_at_screen);
    // The lighting came before the ground: its dynamic switch gave the copy mode a normal map.
    EXPECT_TRUE(t->has_normal_map);
    EXPECT_FLOAT_EQ(g_track_lighting.sun_vector[1], 1.0f);
    // Start gates, then the spray billboards, then the boards and flaggers, then the file's objects.
    EXPECT_EQ(g_track_timing.checkpoint_count, 3);
    EXPECT_EQ(first_file_statue, 2);
    EXPECT_EQ(g_statues.count, 6);
    for (int i = 0; i < TRACK_ROOST_BILLBOARDS; i += 999)
        EXPECT_EQ(g_roost_billboards[i], i);
    EXPECT_EQ(first_file_billboard, TRACK_ROOST_BILLBOARDS + 4);
    EXPECT_EQ(g_billboards.count, TRACK_ROOST_BILLBOARDS + 6);
    EXPECT_EQ(g_billboard_sort.count, 2 * g_billboards.count);
    // Objects stand on the loaded ground.
    const Statue *rock = (const Statue *)grow_array_at(&g_statues, 2);
    EXPECT_FLOAT_EQ(rock->y, terrain_height_at(t, 150, 150) + 2.0f);
    const Billboard *sign = (const Billboard *)grow_array_at(&g_billboards, first_file_billboard);
    EXPECT_EQ(sign->tint[0], 255);
    EXPECT_EQ(sign->tint[1], 0);
    EXPECT_FLOAT_EQ(sign->y, terrain_height_at(t, 120, 130) + 1.0f);
    // Flaggers: checkpoint numbers clamped to -1 .. last checkpoint.
    ASSERT_EQ(g_flaggers.count, 2);
    const Flagger *f = (const Flagger *)grow_array_at(&g_flaggers, 0);
    EXPECT_EQ(f->checkpoints[0], 0);
    EXPECT_EQ(f->checkpoints[1], 2);
    EXPECT_EQ(f->checkpoints[2], -1);
    EXPECT_EQ(f->checkpoints[3], 1);
    EXPECT_EQ(f->billboard, TRACK_ROOST_BILLBOARDS + 2);
    EXPECT_EQ(g_starter_board.billboard, TRACK_ROOST_BILLBOARDS);
    EXPECT_FLOAT_EQ(g_starter_board.end[1], 8.0f);
    EXPECT_FLOAT_EQ(g_starter_board.travel_time, 1.5f);
    EXPECT_EQ(g_lap_board.billboard, TRACK_ROOST_BILLBOARDS + 1);
    // The editor saw every object and the grid; the cameras stand on the ground.
    EXPECT_EQ(g_seen.editor_inits, 1);
    EXPECT_EQ(g_seen.editor_terrain, t);
    EXPECT_EQ(g_seen.statues_at_editor, 6);
    ASSERT_EQ(g_track_cameras.count, 2);
    const TrackCamera *c0 = (const TrackCamera *)grow_array_at(&g_track_cameras, 0);
    EXPECT_FLOAT_EQ(c0->y, terrain_height_at(t, 10, 20) + 5.0f);
    EXPECT_EQ(g_track_map_texture, 0u);

    track_free();
    EXPECT_EQ(g_seen.editor_frees, 1);
    EXPECT_EQ(g_billboards.data, nullptr);
    EXPECT_EQ(g_statues.data, nullptr);
    EXPECT_EQ(g_flaggers.data, nullptr);
    EXPECT_EQ(g_lens_flares.data, nullptr);
    EXPECT_EQ(g_track_timing.checkpoints, nullptr);
    EXPECT_EQ(g_statue_grid.cells[3][3].data, nullptr);
    EXPECT_EQ(t->heights, nullptr);
    EXPECT_EQ(t->decals.data, nullptr);
    // And it loads again in every mode after being freed.
    for (int mode : {1, 2, 3}) {
        g_track_render_mode = mode;
        ASSERT_TRUE(load("t7"));
        track_free();
    }
}

// RIPEMD-160 over the concatenation that the digest is defined by.
std::vector<uint8_t> digest_of(const std::string &bytes)
{
    Ripemd160State s;
    ripemd160_init(&s);
    ripemd160_update(&s, bytes.data(), (int)bytes.size());
    ripemd160_final(&s);
    return std::vector<uint8_t>(s.digest, s.digest + 20);
}

TEST_F(TrackLoadTest, DigestCoversTheDefiningFilesOnly)
{
    write_track("dg");
    ASSERT_TRUE(load("dg"));
    std::vector<uint8_t> base = digest_now();
    // The files in their order, each shape file once (rock twice, no shape, post), no tileinfo.
    std::string all = file(dir + "/terrain.hf") + file(dir + "/terrain.png") + file(dir + "/texturelist") +
                      file(dir + "/tilemap") + k_timing + k_statues + file(data + "fx/rock.shp") +
                      file(data + "fx/post.shp");
    EXPECT_EQ(base, digest_of(all));

    struct Edit {
        const char *file;
        bool changes;
    };
    const Edit edits[] = {{"lighting", false},  {"billboards", false}, {"flaggers", false}, {"cameras", false},
                          {"decals", false},    {"shadingx2.ppm", false}, {"desc", false},  {"tilemap", true},
                          {"terrain.hf", true}, {"terrain.png", true}, {"texturelist", true}, {"timing_gates", true},
                          {"statues", true},    {"../fx/rock.shp", true}};
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.file);
        std::string path = dir + "/" + e.file, old = file(path), edited = old;
        if (std::string(e.file) == "shadingx2.ppm")
            edited[edited.size() - 1] ^= 1;
        else if (std::string(e.file) == "terrain.png")
            edited += "x"; // past the picture's end: the picture still reads
        else if (std::string(e.file) == "terrain.hf")
            edited += "\n";
        else
            edited[edited.size() / 2 + 1] ^= 1; // one byte of the middle
        if (std::string(e.file) == "lighting" || std::string(e.file) == "cameras")
            edited += "\n";
        test_write_text(path, edited);
        EXPECT_EQ(reload_digest("dg") != base, e.changes);
        test_write_text(path, old);
    }
    EXPECT_EQ(reload_digest("dg"), base);

    // A ".gz" copy gives its inflated bytes.
    std::string tilemap = file(dir + "/tilemap");
    test_write_text(dir + "/tilemap.gz", test_gzip(tilemap));
    remove((dir + "/tilemap").c_str());
    EXPECT_EQ(reload_digest("dg"), base);
    test_write_text(dir + "/tilemap", tilemap);
    remove((dir + "/tilemap.gz").c_str());

    // With "tileinfo" beside "texturelist" both are digested, and "tileinfo" gives the tiles.
    std::string tileinfo = "texture @a.png\naddtile\ntexture @b.png\naddtile\ntexture @c.png\naddtile\n";
    test_write_text(dir + "/tileinfo", tileinfo);
    EXPECT_EQ(reload_digest("dg"), digest_of(file(dir + "/terrain.hf") + file(dir + "/terrain.png") +
                                             file(dir + "/texturelist") + tilemap + tileinfo + k_timing + k_statues +
                                             file(data + "fx/rock.shp") + file(data + "fx/post.shp")));
    EXPECT_EQ(t->tile_count, 3);
}

TEST_F(TrackLoadTest, StatueWhoseShapeDoesNotLoadAddsNoShapeToTheDigest)
{
    // "post.shp" refused in three ways: its statue gets no shape, and the digest is that of the folder
    // without the file (rock.shp still comes in once, for the two statues that share it).
    const char *const refused[] = {"1\n0 1 0 0.5", "1\n0 1 0 -0.5 1 1 1\n", "points\n"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        write_track("ds");
        test_write_text(data + "fx/post.shp", text);
        vfs_reset_for_tests();
        ASSERT_TRUE(load("ds"));
        const Statue *post = (const Statue *)grow_array_at(&g_statues, g_statues.count - 1);
        ASSERT_STREQ(post->shape_file, "@fx/post.shp");
        EXPECT_EQ(post->shape, nullptr);
        EXPECT_EQ(digest_now(), digest_of(file(dir + "/terrain.hf") + file(dir + "/terrain.png") +
                                          file(dir + "/texturelist") + file(dir + "/tilemap") + k_timing +
                                          k_statues + file(data + "fx/rock.shp")));
        track_free();
    }
}

TEST_F(TrackLoadTest, FailedLoadLeavesNothing)
{
    write_track("fl");
    remove((dir + "/tilemap").c_str());
    vfs_reset_for_tests();
    int mark = g_message_ring.next;
    EXPECT_EQ(load("fl"), 0);
    EXPECT_NE(messages_since(mark).find("Can't open '@fl/tilemap'"), std::string::npos);
    EXPECT_EQ(g_track_path, nullptr);
    EXPECT_EQ(g_track_display_name, nullptr);
    EXPECT_EQ(g_billboards.data, nullptr);
    EXPECT_EQ(g_statues.data, nullptr);
    EXPECT_EQ(g_lens_flares.data, nullptr);
    EXPECT_EQ(g_statue_grid.cells[0][0].data, nullptr);
    EXPECT_EQ(t->heights, nullptr);
    // Folder names the file layer refuses never reach it.
    for (const char *bad : {"../fl", "/etc", "a\\b", ""}) {
        EXPECT_EQ(load(bad), 0) << bad;
        EXPECT_EQ(g_track_path, nullptr);
    }
}

struct LightingTest : TrackLoadTest {
    void read(const std::string &text)
    {
        test_write_text(data + "lighting", text);
        track_read_lighting((data + "lighting").c_str());
    }
};

TEST_F(LightingTest, ValuesClampsFlaresAndFog)
{
    // The near plane is clamped first, then the far plane to near .. 2^20.
    read("near_plane 2\nfar_plane 1\n");
    EXPECT_FLOAT_EQ(g_track_lighting.near_plane, 0.875f);
    EXPECT_FLOAT_EQ(g_track_lighting.far_plane, 1.0f);
    read("near_plane 0.5\nfar_plane 0.1\n");
    EXPECT_FLOAT_EQ(g_track_lighting.far_plane, 0.5f);
    read("near_plane 0\nfar_plane 1e9\n");
    EXPECT_FLOAT_EQ(g_track_lighting.near_plane, 0.0009765625f);
    EXPECT_FLOAT_EQ(g_track_lighting.far_plane, 1048576.0f);

    // A blank line and CR line ends between keywords; partial vectors keep the other fields.
    read("  ambient [0.1 0.2]\r\n\r\n\t\nglobal_ambient\t[0.3 0.4 0.5]\r\ndynamic_lighting 7\r\n");
    EXPECT_FLOAT_EQ(g_track_lighting.ambient[0], 0.1f);
    EXPECT_FLOAT_EQ(g_track_lighting.ambient[1], 0.2f);
    EXPECT_FLOAT_EQ(g_track_lighting.ambient[2], 0.5f);
    EXPECT_FLOAT_EQ(g_track_lighting.global_ambient[2], 0.5f);
    EXPECT_EQ(g_track_lighting.dynamic_lighting, 1);
    // The defaults come back at each read; the sun is of unit length.
    EXPECT_FLOAT_EQ(g_track_lighting.near_plane, 0.25f);
    EXPECT_NEAR(g_track_lighting.sun_vector[0], 0.57735026f, 1e-6f);

    // An unknown keyword (its CR no part of it) ends the file; the clamps still run.
    int mark = g_message_ring.next;
    read("near_plane 0.5\nbogus 1\r\nfar_plane 9\n");
    EXPECT_NE(messages_since(mark).find("Error reading lighting: Unknown identifier 'bogus'\n"), std::string::npos);
    EXPECT_FLOAT_EQ(g_track_lighting.near_plane, 0.5f);
    EXPECT_FLOAT_EQ(g_track_lighting.far_plane, 5000.0f);

    // Flares: elements before their point or vector line, at most 8; trailing elements dropped.
    std::string flares;
    for (int e = 0; e < 9; e++)
        flares += "flare_element [" + std::to_string(e) + " 0.5] [0.1 0.2 0.3] 2 @f.png\n";
    flares += "flare_point [1 2 3]\nflare_element [1 1] [1 1 1] 1 @g.png\nflare_vector [0 1 0]\n"
              "flare_element [2 2] [1 1 1] 1 @h.png\nfog [0.5 0.6 0.7] 0.01\nfog [1 1] 5\n";
    read(flares);
    ASSERT_EQ(g_lens_flares.count, 2);
    const LensFlare *a = (const LensFlare *)grow_array_at(&g_lens_flares, 0);
    const LensFlare *b = (const LensFlare *)grow_array_at(&g_lens_flares, 1);
    EXPECT_EQ(a->kind, 0);
    EXPECT_EQ(a->element_count, 8);
    EXPECT_FLOAT_EQ(a->offsets[7][0], 7.0f);
    EXPECT_FLOAT_EQ(a->point[2], 3.0f);
    EXPECT_EQ(b->kind, 1);
    EXPECT_EQ(b->element_count, 1);
    EXPECT_FLOAT_EQ(b->colours[1][0], 1.0f); // unused elements keep their defaults
    EXPECT_FLOAT_EQ(g_track_sky.fog_density, 0.01f);
    EXPECT_FLOAT_EQ(g_track_sky.fog_colour[2], 0.7f);

    // No file: defaults, no sky, no fog; the flare list is empty. The GL fog is set to that too, so a
    // track without a lighting file does not keep the fog of the track before it.
    static float s_fog_density;
    static int s_fog_calls;
    s_fog_density = -1;
    s_fog_calls = 0;
    g_track_load_hooks.apply_fog = [](const float *, float density) {
        s_fog_density = density;
        s_fog_calls++;
    };
    track_read_lighting((data + "nothing").c_str());
    EXPECT_EQ(g_lens_flares.count, 0);
    EXPECT_FLOAT_EQ(g_track_sky.fog_density, 0.0f);
    EXPECT_EQ(s_fog_calls, 1);
    EXPECT_EQ(s_fog_density, 0.0f);
    grow_array_free(&g_lens_flares);
}

TEST_F(TrackLoadTest, CamerasFollowTheLinesBeforeThem)
{
    write_track("cm");
    ASSERT_TRUE(load("cm"));
    auto camera = [](int i) { return (const TrackCamera *)grow_array_at(&g_track_cameras, i); };
    EXPECT_EQ(g_gate_cameras[3], 0);
    EXPECT_EQ(g_gate_cameras[4], 0);
    EXPECT_EQ(g_gate_cameras[5], -1);
    EXPECT_FLOAT_EQ(camera(0)->fov, 70.0f);
    EXPECT_FLOAT_EQ(camera(1)->fov, 90.0f);
    EXPECT_FLOAT_EQ(camera(1)->x, 30.0f);

    test_write_text(dir + "/cameras", "  gate 1 300 2\ngate 7 x 8\nfov -45\nautofovsize -3\ngatehouse 9\n"
                                      "addcamera 1 2\naddcamera nan 1 1\naddcamera 5 1 5\nfov 10\n");
    track_read_cameras("@cm/cameras");
    ASSERT_EQ(g_track_cameras.count, 1); // the short and the bad line add nothing
    EXPECT_EQ(g_gate_cameras[1], 0);
    EXPECT_EQ(g_gate_cameras[2], -1); // 300 ended the numbers
    EXPECT_EQ(g_gate_cameras[7], 0);
    EXPECT_EQ(g_gate_cameras[8], -1);
    EXPECT_EQ(g_gate_cameras[9], -1);
    EXPECT_FLOAT_EQ(camera(0)->fov, 90.0f); // the bad line reset the camera it described
    EXPECT_FLOAT_EQ(camera(0)->autofovsize, 0.0f);
}

TEST_F(TrackLoadTest, FlaggersStopAtTheFirstBadRecord)
{
    write_track("fg");
    test_write_text(dir + "/flaggers", "[1 2 3] [4 5 6] 1 1 0 @s0 @s1 @s2 @s3 @s4\n[1 1 1] 2 2 @l1 @l2 @l3 @l4\n"
                                       "[9 0 9] 1 1 0 0 0 0 @a @b\n[9 0 9] 1 1 0 0 0 @short\n[1 1 1] 1 1 0 0 0 0 @x @y\n");
    ASSERT_TRUE(load("fg"));
    EXPECT_EQ(g_flaggers.count, 1);
    EXPECT_FLOAT_EQ(g_starter_board.travel_time, 1.0f); // 0 would stop the board's slide
    // A lap board that does not match ends the file: it keeps -1 and no flagger is read.
    track_free();
    test_write_text(dir + "/flaggers", "[1 2 3] [4 5 6] 1 1 2 @s0 @s1 @s2 @s3 @s4\n[9 0 9] 1 x\n");
    ASSERT_TRUE(load("fg"));
    EXPECT_EQ(g_lap_board.billboard, -1);
    EXPECT_EQ(g_flaggers.count, 0);
}

TEST_F(TrackLoadTest, TrackListSortedByDisplayNameWithoutCase)
{
    for (const char *f : {"zeta", "beta", "gamma", "gz"})
        write_ground(f);
    test_write_text(data + "zeta/desc", "apple\r\nmore");
    test_write_text(data + "beta/desc", "Banana");
    test_write_text(data + "gamma/desc", std::string("ch\0erry", 7));
    // A gzip height field counts; a folder without one does not.
    test_write_text(data + "gz/terrain.hf.gz", test_gzip(file(data + "gz/terrain.hf")));
    remove((data + "gz/terrain.hf").c_str());
    mkdir((data + "empty").c_str(), 0755);
    test_write_text(data + "empty/desc", "Aardvark");
    vfs_reset_for_tests();
    ASSERT_EQ(track_discover(), 4);
    const char *folders[] = {"zeta", "beta", "gamma", "gz"}, *names[] = {"apple", "Banana", "ch", "gz"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(g_track_folders[i], folders[i]);
        EXPECT_STREQ(g_track_names[i], names[i]);
    }
    EXPECT_EQ(track_folder_index("gamma"), 2);
    EXPECT_EQ(track_folder_index("Gamma"), -1);
    EXPECT_EQ(track_folder_index("empty"), -1);
    EXPECT_EQ(track_compare_names("abc", "ABC"), 0);
    EXPECT_LT(track_compare_names("ab", "abc"), 0);
    // A folder not in the list loads under its own name.
    ASSERT_TRUE(load("gz"));
    EXPECT_STREQ(g_track_display_name, "gz");
    EXPECT_EQ(track_render_mode_for(0), 1);
    EXPECT_EQ(track_render_mode_for(3), 2);
    EXPECT_EQ(track_render_mode_for(4), 3);
    EXPECT_EQ(track_render_mode_for(9), 1);
}

} // namespace
