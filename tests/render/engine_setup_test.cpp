// Engine sound set-up: the exhaust taps, the ".braap" lines, the look-up of the engine file from the
// bike graphics name with its fallbacks, the class blocks, and the sound tables with their sample
// files, refusals and sharing. Each test writes its files into a fresh data folder.
#include "tests/render/engine_fixture.h"
#include "tests/support/folders.h"

#include "core/stream.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

// The set-up stores a tap as the ring length less its delay, so this turns the offset back into
// samples of delay. The tests compare delays, where a longer pipe gives a larger number.
int delay(const EngineParams &p, int tap) { return ENGINE_RING - p.tap_offsets[tap]; }

// One sound serves all the set-ups of a test, and params refers into its record, so it shows the
// result of the latest set-up. sound has to be declared before params, which is initialised from
// it.
struct EngineFilesTest : FreshFoldersTest {
    OwnedEngineSound sound;
    EngineParams &params = sound.es->params;

    // Tables and samples are kept by name between set-ups. Without freeing them here, a later test
    // that writes another "@t.table" would be handed this test's table.
    void TearDown() override
    {
        engine_sound_free_tables();
        FreshFoldersTest::TearDown();
    }
    // Writes a file of the data folder, making its folders.
    void write(const std::string &name, const std::string &bytes)
    {
        // Joined without a separator: data ends in one, and name is given relative to it with no
        // leading slash.
        std::string path = data + name;
        vfs_make_parent_dirs(path.c_str());
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on and may report further failures.
        ASSERT_TRUE(test_write_file(path, bytes.data(), bytes.size())) << path;
    }
    // Set-up of a bike-less engine (the four-stroke block) from "@bikes/x.png" with this engine file.
    void setup_with(const std::string &braap)
    {
        // The same file is overwritten by each call. This works because the engine file is read
        // again at each set-up, unlike a sound table, which is remembered by its name.
        write("bikes/x.braap", braap);
        setup_engine_sound(sound.es, nullptr, "@bikes/x.png");
    }
    // The tests compare this address with params.table to tell whether a table from a file took
    // the place of the block's own.
    const SoundTable *builtin_four_stroke() { return engine_builtin_block(ENGINE_BLOCK_FOUR_STROKE)->table; }
};

TEST(EnginePipe, BuiltInBlocksSpreadTheirTapsOverTheEndOfThePipe)
{
    const EngineParams *four = engine_builtin_block(ENGINE_BLOCK_FOUR_STROKE);
    const EngineParams *two = engine_builtin_block(ENGINE_BLOCK_TWO_STROKE);
    // Tap 0 has the longest delay and tap 15 the shortest. The four-stroke numbers fit a pipe of 5
    // with a spread of 0.918207 at about 77.2 samples a unit, fractions dropped: 5 gives 386 and 5
    // - 0.918207 gives 315.
    EXPECT_EQ(delay(*four, 0), 386);
    EXPECT_EQ(delay(*four, 15), 315);
    EXPECT_EQ(delay(*two, 0), 135);
    EXPECT_EQ(delay(*two, 15), 112);
    for (int k = 0; k < ENGINE_TAPS; k++) {
        // The gain of the whole echo is shared equally by the 16 taps, here -0.85 / 16 =
        // -0.053125. The sign is negative, so the echo comes back inverted.
        EXPECT_FLOAT_EQ(four->tap_gains[k], -0.053125f) << k;
        EXPECT_FLOAT_EQ(two->tap_gains[k], -0.75f / 16) << k;
        // Delays fall strictly from tap to tap, so no two taps of a block read the same sample of
        // the ring.
        if (k > 0) {
            EXPECT_LT(delay(*four, k), delay(*four, k - 1)) << k;
            EXPECT_LT(delay(*two, k), delay(*two, k - 1)) << k;
        }
    }
    const EngineParams *fifty = engine_builtin_block(ENGINE_BLOCK_50CC);
    EXPECT_EQ(fifty->high_torque, 1.5f);
    EXPECT_EQ(fifty->firings, 1.0f);
    EXPECT_EQ(four->firings, 0.5f);
}

