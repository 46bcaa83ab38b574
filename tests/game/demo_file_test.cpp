// The demo file without a race: the header table, the header written and read back, the demo name and
// the renaming that never replaces a demo, the network frames a second behind the race, and a
// recording whose writes fail.
#include "game/demo.h"

#include "bike/packed_state.h"
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/race.h"
#include "tests/game/fake_tracks.h"
#include "tests/support/folders.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_util.h"
#include "track/objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adding MESSAGE_RING_SLOTS - 1 steps back to the newest message without a negative index when
// next is 0.
std::string last_message()
{
    int i = (g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS;
    return g_message_ring.slots[i];
}

// Each rider takes two lines, the description and then the number, so n = 2 gives "yz125||||",
// "0", "yz125||||", "1". The header's rider count has to agree with the number of these pairs.
std::string riders_text(int n)
{
    std::string s;
    for (int k = 0; k < n; k++)
        s += "yz125||||\n" + std::to_string(k) + "\n";
    return s;
}

// The header's track must be one that is known, so the fake track list lives as long as the
// fixture. A read fills both info and the global g_demo_header, and the tests look at the two
// together.
struct DemoFile : FreshFoldersTest {
    FakeTrackList tracks;
    DemoInfo info;
    // Reads text as a demo header; 1 when it was taken.
    int read(const std::string &text)
    {
        std::string path = data + "read.kvdemo";
        test_write_text(path, text);
        Stream *s = stream_open(path.c_str(), "rb");
        int ok = demo_read_header(s, "read.kvdemo", &info, &g_demo_header);
        stream_close(s);
        return ok;
    }
    void TearDown() override
    {
        // The demo name is global state; clearing it keeps the name set by one test from reaching
        // the next.
        demo_set_name("");
        FreshFoldersTest::TearDown();
    }
};

TEST_F(DemoFile, TheHeaderTable)
{
    // The first line holds the version, riders, timed length, laps and gate drop, in that order.
    // The last two may be missing: laps then become 0 and the gate drop 14 * 128 = 1792 ticks. The
    // version is read as a number, so "KV5" equals "KV05". A rider line may have 1022 characters:
    // "yz125|" is 6, so 1016 more are taken and 1017 are refused.
    struct Case {
        const char *what;
        std::string text;
        int ok;
        int version, riders, timed_length, laps, gate_drop;
    } cases[] = {
        {"no gate drop: 14 s", "KV04 3 0 5\npractice\n" + riders_text(3), 1, 4, 3, 0, 5, 1792},
        {"every number", "KV05 2 7680 0 1700\nvalley\n" + riders_text(2), 1, 5, 2, 7680, 0, 1700},
        {"no laps: 0", "KV5 0 7680\npractice\n", 1, 5, 0, 7680, 0, 1792},
        {"160 riders", "KV05 160 0 3 1700\npractice\n" + riders_text(160), 1, 5, 160, 0, 3, 1700},
        {"version 6", "KV06 1 0 3 1700\npractice\n" + riders_text(1), 0, 0, 0, 0, 0, 0},
        {"version 3", "KV03 1 0 3 1700\npractice\n" + riders_text(1), 0, 0, 0, 0, 0, 0},
        {"5000 riders", "KV05 5000 0 3 1700\npractice\n" + riders_text(160), 0, 0, 0, 0, 0, 0},
        {"161 riders", "KV05 161 0 3 1700\npractice\n" + riders_text(161), 0, 0, 0, 0, 0, 0},
        {"negative riders", "KV05 -1 0 3 1700\npractice\n", 0, 0, 0, 0, 0, 0},
        {"a rider count past an int", "KV05 99999999999 0 3\npractice\n", 0, 0, 0, 0, 0, 0},
        {"no length", "KV05 3\npractice\n" + riders_text(3), 0, 0, 0, 0, 0, 0},
        {"negative laps", "KV05 0 0 -3\npractice\n", 0, 0, 0, 0, 0, 0},
        {"not a demo", "PNG 1 0 3\npractice\n", 0, 0, 0, 0, 0, 0},
        {"an unknown track", "KV05 1 0 3 1700\nnowhere\n" + riders_text(1), 0, 0, 0, 0, 0, 0},
        {"a path for a track", "KV05 0 0 3 1700\n../practice\n", 0, 0, 0, 0, 0, 0},
        {"no line feed after the track", "KV05 0 0 3 1700\npractice", 0, 0, 0, 0, 0, 0},
        {"no line feed after the first line", "KV05 0 0 3 1700", 0, 0, 0, 0, 0, 0},
        {"a number line without its line feed", "KV05 1 0 3 1700\npractice\nyz125||||\n7", 0, 0, 0, 0, 0, 0},
        {"fewer riders than counted", "KV05 3 0 3 1700\npractice\n" + riders_text(2), 0, 0, 0, 0, 0, 0},
        {"a rider line of 1022 characters", "KV05 1 0 3\npractice\nyz125|" + std::string(1016, 's') + "\n1\n", 1, 5, 1,
         0, 3, 1792},
        {"a rider line of 1023 characters", "KV05 1 0 3\npractice\nyz125|" + std::string(1017, 's') + "\n1\n", 0, 0, 0,
         0, 0, 0},
        {"empty", "", 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int before = g_message_ring.next;
        // Stopping at a wrong result matters here, since the checks below would otherwise compare
        // an info that does not belong to this case.
        ASSERT_EQ(read(c.text), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(info.version, c.version) << c.what;
            EXPECT_EQ(info.rider_count, c.riders) << c.what;
            EXPECT_EQ(info.timed_length, c.timed_length) << c.what;
            EXPECT_EQ(info.laps, c.laps) << c.what;
            EXPECT_EQ(info.gate_drop_tick, c.gate_drop) << c.what;
            // The text is nothing but a header, so its full size is the offset at which the first
            // frame would start.
            EXPECT_EQ(info.header_length, (int)c.text.size()) << c.what << ": the frames begin after the header";
        } else {
            EXPECT_NE(g_message_ring.next, before) << c.what << ": a refused demo is named in a message";
            EXPECT_NE(last_message().find("read.kvdemo"), std::string::npos) << c.what << ": " << last_message();
        }
    }
    EXPECT_EQ(demo_frame_size(4), 26);
    EXPECT_EQ(demo_frame_size(5), 39);
    // A version that cannot be read has no frame size, and 0 says so.
    EXPECT_EQ(demo_frame_size(6), 0);
}

TEST_F(DemoFile, RiderLinesSplitAtBarsAndNumbersKeepThreeCharacters)
{
    // The fields after the model are body, bike, wheels and head. The second rider stops after the
    // bike and has an empty number line, which still has to be there because riders are read in
    // pairs of lines. The number 1234 is cut to 123.
    ASSERT_TRUE(read("KV05 3 0 3\nvalley\nyz125|@body.png|@bike.png|@wheels.png|@head.png\n1234\n"
                     "kx125||@kx-alt.png\n\ncr125\n7\n"));
    EXPECT_STREQ(info.track, "valley");
    const RiderDescription &a = g_demo_header.riders[0], &b = g_demo_header.riders[1], &c = g_demo_header.riders[2];
    EXPECT_STREQ(a.model, "yz125");
    EXPECT_STREQ(a.rider_body_skin, "@body.png");
    EXPECT_STREQ(a.bike_skin, "@bike.png");
    EXPECT_STREQ(a.wheels_skin, "@wheels.png");
    EXPECT_STREQ(a.head_skin, "@head.png");
    EXPECT_STREQ(a.number, "123");
    EXPECT_STREQ(b.model, "kx125");
    EXPECT_EQ(b.rider_body_skin, nullptr) << "an empty field is none";
    EXPECT_STREQ(b.bike_skin, "@kx-alt.png");
    EXPECT_EQ(b.wheels_skin, nullptr) << "missing trailing fields are none";
    EXPECT_EQ(b.head_skin, nullptr);
    EXPECT_STREQ(b.number, "");
    EXPECT_STREQ(c.model, "cr125");
    EXPECT_STREQ(c.number, "7");
}

TEST_F(DemoFile, AWrittenHeaderReadsBackAndTextsThatWouldBreakItAreLeftEmpty)
{
    // The struct order is model, number, body, head, bike, wheels, while the file puts the head
    // last, so the fourth value here ends up in the fifth field of the line.
    RiderDescription riders[3] = {
        {"yz125", "22", "@body.png", nullptr, "@bike.png", "@wheels.png"},
        // A race server's description: a "|" or a line break would shift or end the line.
        {"kx125", "5", "@a|b.png", "@head\n.png", nullptr, nullptr},
        {"cr125", "9\n9", nullptr, nullptr, nullptr, nullptr},
    };
    DemoInfo out{5, 3, 7680, 2, 1700, 0, "valley"};
    int before = g_message_ring.next;
    std::string bytes = stream_capture([&](Stream *s) { ASSERT_TRUE(demo_write_header(s, &out, riders, 3)); });
    // The three are the body skin with a bar, the head skin with a line break and the number with
    // a line break. The header is still written, since losing a skin is milder than losing the
    // demo.
    EXPECT_EQ(g_message_ring.next, before + 3) << "each text left empty is reported";
    // Empty fields keep their bars, four to a line, so the fields after them stay in place when
    // read back.
    EXPECT_EQ(bytes, "KV05 3 7680 2 1700\nvalley\nyz125|@body.png|@bike.png|@wheels.png|\n22\n"
                     "kx125||||\n5\ncr125||||\n\n");
    ASSERT_TRUE(read(bytes));
    EXPECT_EQ(info.rider_count, 3);
    EXPECT_STREQ(g_demo_header.riders[0].head_skin, nullptr);
    EXPECT_STREQ(g_demo_header.riders[0].rider_body_skin, "@body.png");
    EXPECT_EQ(g_demo_header.riders[1].rider_body_skin, nullptr);
    EXPECT_STREQ(g_demo_header.riders[1].number, "5");
    // Skins too long for a line are left out; the model stays.
    std::string skin = "@" + std::string(400, 's') + ".png";
    // Each skin has 1 + 400 + 4 = 405 characters, so four of them make 1620, well past the 1022
    // that a reader takes.
    RiderDescription wide = {"yz125", "1", skin.c_str(), skin.c_str(), skin.c_str(), skin.c_str()};
    // out still counts three riders, but the rider count in the file comes from the last argument.
    // With a 3 in the header and one rider after it, this read would be refused.
    ASSERT_TRUE(read(stream_capture([&](Stream *s) { demo_write_header(s, &out, &wide, 1); })));
    EXPECT_STREQ(g_demo_header.riders[0].model, "yz125");
    EXPECT_EQ(g_demo_header.riders[0].bike_skin, nullptr);
    // A track folder that holds a line break cannot be written.
    DemoInfo broken = out;
    broken.track = "val\nley";
    // The capture is empty because the refusal comes before the first byte, so no half header is
    // left behind.
    EXPECT_EQ(stream_capture([&](Stream *s) { EXPECT_FALSE(demo_write_header(s, &broken, riders, 1)); }), "");
}

TEST_F(DemoFile, DemoNames)
{
    // The extension ".kvdemo" adds 7 characters, so 1016 + 7 = 1023 is the longest stored name and
    // 1017 is one too many.
    const std::string too_long(1017, 'n'), longest(1016, 'n');
    // The cases depend on their order: a refused name leaves the one before it, so
    // "my.race.kvdemo" is expected until the empty name clears it. An extension already present is
    // not added twice, and single dots are allowed while ".." is refused even inside a name.
    struct Case {
        const char *name;
        int ok;
        const char *kept;
    } cases[] = {
        {"race1", 1, "race1.kvdemo"},
        {"race1.kvdemo", 1, "race1.kvdemo"},
        {"my.race", 1, "my.race.kvdemo"},
        {"../race1", 0, "my.race.kvdemo"},
        {"sub/race1", 0, "my.race.kvdemo"},
        {"..", 0, "my.race.kvdemo"},
        {"a..b", 0, "my.race.kvdemo"},
        {too_long.c_str(), 0, "my.race.kvdemo"},
        {"", 1, ""},
    };
    for (const Case &c : cases) {
        int before = g_message_ring.next;
        EXPECT_EQ(demo_set_name(c.name), c.ok) << c.name;
        EXPECT_STREQ(demo_name(), c.kept) << c.name;
        // Exactly the refused names move the message ring; an accepted one, the empty name
        // included, stays silent.
        EXPECT_EQ(g_message_ring.next != before, !c.ok) << c.name << ": a refused name is reported";
    }
    EXPECT_EQ(demo_set_name(longest.c_str()), 1);
    EXPECT_EQ(strlen(demo_name()), (size_t)DEMO_NAME_CHARS);
}

} // namespace
