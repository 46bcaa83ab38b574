// Track objects: the tint prefix, billboard and statue placement, statue facing, start gates,
// checkpoints and lap lists, the racing-line tables, and the three files read and written back.
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "tests/support/folders.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"
#include "track/objects.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track_startup.h"
#include "track/objects_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ring's next is the slot the coming message will take, so the newest one lies just before it.
// Adding MESSAGE_RING_SLOTS before the modulo keeps the index from going negative: with next at 0
// it gives the last slot, not -1.
std::string last_message()
{
    int i = (g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS;
    return g_message_ring.slots[i];
}

// Compares whole messages, so the text must carry the trailing newline where the message has one.
// Slots are searched without regard to age: a match may come from an earlier read in the same
// test, and a message already overwritten is not found.
bool ring_has(const std::string &text)
{
    for (const auto &slot : g_message_ring.slots)
        if (text == slot)
            return true;
    return false;
}

// The test runs in its own folder, which holds the shape files "r1.shp" .. "r5.shp": one point of
// radius N at the origin, so the shape's radius is N. The data folder holds them too, for the files
// read, which name them "@r1.shp" .. "@r5.shp". Every statue's copy is freed with the statue (the
// sanitizer run's leak check sees any that is not).
struct ObjectsTest : FreshFoldersTest {
    // dir has no trailing slash, unlike data and home, which are joined directly to a file name.
    std::string dir, old_cwd;
    void SetUp() override
    {
        // The order matters: the shape files exist and the working folder is set before anything
        // loads by a bare name, the grids are allocated before set_ground fills them, and the
        // objects are initialised last, over finished ground.
        FreshFoldersTest::SetUp();
        dir = test_make_temp_dir("objects");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        for (int r = 1; r <= 5; r++)
            for (const std::string &folder : {dir + "/", data}) {
                ASSERT_TRUE(test_write_text(folder + "r" + std::to_string(r) + ".shp",
                                            "1\n0 0 0 " + std::to_string(r) + " 1 1 1\n"));
            }
        ASSERT_TRUE(track_startup(0));
        ASSERT_TRUE(terrain_set_dimensions(g_terrain, 7, 4.0f));
        terrain_allocate_grids(g_terrain);
        // Level ground at 5 is the base of the expected heights in the tests that do not set their
        // own: an object's y is 5 plus its height offset.
        set_ground([](float, float) { return 5.0f; });
        g_track_path = nullptr;
        track_objects_init();
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the track goes first, then the process leaves the test's folder
        // before the base class takes down its own.
        track_shutdown();
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        FreshFoldersTest::TearDown();
    }
    // Heights from a function of the sample's world position.
    void set_ground(float (*f)(float, float))
    {
        // f is a plain function pointer, so the lambdas passed here cannot capture. Samples are
        // stored row by row, x running fastest: sample (i, k) is at i + S * k.
        int S = g_terrain->size;
        for (int k = 0; k < S; k++)
            for (int i = 0; i < S; i++)
                g_terrain->heights[i + S * k] = f(i * g_terrain->spacing, k * g_terrain->spacing);
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    // Returns the full path, which is also the name the readers put in their messages. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::string write_fixture(const char *name, const std::string &text) const
    {
        EXPECT_TRUE(test_write_text(path(name), text));
        return path(name);
    }
    std::string read(const std::string &p) const
    {
        std::string s;
        EXPECT_TRUE(test_read_file(p, &s)) << p;
        return s;
    }
    // Callers fetch an element again by its index after creating another; no test here relies on
    // an old pointer once its array has grown.
    const Billboard *billboard(int i) const { return (const Billboard *)grow_array_at(&g_billboards, i); }
    const Statue *statue(int i) const { return (const Statue *)grow_array_at(&g_statues, i); }
    // Reads a file with reader, writes it back with writer, and returns the text written.
    template <typename Read, typename Write>
    std::string round_trip(const std::string &text, Read reader, Write writer)
    {
        // Empties the object lists first, so that the written text holds only what the reader took
        // from the given text.
        track_objects_init();
        std::string in = write_fixture("in", text);
        // A result is ignored here because the readers differ: those for billboards and statues
        // return a count, the one for timing gates returns nothing.
        reader(in.c_str());
        std::string out = path("out");
        EXPECT_EQ(writer(out.c_str()), 1);
        return read(out);
    }
};

// --- Billboards ---

TEST_F(ObjectsTest, TintPrefixTable)
{
    // A tint prefix is exactly eight characters: '#', six hex digits in either case, '#'. In
    // "#ff8000#" the pairs ff, 80 and 00 give 255, 128 and 0. A name that fails the form is kept
    // whole and gets white; a name that is nothing but a prefix gives an empty texture name, not
    // null.
    struct Case {
        const char *name;
        uint8_t r, g, b;
        const char *texture;
    } cases[] = {
        {"#ff8000#sign.png", 255, 128, 0, "sign.png"},
        {"#FFa0B1#x.png", 255, 160, 177, "x.png"},
        {"#ffffff#sign.png", 255, 255, 255, "sign.png"},
        {"#ff80zz#sign.png", 255, 255, 255, "#ff80zz#sign.png"}, // not six hex digits
        {"#ff8000sign.png", 255, 255, 255, "#ff8000sign.png"},   // no closing '#'
        {"#ff8000", 255, 255, 255, "#ff8000"},                   // not longer than 7
        {"#-12345#a", 255, 255, 255, "#-12345#a"},               // a sign is not a digit
        {"#000000#", 0, 0, 0, ""},
        {"sign.png", 255, 255, 255, "sign.png"},
    };
    for (const Case &c : cases) {
        // Left unset in each round, so the white of a refused prefix has to be written by the
        // parser itself.
        uint8_t rgb[3];
        const char *texture = billboard_parse_tint(c.name, rgb);
        EXPECT_STREQ(texture, c.texture) << c.name;
        EXPECT_EQ(rgb[0], c.r) << c.name;
        EXPECT_EQ(rgb[1], c.g) << c.name;
        EXPECT_EQ(rgb[2], c.b) << c.name;
    }
}

TEST_F(ObjectsTest, BillboardStandsOnGroundWhereMade)
{
    int i = billboard_create(10, 2, -4.5f, 8, 6, "#ff8000#sign.png");
    EXPECT_EQ(i, 0);
    const Billboard *b = billboard(i);
    // Ground 5 plus the offset 2.
    EXPECT_FLOAT_EQ(b->y, 7.0f);
    EXPECT_EQ(b->tint[0], 255);
    EXPECT_EQ(b->tint[1], 128);
    EXPECT_EQ(b->tint[2], 0);
    EXPECT_EQ(b->tint[3], 255);
    EXPECT_STREQ(b->texture_file, "sign.png");
    EXPECT_EQ(b->texture, 0u) << "no GL context: no texture, the name is kept";
    // 8 high times the ratio 6 is 48.
    EXPECT_FLOAT_EQ(billboard_width(b), 48.0f) << "first size value the height, second the width ratio";
    // Each billboard takes two entries in the sort list, so the count is 2 after the first and 4
    // after the second.
    EXPECT_EQ(g_billboard_sort.count, 2);
    // Were the billboard placed anew, it would now be at 42.
    set_ground([](float, float) { return 40.0f; });
    EXPECT_FLOAT_EQ(billboard(i)->y, 7.0f) << "a later change of the ground does not move it";

    // The roost particles' billboards: no name, white.
    int p = billboard_create(0, 0, 0, 1, 1, nullptr);
    EXPECT_EQ(billboard(p)->texture_file, nullptr);
    EXPECT_EQ(billboard(p)->tint[0], 255);
    EXPECT_EQ(g_billboard_sort.count, 4);
}

// The writer begins at index first_file_billboard and puts out the fields as they were given: the
// second billboard's 0.5 is its offset, not its height of 5.5 in the world.
TEST_F(ObjectsTest, BillboardsWrittenFromFirstFileBillboard)
{
    billboard_create(0, 0, 0, 1, 1, nullptr); // a particle's billboard, never written
    // Index 0 is the particle's billboard, so writing starts behind it.
    first_file_billboard = 1;
    billboard_create(10, 0, -4.5f, 8, 6, "#ff8000#sign.png");
    // White is what a name without a prefix gets, so the writer drops "#ffffff#" and this comes
    // back as "plain.png" with the same tint.
    billboard_create(1, 0.5f, 2, 3, 1, "#ffffff#plain.png");
    billboard_create(2, 0, 2, 3, 1, "#000000#"); // no texture name: cannot be written as a record
    ASSERT_EQ(track_write_billboards_to(path("billboards").c_str()), 1);
    EXPECT_EQ(read(path("billboards")), "[10.000000 0.000000 -4.500000] 8.000000 6.000000 #ff8000#sign.png\n"
                                         "[1.000000 0.500000 2.000000] 3.000000 1.000000 plain.png\n");
}

TEST_F(ObjectsTest, BillboardTextureThatLooksLikeATintKeepsItsName)
{
    // "#ffffff#" in front of a name that itself begins like a tint: written back with the white
    // prefix, so reading it again would give the same texture name and tint. (A track's file may
    // only name "@" files, so such a name is then refused rather than loaded.)
    track_objects_init();
    // The billboard made next has index 0 and must fall in the written range.
    first_file_billboard = 0;
    billboard_create(0, 0, 0, 1, 1, "#ffffff##123456#a.png");
    // Only one prefix is taken off. The remaining "#123456#" belongs to the name, and written bare
    // it would be read as a tint of 18, 52, 86.
    EXPECT_STREQ(billboard(0)->texture_file, "#123456#a.png");
    ASSERT_EQ(track_write_billboards_to(path("out").c_str()), 1);
    EXPECT_EQ(read(path("out")), "[0.000000 0.000000 0.000000] 1.000000 1.000000 #ffffff##123456#a.png\n");
}

// A bad number costs one record, a malformed line ends the file. 1e999 is beyond the range of a
// float, and 1e7 is finite but still refused as a size. The fifth line lacks its second size, so
// "@never.png" behind it is not reached although it is well formed.
TEST_F(ObjectsTest, BillboardReaderRefusesBadNumbersAndStopsAtABadLine)
{
    std::string in = write_fixture("billboards", "[1 0 1] 2 1 @a.png\n"
                                                 "[1e999 0 1] 2 1 @huge.png\n"
                                                 "[2 0 2] 2 1e7 @wide.png\n"
                                                 "[3 0 3] 2 1 @b.png\n"
                                                 "[4 0 4] 2 @c.png\n"
                                                 "[5 0 5] 2 1 @never.png\n");
    // The result counts the billboards made, not the records seen.
    EXPECT_EQ(track_read_billboards(in.c_str()), 2);
    ASSERT_EQ(g_billboards.count, 2);
    EXPECT_STREQ(billboard(0)->texture_file, "@a.png");
    EXPECT_STREQ(billboard(1)->texture_file, "@b.png");
    // Records are numbered from 1 and skipped ones keep their number, so the second bad line is
    // reported as 3.
    EXPECT_TRUE(ring_has("Bad number in billboard 2 of '" + in + "': billboard skipped\n"));
    EXPECT_TRUE(ring_has("Bad number in billboard 3 of '" + in + "': billboard skipped\n"));
    // A file that cannot be opened gives 0 billboards rather than ending the program.
    EXPECT_EQ(track_read_billboards(path("missing").c_str()), 0);
}

// --- Statues ---

TEST_F(ObjectsTest, StatueFacingAndOrientation)
{
    // A sloping plane, so that a statue aligned to the ground is told apart from one left upright.
    // At (100, 60) it is 25 + 7.5 = 32.5 high, and the offset of 1 puts the statue at 33.5.
    set_ground([](float x, float z) { return 0.25f * x + 0.125f * z; });
    // One number carries two meanings. Up to at least 3.2, a little past pi, it is a heading:
    // facing stays 0 and the statue tilts with the slope. From 3.25 at the latest it is an
    // exponent: 4 gives a facing value of 2^4 = 16, and the orientation stays the identity.
    struct Case {
        float heading;
        float facing;
        bool identity;
    } cases[] = {{4.0f, 16.0f, true}, {3.25f, powf(2.0f, 3.25f), true}, {3.2f, 0.0f, false}, {-6.0f, 0.0f, false}};
    for (const Case &c : cases) {
        int i = statue_create(100, 1, 60, c.heading, nullptr, nullptr, nullptr);
        const Statue *s = statue(i);
        EXPECT_FLOAT_EQ(s->facing, c.facing) << c.heading;
        EXPECT_FLOAT_EQ(s->y, 0.25f * 100 + 0.125f * 60 + 1) << c.heading;
        float expected[9];
        terrain_aligned_matrix(expected, 100, 60, c.heading);
        for (int k = 0; k < 9; k++) {
            // Compared exactly, not nearly: the statue must hold the very matrix that
            // terrain_aligned_matrix gives for its place and heading.
            EXPECT_EQ(s->orientation[k], expected[k]) << c.heading << " " << k;
            if (c.identity) {
                // Entries 0, 4 and 8 are the diagonal of the 3 x 3 matrix.
                EXPECT_EQ(s->orientation[k], k % 4 == 0 ? 1.0f : 0.0f);
            }
        }
        if (!c.identity) {
            EXPECT_NE(s->orientation[4], 1.0f) << "tilted to the slope";
        }
        EXPECT_EQ(s->last_hit_tick, 0);
    }
}

// Height and orientation are computed when the statue is made and then kept. On the new ground,
// 0.5 * 50 = 25 high there, only statue_place_on_terrain moves it, to 25 + 2 = 27, and tilts it,
// which brings the middle entry of the matrix below 1.
TEST_F(ObjectsTest, StatuePlacedAgainOnlyWhenAsked)
{
    int i = statue_create(50, 2, 50, 0.5f, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(statue(i)->y, 7.0f);
    set_ground([](float x, float) { return 0.5f * x; });
    EXPECT_FLOAT_EQ(statue(i)->y, 7.0f);
    EXPECT_FLOAT_EQ(statue(i)->orientation[4], 1.0f);
    statue_place_on_terrain(i);
    EXPECT_FLOAT_EQ(statue(i)->y, 27.0f);
    EXPECT_LT(statue(i)->orientation[4], 1.0f);
    statue_place_on_terrain(99); // no such statue: nothing happens
}

// A failed load leaves the model or shape null, or the texture 0, but never loses the name.
// Otherwise saving a track on a machine that lacks an asset would drop that asset from the file.
TEST_F(ObjectsTest, StatueKeepsNamesOfAssetsThatDidNotLoad)
{
    int i = statue_create(1, 0, 2, 0, "@models/none.qm", "none.png", "r3.shp");
    const Statue *s = statue(i);
    EXPECT_EQ(s->model, nullptr);
    EXPECT_EQ(s->texture, 0u);
    // "r3.shp" has no "@", so it is found in the working folder, where SetUp put it.
    ASSERT_NE(s->shape, nullptr);
    EXPECT_FLOAT_EQ(shape_radius(s->shape), 3.0f);
    EXPECT_STREQ(s->model_file, "@models/none.qm");
    EXPECT_STREQ(s->texture_file, "none.png");
    EXPECT_STREQ(s->shape_file, "r3.shp");

    int j = statue_create(1, 0, 2, 0, nullptr, nullptr, "gone.shp");
    EXPECT_EQ(statue(j)->shape, nullptr);
    EXPECT_EQ(last_message(), "Warning: missing shape file gone.shp");
    EXPECT_STREQ(statue(j)->shape_file, "gone.shp") << "kept for the next save";

    EXPECT_EQ(track_load_texture_variant("rock.png", "qm", "_norm.png"), 0u) << "the tail is not the name's end";

    ASSERT_EQ(track_write_statues_to(path("statues").c_str()), 1);
    // A statue made without a name is written with the word "null", which keeps the count of
    // fields in a record fixed.
    EXPECT_EQ(read(path("statues")), "[1.000000 0.000000 2.000000] 0.000000 @models/none.qm none.png r3.shp\n"
                                      "[1.000000 0.000000 2.000000] 0.000000 null null gone.shp\n");
}

TEST_F(ObjectsTest, StatueReaderNullNamesAndBadNumbers)
{
    // Both ways of not becoming a statue: the second record has its fields but a bad number and is
    // skipped, the last is a name short and ends the reading.
    std::string in = write_fixture("statues", "[1 0 1] 0 null null null\n"
                                              "[2 0 2] 200 @a.qm @b.png @r1.shp\n"
                                              "[3 0 3] 0.5 @a.qm @b.png null\n"
                                              "[4 0 4] 0.5 @a.qm @b.png\n"); // one name short: the end
    // The first and third records. statue(1) below is therefore the file's third.
    EXPECT_EQ(track_read_statues(in.c_str()), 2);
    ASSERT_EQ(g_statues.count, 2);
    EXPECT_EQ(statue(0)->model_file, nullptr);
    EXPECT_EQ(statue(0)->texture_file, nullptr);
    EXPECT_EQ(statue(0)->shape_file, nullptr);
    EXPECT_STREQ(statue(1)->model_file, "@a.qm");
    EXPECT_EQ(statue(1)->shape_file, nullptr);
    EXPECT_FALSE(ring_has("Warning: missing shape file null")) << "\"null\" in \"statues\" means no shape";
    EXPECT_TRUE(ring_has("Bad number in statue 2 of '" + in + "': statue skipped\n")) << "a facing value of 2^200";
}

// --- Start gates, checkpoints and lap lists ---

struct GatesTest : ObjectsTest {
    // Starts from empty lists at each call, so a test can read several texts in turn. The file
    // name is the same each time, which lets messages be matched against path("timing_gates").
    void read_gates(const std::string &text)
    {
        track_objects_init();
        track_read_timing_gates(write_fixture("timing_gates", text).c_str());
    }
    // A section of n checkpoints, each line holding radius, centre and direction. Number i has its
    // centre at x = 20 * i, so the last of five is at 80.
    static std::string checkpoints(int n)
    {
        std::string s = "checkpoints:\n";
        for (int i = 0; i < n; i++)
            s += "10 [" + std::to_string(i * 20) + " 0 5] [10 0 0]\n";
        return s;
    }
};

TEST_F(GatesTest, StartGateWithDefaultNames)
{
    read_gates("startinggate:\n[10 0 20] 0\n");
    const TrackTiming &t = g_track_timing;
    ASSERT_EQ(t.start_gate_count, 1);
    EXPECT_FLOAT_EQ(t.start_gate_position[0][0], 10);
    // The gate keeps the position from the file, height 0 included; the ground's 5 goes into its
    // statue only.
    EXPECT_FLOAT_EQ(t.start_gate_position[0][1], 0);
    EXPECT_FLOAT_EQ(t.start_gate_position[0][2], 20);
    EXPECT_FLOAT_EQ(t.start_gate_angle[0], 0);
    const Statue *s = statue(t.start_gate_statue[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->x, 10);
    // The statue is set 3 units back from the gate along its angle: x - 3 * sin(0) = 10 and z - 3
    // * cos(0) = 17.
    EXPECT_FLOAT_EQ(s->z, 17);
    EXPECT_FLOAT_EQ(s->height_offset, 0);
    EXPECT_FLOAT_EQ(s->y, 5);
    EXPECT_STREQ(s->model_file, START_GATE_MODEL);
    EXPECT_STREQ(s->texture_file, START_GATE_TEXTURE);
    EXPECT_STREQ(s->shape_file, START_GATE_SHAPE);
    EXPECT_EQ(t.checkpoint_count, 0);
    EXPECT_EQ(t.racing_lines, nullptr);
    ASSERT_EQ(track_write_timing_gates_to(path("out").c_str()), 1);
    // With the three default names in place, the line is written without names, as it was read.
    EXPECT_EQ(read(path("out")), "startinggate:\n[10.000000 0.000000 20.000000] 0.000000\n");
}

TEST_F(GatesTest, StartGateAnglesAndNames)
{
    // Names may be left off from the right, and a missing one takes the default, while "null"
    // means none. Angles outside -pi to pi are brought back by one turn: 4.0 becomes about -2.283
    // and -7 about -0.717, while 3.0 stays.
    read_gates("startinggate:\n"
               "[0 0 0] 4.0\n"
               "[0 0 0] -7 @own.qm\n"
               "[0 0 0] 3.0 @own.qm null @r2.shp\n"
               "[0 0 0] nan\n"
               "[1 1 1] 1 @a.qm @b.ppm null\n");
    const TrackTiming &t = g_track_timing;
    // The skipped gate leaves no gap: the file's fifth gate is number 3 here, though the message
    // below counts it by its line, as the fourth.
    ASSERT_EQ(t.start_gate_count, 4) << "the gate with a bad angle is skipped";
    EXPECT_NEAR(t.start_gate_angle[0], 4.0f - 2 * (float)M_PI, 1e-5);
    EXPECT_NEAR(t.start_gate_angle[1], -7.0f + 2 * (float)M_PI, 1e-5);
    EXPECT_FLOAT_EQ(t.start_gate_angle[2], 3.0f);
    // The angle already brought into range is used: -3 * sin(-2.283) is about 2.27.
    EXPECT_NEAR(statue(t.start_gate_statue[0])->x, -3 * sinf(4.0f - 2 * (float)M_PI), 1e-5);
    EXPECT_STREQ(statue(t.start_gate_statue[1])->model_file, "@own.qm");
    EXPECT_STREQ(statue(t.start_gate_statue[1])->texture_file, START_GATE_TEXTURE);
    EXPECT_STREQ(statue(t.start_gate_statue[1])->shape_file, START_GATE_SHAPE);
    EXPECT_EQ(statue(t.start_gate_statue[2])->texture_file, nullptr) << "\"null\" is what the writer writes for none";
    EXPECT_NE(statue(t.start_gate_statue[2])->shape, nullptr);
    EXPECT_EQ(statue(t.start_gate_statue[3])->shape_file, nullptr);
    EXPECT_FALSE(ring_has("Warning: missing shape file null"));
    EXPECT_TRUE(ring_has("Bad number in start gate 4 of '" + path("timing_gates") + "': gate skipped\n"));

    ASSERT_EQ(track_write_timing_gates_to(path("out").c_str()), 1);
    char expected[512];
    // Angles are written as stored, not as first read. As soon as one name differs from its
    // default the three are written, so the gate that named only "@own.qm" comes back with the
    // default texture and shape spelled out.
    snprintf(expected, sizeof expected,
             "startinggate:\n"
             "[0.000000 0.000000 0.000000] %f\n"
             "[0.000000 0.000000 0.000000] %f @own.qm @startgate.ppm @startgate.shp\n"
             "[0.000000 0.000000 0.000000] 3.000000 @own.qm null @r2.shp\n"
             "[1.000000 1.000000 1.000000] 1.000000 @a.qm @b.ppm null\n",
             t.start_gate_angle[0], t.start_gate_angle[1]);
    EXPECT_EQ(read(path("out")), expected);
}

// At the limit the reader stops taking gates, and the next line must be the keyword of the
// checkpoints. One gate too many sits in that place, so the checkpoints and laps behind it are
// lost, while the first 160 gates stay.
TEST_F(GatesTest, GateLimitAndTheLineAfterIt)
{
    std::string gates = "startinggate:\n";
    for (int i = 0; i < TRACK_MAX_START_GATES; i++)
        gates += "[" + std::to_string(i) + " 0 0] 0\n";
    std::string laps = "firstlap:\n0 1\nnormallap:\n1 0\n";
    read_gates(gates + checkpoints(2) + laps);
    EXPECT_EQ(g_track_timing.start_gate_count, 160);
    EXPECT_EQ(g_track_timing.checkpoint_count, 2) << "160 gates then \"checkpoints:\" keeps the checkpoints";

    read_gates(gates + "[999 0 0] 0\n" + checkpoints(2) + laps);
    EXPECT_EQ(g_track_timing.start_gate_count, 160);
    EXPECT_EQ(g_track_timing.checkpoint_count, 0);
    // The gate beyond the limit leaves no statue behind either.
    EXPECT_EQ(g_statues.count, 160);
}

TEST_F(GatesTest, KeywordTests)
{
    // One checkpoint and two usable laps, so a count of 0 can come only from the keyword or the
    // gate section before it.
    const std::string rest = "10 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n";
    struct Case {
        std::string text;
        int checkpoints;
    } cases[] = {
        {"checkpoints:\n" + rest, 1},                           // no gate section
        {"startinggate:\n[0 0 0] 0\n  checkpoints:\t\n" + rest, 1}, // white space around the keyword
        {"startinggate:\n[0 0 0] 0\ncheckpoints:x\n" + rest, 0},
        {"startinggate:\n[0 0 0] 0\nbroken line\ncheckpoints:\n" + rest, 0}, // the bad line ended the gates
        {"checkpoint:\n" + rest, 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        read_gates(c.text);
        EXPECT_EQ(g_track_timing.checkpoint_count, c.checkpoints) << c.text;
    }
}

// An entry of 100000 or more is an untimed checkpoint, 100000 plus its index. Indices are clamped
// to the five checkpoints and the mark is kept: -5 becomes 0, 7 becomes 4, 100007 becomes 100004.
TEST_F(GatesTest, LapEntriesNormalised)
{
    read_gates(checkpoints(5) + "firstlap:\n-5 7 100007 2\nnormallap:\n3 100000\n");
    const TrackTiming &t = g_track_timing;
    ASSERT_EQ(t.checkpoint_count, 5);
    ASSERT_EQ(t.first_lap_count, 4);
    ASSERT_EQ(t.normal_lap_count, 2);
    // One array holds both laps, the four entries of the first followed by the two of the normal
    // lap.
    const int32_t expected[] = {0, 4, 100004, 2, 3, 100000};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(t.lap_sequence[i], expected[i]) << i;
    // Timed entries are 0, 4 and 2 in the first lap and 3 in the normal one.
    EXPECT_EQ(t.first_lap_timed, 3);
    EXPECT_EQ(t.normal_lap_timed, 1);
    EXPECT_FLOAT_EQ(t.checkpoints[4].centre[0], 80);
    EXPECT_FLOAT_EQ(t.checkpoints[4].direction[0], 10);
    EXPECT_FLOAT_EQ(t.checkpoints[4].radius, 10);
    EXPECT_EQ(t.checkpoints[4].marked, 0);
    // Race positions: the first lap whole, then the normal lap over and over.
    const int positions[][2] = {{0, 0}, {3, 2}, {4, 3}, {5, 100000}, {6, 3}, {9, 100000}, {-1, -1}};
    // Past the first lap the index is 4 + (position - 4) % 2. Position 9 gives 5, the entry
    // 100000, and position 6 gives 4, the entry 3. A negative position gives -1.
    for (const auto &p : positions)
        EXPECT_EQ(track_lap_entry_at(p[0]), p[1]) << p[0];
}

TEST_F(GatesTest, TimingDroppedWithoutAUsableLap)
{
    // Timing needs at least one checkpoint and a timed entry in each of the two laps. If one part
    // fails, the whole of it goes, so that no count is left without its arrays.
    const std::string cases[] = {
        checkpoints(3) + "firstlap:\n100000 100001\nnormallap:\n0\n", // no timed first-lap entry
        checkpoints(3) + "firstlap:\n0\nnormallap:\n100002\n",
        checkpoints(3) + "firstlap:\n0\n",
        checkpoints(3) + "normallap:\n0\n",
        "checkpoints:\nfirstlap:\n0\nnormallap:\n0\n",
        "checkpoints:\n10 [0 0 0] [1e999 0 0]\nfirstlap:\n0\nnormallap:\n0\n", // not a finite direction
    };
    for (const std::string &text : cases) {
        read_gates("startinggate:\n[1 0 1] 0\n" + text);
        const TrackTiming &t = g_track_timing;
        EXPECT_EQ(t.checkpoint_count, 0) << text;
        EXPECT_EQ(t.lap_sequence, nullptr) << text;
        EXPECT_EQ(t.first_lap_count + t.normal_lap_count, 0) << text;
        EXPECT_EQ(t.racing_lines, nullptr) << text;
        EXPECT_EQ(t.route_table, nullptr) << text;
        EXPECT_EQ(t.start_gate_count, 1) << "the start gates stay: " << text;
    }
    // Read after the loop, so this is the message of the last case, whose direction is infinite.
    EXPECT_EQ(last_message(), "Bad number in the checkpoints of '" + path("timing_gates") + "': no timing\n");
}

TEST_F(GatesTest, RacingLineStoreAndRouteTable)
{
    // A leftover value, to show that loading new timing sets the counter back to 0.
    g_track_timing.line_id_counter = 77;
    read_gates(checkpoints(4) + "firstlap:\n0 1 100002 3\nnormallap:\n1 100002 3\n");
    const TrackTiming &t = g_track_timing;
    // Segments are counted by timed entries: 0, 1 and 3 in the first lap and 1 and 3 in the normal
    // lap make 5. The untimed 100002 adds none.
    ASSERT_EQ(track_timed_segment_count(), 5);
    ASSERT_NE(t.racing_lines, nullptr);
    EXPECT_EQ(t.line_id_counter, 0);
    // The store holds RACING_LINE_SLOTS lines for each timed segment, in one flat array.
    for (int i = 0; i < 5 * RACING_LINE_SLOTS; i++) {
        const RacingLine &l = t.racing_lines[i];
        ASSERT_EQ(l.points, nullptr);
        ASSERT_EQ(l.point_count, 0);
        ASSERT_EQ(l.own_time, 1000000);
        ASSERT_EQ(l.two_segment_time, 1000000);
        ASSERT_EQ(l.best_own_time, 1000000);
        ASSERT_EQ(l.best_two_segment_time, 1000000);
        ASSERT_EQ(l.runs + l.own_time_sum + l.two_segment_sum + l.failures + l.last_picked_tick + l.id, 0);
    }
    for (int i = 0; i < 5 * ROUTE_TABLE_ROWS; i++)
        ASSERT_EQ(t.route_table[i], 0) << "the route table starts zeroed";
    // Points that a racing line took over are freed with the timing data.
    t.racing_lines[7].points = (LinePoint *)alloc_or_exit(3 * sizeof(LinePoint));
    // Once stored, the points belong to the line. The test does not free them: the next read_gates
    // must, or the leak check reports them.
    t.racing_lines[7].point_count = 3;
    read_gates("");
    EXPECT_EQ(g_track_timing.racing_lines, nullptr);
}

TEST_F(GatesTest, SummaryLoggedOnlyWhenVerbose)
{
    LogCapture log;
    const std::string text = checkpoints(3) + "firstlap:\n0 1 2\nnormallap:\n0 100001\n";
    read_gates(text);
    // Checked before the verbose read, because the capture still holds earlier text and the line
    // would be found afterwards.
    EXPECT_FALSE(log.has("Found 3 timing gates"));
    g_run_options.verbose = 1;
    read_gates(text);
    // The options are global, so the flag is put back before the check and later tests stay quiet.
    g_run_options.verbose = 0;
    EXPECT_TRUE(log.has("Found 3 timing gates, first lap has 3 gates, normal lap has 2\n"));
}

// --- The files read and written back ---

TEST_F(ObjectsTest, FilesReadAndWrittenBackByteForByte)
{
    // Equality of bytes needs text in the writer's own form: six decimals, one blank between
    // fields and no white tint, since that prefix would be dropped.
    const std::string billboards = "[10.000000 0.000000 -4.500000] 8.000000 6.000000 #ff8000#@sign.png\n"
                                   "[-12.125000 1.500000 300.000000] 2.000000 0.500000 @tree.png\n"
                                   "[0.333333 0.000000 0.000000] 1.000000 1.000000 #0a0b0c#@odd.png\n";
    EXPECT_EQ(round_trip(billboards, track_read_billboards, track_write_billboards_to), billboards);

    // A statue's heading is written as it was read: 4.0, which is a facing exponent, and
    // -6.283185, a full turn, are not brought into range as a gate's angle is.
    const std::string statues = "[1.000000 0.000000 2.000000] 0.500000 @models/rock.qm @rock.png @r4.shp\n"
                                "[5.500000 -1.000000 7.250000] 4.000000 @models/sign.qm null null\n"
                                "[0.100000 0.000000 0.200000] -6.283185 null null @r1.shp\n";
    EXPECT_EQ(round_trip(statues, track_read_statues, track_write_statues_to), statues);

    // Each lap entry is followed by a blank, the last one too. The angle -3.141593 lies just below
    // -pi; adding a turn would print it as 3.141592 and change the file on every load.
    const std::string gates = "startinggate:\n"
                              "[10.000000 0.000000 20.000000] 0.000000\n"
                              "[14.000000 0.000000 20.000000] -3.141593 @own.qm null @r2.shp\n" // -pi as printed: kept
                              "checkpoints:\n"
                              "12.000000 [100.000000 0.000000 50.000000] [0.000000 0.000000 12.000000]\n"
                              "8.500000 [200.000000 0.000000 75.500000] [-8.500000 0.000000 0.000000]\n"
                              "firstlap:\n"
                              "0 100001 \n"
                              "normallap:\n"
                              "1 0 \n";
    EXPECT_EQ(round_trip(gates, track_read_timing_gates, track_write_timing_gates_to), gates);
}

TEST_F(ObjectsTest, WriteReadWriteIsStable)
{
    // Values that do not print exactly: the second save equals the first.
    first_file_billboard = 0;
    // 1/3 is saved as 0.333333. The float read from that is a different one, but it prints as
    // 0.333333 again, so rounding happens once only.
    billboard_create(1.0f / 3, 0.1f, 1e5f / 7, 2.2f, 0.3f, "#0a0b0c#@t.png");
    statue_create(123.456789f, -0.01f, 7.7777f, 3.3f, "@m.qm", "@t.png", "@r5.shp");
    // The gate is filled in by hand instead of read, and points at the statue made just above,
    // whose names are written with it.
    g_track_timing.start_gate_count = 1;
    g_track_timing.start_gate_angle[0] = 1.0f / 7;
    g_track_timing.start_gate_statue[0] = 0;
    std::string files[3][2];
    // The lambdas drop the counts that two of the readers return, so that the three fit one array.
    int (*writers[3])(const char *) = {track_write_billboards_to, track_write_statues_to, track_write_timing_gates_to};
    void (*readers[3])(const char *) = {[](const char *n) { track_read_billboards(n); },
                                        [](const char *n) { track_read_statues(n); }, track_read_timing_gates};
    // The three files are written before any is read back, because track_objects_init in the
    // second loop clears the objects they come from.
    for (int f = 0; f < 3; f++) {
        std::string p = path(("first" + std::to_string(f)).c_str());
        ASSERT_EQ(writers[f](p.c_str()), 1);
        files[f][0] = read(p);
    }
    for (int f = 0; f < 3; f++) {
        track_objects_init();
        readers[f](path(("first" + std::to_string(f)).c_str()).c_str());
        std::string p = path(("second" + std::to_string(f)).c_str());
        ASSERT_EQ(writers[f](p.c_str()), 1);
        files[f][1] = read(p);
        EXPECT_EQ(files[f][1], files[f][0]) << f;
    }
}

TEST_F(ObjectsTest, WritersUseTheTrackFolderAndATemporaryFile)
{
    // g_track_path is still null from SetUp, so there is no folder to write to.
    EXPECT_EQ(track_write_billboards(), 0) << "no track folder";
    EXPECT_EQ(last_message(), "Can't open 'billboards'\n");

    g_track_path = "demo";
    billboard_create(1, 0, 1, 2, 1, "a.png");
    statue_create(1, 0, 1, 0, "m.qm", nullptr, nullptr);
    // The writers make the folder "demo" under home themselves; the test has not created it.
    ASSERT_EQ(track_write_billboards(), 1);
    ASSERT_EQ(track_write_statues(), 1);
    ASSERT_EQ(track_write_timing_gates(), 1);
    EXPECT_EQ(read(home + "demo/billboards"), "[1.000000 0.000000 1.000000] 2.000000 1.000000 a.png\n");
    EXPECT_EQ(read(home + "demo/statues"), "[1.000000 0.000000 1.000000] 0.000000 m.qm null null\n");
    // With neither gates nor checkpoints the writer still succeeds and leaves an empty file.
    EXPECT_EQ(read(home + "demo/timing_gates"), "");
    struct stat st;
    // The text goes to a ".tmp" file that then takes the real name, so none is left after a
    // successful save.
    EXPECT_NE(stat((home + "demo/billboards.tmp").c_str(), &st), 0);

    // The new file cannot take the old one's place: the old one stays, no temporary file is left.
    ASSERT_EQ(mkdir((home + "demo/statues.d").c_str(), 0755), 0);
    ASSERT_EQ(track_write_statues_to((home + "demo/statues.d").c_str()), 0);
    EXPECT_EQ(last_message(), "Can't save 'statues.d': the old file is kept\n");
    EXPECT_EQ(stat((home + "demo/statues.d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(stat((home + "demo/statues.d.tmp").c_str(), &st), 0);

    // The folder cannot be made: nothing is written.
    ASSERT_TRUE(test_write_text(home + "blocked", "a file where a folder should be"));
    // A plain file already has this name, so no folder can be created there.
    g_track_path = "blocked";
    EXPECT_EQ(track_write_timing_gates(), 0);
    EXPECT_EQ(last_message(), "Can't open 'timing_gates'\n");
    g_track_path = nullptr;
}

// Without a terrain the ground counts as 0, so y is the offset alone. A statue still turns by its
// heading: at pi / 2 the cosine entry is 0 and the two sine entries are 1 and -1, with no tilt.
TEST_F(ObjectsTest, HeadlessWithoutTerrain)
{
    Terrain *saved = g_terrain;
    g_terrain = nullptr;
    int b = billboard_create(3, 2, 4, 1, 1, "x.png");
    int s = statue_create(3, 2, 4, (float)M_PI / 2, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(billboard(b)->y, 2);
    EXPECT_FLOAT_EQ(statue(s)->y, 2);
    const float *m = statue(s)->orientation;
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[2], 1, 1e-6);
    EXPECT_NEAR(m[6], -1, 1e-6);
    EXPECT_EQ(m[4], 1.0f);
    // Must be reached before TearDown, where track_shutdown runs on the real terrain. The checks
    // above are EXPECTs, which do not leave the test early.
    g_terrain = saved;
}

} // namespace