TEST(EnginePipe, TapRangesAndDelaysAreClamped)
{
    struct Case {
        const char *what;
        double length, spread, gain;
        int first, last;
        int tap, want_delay;
        float want_gain;
        int untouched; // a tap that keeps its old value, -1 none
    };
    const double nan = std::nan("");
    // A tap's delay is its length times about 77.2, cut to 1..32767: 2 gives 154, while 1000 would
    // give some 77000 and stops at 32767. The last tap lies at length less spread, so 2 - 10 is
    // negative and ends at 1. The tap range is cut to 0..15 before the gain is shared, so -4..40
    // gives -0.8 / 16 = -0.05. A last tap before the first leaves the first alone with the whole
    // gain. Not-a-number input gives delay 1 and gain 0.
    const Case cases[] = {
        {"one tap", 2, 0, -0.5, 4, 4, 4, 154, -0.5f, 5},
        {"pipe 3, first tap", 3, 0.918207, -0.85, 0, 15, 0, 231, -0.053125f, -1},
        {"pipe 3, last tap", 3, 0.918207, -0.85, 0, 15, 15, 160, -0.053125f, -1},
        {"last before first", 5, 0.9, -0.8, 10, 3, 10, 386, -0.8f, 9},
        {"range beyond the taps", 5, 0.9, -0.8, -4, 40, 0, 386, -0.05f, -1},
        {"a pipe longer than the ring", 1000, 0.9, -0.5, 0, 15, 15, 32767, -0.5f / 16, -1},
        {"a negative length", -5, 0, 0.3, 2, 2, 2, 1, 0.3f, 1},
        {"spread beyond the length", 2, 10, -1, 0, 15, 15, 1, -1.0f / 16, -1},
        {"not a number", nan, nan, nan, 7, 7, 7, 1, 0, 6},
    };
    for (const Case &c : cases) {
        EngineParams p{};
        // Marker values in each tap show afterwards which ones set_pipe_taps wrote: those outside
        // first..last must still hold 12345 and 9.
        for (int k = 0; k < ENGINE_TAPS; k++) {
            p.tap_offsets[k] = 12345;
            p.tap_gains[k] = 9;
        }
        set_pipe_taps(&p, c.length, c.spread, c.gain, c.first, c.last);
        EXPECT_EQ(delay(p, c.tap), c.want_delay) << c.what;
        EXPECT_FLOAT_EQ(p.tap_gains[c.tap], c.want_gain) << c.what;
        for (int k = 0; k < ENGINE_TAPS; k++)
            EXPECT_TRUE((delay(p, k) >= 1 && delay(p, k) <= 32767) || p.tap_offsets[k] == 12345) << c.what << k;
        if (c.untouched >= 0) {
            EXPECT_EQ(p.tap_offsets[c.untouched], 12345) << c.what;
            EXPECT_EQ(p.tap_gains[c.untouched], 9) << c.what;
        }
    }
}

TEST_F(EngineFilesTest, EngineFileLines)
{
    // Each value equals its own index, so finding 99 in the last kept place proves that the list
    // is cut after its first 100 values.
    std::string list150 = "bias";
    for (int i = 0; i < 150; i++)
        list150 += " " + std::to_string(i);
    struct Case {
        const char *what;
        std::string text;
        std::function<void(const EngineParams &)> check;
    };
    // Once an engine file is read, the block's own echo is gone, and only taps named by a valid
    // pipe line sound. except is the one tap left out of the check; -1 checks all of them.
    auto silenced = [](const EngineParams &p, int except) {
        for (int k = 0; k < ENGINE_TAPS; k++) {
            if (k != except) {
                EXPECT_EQ(p.tap_gains[k], 0) << k;
            }
        }
    };
    // Each case starts from the four-stroke block again, since set-up resets the parameters. A
    // case can therefore expect the block's values, such as 1000 for min_rpm, although an earlier
    // case changed them.
    const Case cases[] = {
        {"pipe with one number", "pipe 3\n",
         [](const EngineParams &p) {
             // The numbers left out take the values 0.918207 for the spread, -0.85 for the gain
             // and 0 to 15 for the taps: 3 gives 231, 3 - 0.918207 gives 160, and -0.85 / 16 is
             // the gain of each tap.
             EXPECT_EQ(delay(p, 0), 231);
             EXPECT_EQ(delay(p, 15), 160);
             EXPECT_FLOAT_EQ(p.tap_gains[7], -0.053125f);
         }},
        {"pipe for tap 4", "pipe 2 0 -0.5 4 4\n",
         [&](const EngineParams &p) {
             EXPECT_EQ(delay(p, 4), 154);
             EXPECT_FLOAT_EQ(p.tap_gains[4], -0.5f);
             silenced(p, 4);
         }},
        {"a comment", "# pipe 3\n", [&](const EngineParams &p) { silenced(p, -1); }},
        {"a pipe that is not a number", "pipe nan 1 1\npipe 1e999\n", [&](const EngineParams &p) { silenced(p, -1); }},
        {"bias list", "  bias 100 -50 0\n",
         [](const EngineParams &p) {
             ASSERT_EQ(p.bias_count, 3);
             EXPECT_EQ(p.bias[0], 100);
             EXPECT_EQ(p.bias[1], -50);
             EXPECT_EQ(p.bias[2], 0);
         }},
        {"150 bias values", list150 + "\n",
         [](const EngineParams &p) {
             ASSERT_EQ(p.bias_count, 100);
             EXPECT_EQ(p.bias[99], 99);
         }},
        {"empty lists", "bias\nscale   \n",
         [](const EngineParams &p) {
             // An empty list becomes a single neutral value, 0 for bias and 1 for scale, so
             // neither list has a count of zero.
             EXPECT_EQ(p.bias_count, 1);
             EXPECT_EQ(p.bias[0], 0);
             EXPECT_EQ(p.scale_count, 1);
             EXPECT_EQ(p.scale[0], 1);
         }},
        {"scale list ended by a word", "scale 2 0.5 x 7\nbiased 5\n",
         [](const EngineParams &p) {
             // Reading stops at the first word that is not a number, so the 7 after x is lost. The
             // next line leaves bias alone because a keyword must match as a whole word.
             ASSERT_EQ(p.scale_count, 2);
             EXPECT_EQ(p.scale[1], 0.5f);
             EXPECT_EQ(p.bias_count, 1);
             EXPECT_EQ(p.bias[0], 0);
         }},
        {"numbers", "minrpm 1500\nlowtorque -4\nhightorque 8\n",
         [](const EngineParams &p) {
             EXPECT_EQ(p.min_rpm, 1500);
             EXPECT_EQ(p.low_torque, -4);
             EXPECT_EQ(p.high_torque, 8);
         }},
        {"numbers that are not finite", "minrpm nan\nminrpm 1e999\nhightorque inf\n",
         [](const EngineParams &p) {
             // 1e999 is too large for a double and counts as infinite. Such a line is passed over
             // and the block's value stays.
             EXPECT_EQ(p.min_rpm, 1000);
             EXPECT_EQ(p.high_torque, 2.5f);
         }},
        {"equal torques", "lowtorque 7\nhightorque 9\nlowtorque 9\n",
         [](const EngineParams &p) {
             // The last line makes both torques 9. The pair is then refused together and both go
             // back to the block's values; the earlier 7 is not restored.
             EXPECT_EQ(p.low_torque, -2.5f);
             EXPECT_EQ(p.high_torque, 2.5f);
             EXPECT_TRUE(message_seen("equal lowtorque and hightorque refused"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setup_with(c.text);
        c.check(params);
    }
}

TEST_F(EngineFilesTest, EngineFileFollowsTheGraphicsNameThenTheClass)
{
    FakeBike bike(engine_test_model("125"));
    // 125 marks the class's default file. The cases number their files from 1, so min_rpm alone
    // tells which file was read.
    write("default125.braap", "minrpm 125\n");
    struct Case {
        std::vector<std::string> files; // below the case's folder, each holding minrpm = its index + 1
        std::string name;               // below the case's folder unless it begins with '/'
        float want;
        bool refused;
    };
    // The extension is dropped, then the name is cut at its last '-' until a file is found:
    // yz-blue-old, yz-blue, yz. A dot in the folder is no extension. The last case must stay at
    // index 8: its folder is c8, so "@c8/../c8/bikes/yz.png" leads to a file that exists and is
    // refused for its ".." alone.
    const Case cases[] = {
        {{"bikes/yz-blue-old.braap", "bikes/yz-blue.braap", "bikes/yz.braap"}, "bikes/yz-blue-old.png", 1, false},
        {{"bikes/yz-blue.braap", "bikes/yz.braap"}, "bikes/yz-blue-old.png", 1, false},
        {{"bikes/yz.braap"}, "bikes/yz-blue-old.png", 1, false},
        {{"bikes/yz.braap", "bikes/yz-blue.braap"}, "bikes/yz-blue.png", 2, false},
        {{}, "bikes/yz-blue.png", 125, false},
        {{"bikes.d/yz.braap"}, "bikes.d/yz", 125, false},
        {{"yz.braap"}, "yz-blue.png", 1, false},
        {{"bikes/yz.braap"}, "/bikes/yz.png", 125, true},
        {{"bikes/yz.braap"}, "../c8/bikes/yz.png", 125, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string folder = "c" + std::to_string(n++) + "/";
        for (size_t i = 0; i < c.files.size(); i++)
            write(folder + c.files[i], "minrpm " + std::to_string(i + 1) + "\n");
        // A leading '/' in the case stands for a full path on disk to a file that exists; the
        // others become "@" names inside the data folder.
        std::string name = c.name[0] == '/' ? data + folder + c.name.substr(1) : "@" + folder + c.name;
        SCOPED_TRACE(name);
        // Without this, a refusal reported in an earlier case would still be in the ring and count
        // for this one.
        message_ring_clear();
        setup_engine_sound(sound.es, bike.bike, name.c_str());
        EXPECT_EQ(params.min_rpm, c.want);
        EXPECT_EQ(message_seen("refused for the engine sound"), c.refused);
    }
    write("solo.braap", "minrpm 77\n");
    setup_engine_sound(sound.es, bike.bike, "@solo-red.png");
    EXPECT_EQ(params.min_rpm, 77) << "a name without a folder";
    setup_engine_sound(sound.es, bike.bike, nullptr);
    EXPECT_EQ(params.min_rpm, 125) << "no graphics name and no skin";
}

TEST_F(EngineFilesTest, ClassChoosesTheBlockAndTheDefaultFile)
{
    const char *classes[] = {"50", "125", "250", "250f", "450f"};
    // Each default file has its own number from 5001 up, so min_rpm shows which was read. A result
    // of 1000 means that the class had no file and the block's value stayed.
    for (int i = 0; i < 5; i++)
        write(std::string("default") + classes[i] + ".braap", "minrpm " + std::to_string(5001 + i) + "\n");
    struct Case {
        const char *class_name;
        float firings, low_torque, high_torque, min_rpm;
    };
    // Classes outside the known five go by their ending: "90f" gets the four-stroke block, "xyz"
    // the two-stroke one. Only "50" has a block of its own, with the lower high torque of 1.5.
    const Case cases[] = {
        {"50", 1.0f, -3.5f, 1.5f, 5001},  {"125", 1.0f, -3.5f, 3.5f, 5002}, {"250", 1.0f, -3.5f, 3.5f, 5003},
        {"250f", 0.5f, -2.5f, 2.5f, 5004}, {"450f", 0.5f, -2.5f, 2.5f, 5005}, {"90f", 0.5f, -2.5f, 2.5f, 1000},
        {"xyz", 1.0f, -3.5f, 3.5f, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.class_name);
        FakeBike bike(engine_test_model("125"));
        // The model is the same in each case and only the class name is replaced, so any
        // difference in the result comes from the class.
        bike.bike->info.class_name = c.class_name;
        setup_engine_sound(sound.es, bike.bike, nullptr);
        EXPECT_EQ(params.firings, c.firings);
        EXPECT_EQ(params.low_torque, c.low_torque);
        EXPECT_EQ(params.high_torque, c.high_torque);
        EXPECT_EQ(params.min_rpm, c.min_rpm);
        // Only a file silences the block's own echo.
        EXPECT_EQ(params.tap_gains[0] == 0, c.min_rpm != 1000);
        // The starting state is the same for each class, and the voices already point at the
        // samples of the table's first cell before any sound is made.
        EXPECT_EQ(sound.es->write_position, 11025);
        EXPECT_EQ(sound.es->cycle_rate, 10);
        EXPECT_EQ(sound.es->voices[3].samples, params.table->cells[0].samples);
    }
}

// Sample files: a.raw holds -1, 32767/32768, 0 and 1/32768; odd.raw two samples and a byte.
struct SoundTableTest : EngineFilesTest {
    void SetUp() override
    {
        EngineFilesTest::SetUp();
        // The length is passed because the bytes include zeros, at which a plain C string would
        // end. Samples are 16-bit, low byte first, so 00 80 is -32768, which becomes -1.
        write("a.raw", std::string("\x00\x80\xff\x7f\x00\x00\x01\x00", 8));
        write("odd.raw", std::string("\x10\x00\x20\x00\x30", 5));
        write("empty.raw", "");
    }
};

TEST_F(SoundTableTest, TableReadsItsCellsAndSharesTablesAndSamples)
{
    // After the size come the row keys, the column keys and then the cells row by row. A cell is a
    // remap list ended by -1, a period and a sample file: "7 2 -1 3 @a.raw" has remap 7, 2 and
    // period 3, stored as 7 % 3 = 1 and 2.
    write("t.table", "SOUNDTABLE 2 2\n1000 6000.5\n0 1\n"
                     "7 2 -1 3 @a.raw\n-1 1.9 @odd.raw\n"
                     "-1 2 @a.raw\n0 0 -1 1 @odd.raw\n");
    setup_with("soundtable   @t.table   \n");
    const SoundTable *t = params.table;
    // An ASSERT, because the cell checks below would otherwise read the built-in table as if it
    // were this one.
    ASSERT_NE(t, builtin_four_stroke());
    EXPECT_STREQ(t->name, "@t.table");
    ASSERT_EQ(t->rows, 2);
    ASSERT_EQ(t->columns, 2);
    const SoundTableCell *c = t->cells;
    EXPECT_EQ(c[1].row_key, 1000);
    EXPECT_EQ(c[2].row_key, 6000.5f);
    EXPECT_EQ(c[3].column_key, 1);
    ASSERT_EQ(c[0].remap_count, 2);
    EXPECT_EQ(c[0].remap[0], 1) << "stored modulo the period";
    EXPECT_EQ(c[0].remap[1], 2);
    EXPECT_EQ(c[0].period, 3);
    EXPECT_EQ(c[1].period, 1) << "the whole part";
    EXPECT_EQ(c[1].remap, nullptr);
    ASSERT_EQ(c[0].sample_count, 4);
    EXPECT_EQ(c[0].samples[0], -1.0f);
    EXPECT_EQ(c[0].samples[1], 32767.0f / 32768);
    EXPECT_EQ(c[0].samples[3], 1.0f / 32768);
    EXPECT_EQ(c[1].sample_count, 2) << "the odd byte is dropped";
    EXPECT_EQ(c[2].samples, c[0].samples) << "a sample file named twice is read once";
    EXPECT_EQ(sound.es->voices[0].samples, c[0].samples);

    // Named again after its files are gone: the same table, and its samples for a new table.
    ASSERT_EQ(remove((data + "t.table").c_str()), 0);
    // With both files gone, the set-ups below can succeed only from what is kept in memory.
    ASSERT_EQ(remove((data + "a.raw").c_str()), 0);
    setup_with("soundtable @t.table\n");
    EXPECT_EQ(params.table, t);
    write("u.table", "SOUNDTABLE 1 1\n1000\n0\n-1 1 @a.raw\n");
    setup_with("soundtable @u.table\n");
    ASSERT_NE(params.table, t);
    EXPECT_EQ(params.table->cells[0].samples, c[0].samples);

    // A table that fails keeps the one before it.
    setup_with("soundtable @u.table\nsoundtable @missing.table\n");
    EXPECT_STREQ(params.table->name, "@u.table");
    EXPECT_TRUE(message_seen("Error reading '@missing.table'"));
}

TEST_F(SoundTableTest, BadTablesAreRefusedAndTheBuiltInTableKept)
{
    struct Case {
        std::string table;
        const char *message;
    };
    // A valid row key and column key, so the cases built on it fail in their cell and not before.
    const std::string key = "1000\n0\n";
    // The message names the first fault found, with the row and column when it lies in a cell.
    // 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits, so the sizes cannot be judged by
    // their product alone. A period of 0.5 has the whole part 0 and is refused like 0.
    const Case cases[] = {
        {"SOUNDTABLE 0 2\n", "Bad sound table size 0 x 2"},
        {"SOUNDTABLE 2 0\n", "Bad sound table size 2 x 0"},
        {"SOUNDTABLE -1 3\n", "Bad sound table size"},
        {"SOUNDTABLE 257 1\n", "Bad sound table size"},
        {"SOUNDTABLE 65536 65536\n", "Bad sound table size"},
        {"SOUNDTABLE x\n", "Bad sound table size"},
        {"SOUNDTABLE 2 1\n1000 1000\n0\n-1 1 @a.raw\n-1 1 @a.raw\n", "increasing order"},
        {"SOUNDTABLE 1 2\n1000\n1 0\n-1 1 @a.raw\n-1 1 @a.raw\n", "increasing order"},
        {"SOUNDTABLE 1 1\n1000\n", "increasing order"},
        {"SOUNDTABLE 1 1\n" + key + "-5 -1 1 @a.raw\n", "(0, 0) Bad remap entry"},
        {"SOUNDTABLE 1 1\n" + key + "-1 0 @a.raw\n", "(0, 0) Bad period"},
        {"SOUNDTABLE 1 1\n" + key + "-1 0.5 @a.raw\n", "(0, 0) Bad period"},
        {"SOUNDTABLE 1 1\n" + key + "-1 1e30 @a.raw\n", "(0, 0) Bad period"},
        {"SOUNDTABLE 1 2\n1000\n0 1\n-1 1 @a.raw\n", "(0, 1) Bad remap entry"},
        {"SOUNDTABLE 1 1\n" + key + "-1 1 @missing.raw\n", "(0, 0) Error reading '@missing.raw'"},
        {"SOUNDTABLE 1 1\n" + key + "-1 1 @empty.raw\n", "(0, 0) Error reading '@empty.raw'"},
        {"SOUNDTABLE 1 1\n" + key + "-1 1 a.raw\n", "(0, 0) Error reading 'a.raw'"},
        {"SOUNDTABLE 1 1\n" + key + "-1 1 @../a.raw\n", "(0, 0) Error reading '@../a.raw'"},
        {"SOUNDTABLE 1 1\n" + key + "-1 1\n", "(0, 0) Error reading ''"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // The name can be used again for each case because a table that failed is not remembered;
        // its file is read afresh.
        write("t.table", c.table);
        message_ring_clear();
        setup_with("soundtable @t.table\n");
        EXPECT_EQ(params.table, builtin_four_stroke());
        EXPECT_TRUE(message_seen(c.message));
        EXPECT_TRUE(message_seen("Error reading '@t.table'"));
    }
    setup_with("soundtable t.table\n");
    EXPECT_EQ(params.table, builtin_four_stroke()) << "a plain path is not a game file";
}

TEST_F(SoundTableTest, SampleFilesAreBoundedInLength)
{
    // The longest sample file whose positions in 1/1024 sample fit in 32 bits, and one sample more.
    std::string longest((size_t)SOUND_TABLE_MAX_SAMPLES * 2 + 1, '\0');
    write("longest.raw", longest);
    write("over.raw", longest + "x");
    write("t.table", "SOUNDTABLE 1 2\n1000\n0 1\n-1 1 @longest.raw\n-1 1 @over.raw\n");
    setup_with("soundtable @t.table\n");
    EXPECT_EQ(params.table, builtin_four_stroke());
    // No error for the first cell and one for the second show that the limit itself is accepted
    // and only the sample beyond it refused.
    EXPECT_FALSE(message_seen("(0, 0) Error reading"));
    EXPECT_TRUE(message_seen("(0, 1) Error reading '@over.raw'"));
    int count = 0;
    // The refused table does not take its good samples with it: the longest file can still be had
    // by name, at its full count.
    EXPECT_NE(sound_samples_cached("@longest.raw", &count), nullptr);
    EXPECT_EQ(count, SOUND_TABLE_MAX_SAMPLES);
}

} // namespace
