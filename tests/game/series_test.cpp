// Points series: the ".series" reader, the "_standings" lines, the ranking of rounds, the scoring of a
// moto from a race, and the series list read from the data and home folders.
#include "game/series.h"
#include "core/core.h"
#include "core/stream.h"
#include "game/lap_timing.h"
#include "tests/game/fake_tracks.h"
#include "tests/game/race_fixture.h"
#include "tests/support/folders.h"
#include "tests/support/memory_stream.h"
#include "tests/support/test_util.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Writes small series and standings files into fresh test folders and checks how the series code
// reads, scores, saves and ranks them. Text from moto and points goes through read into a
// PointsSeries; Scored keeps one such series for ranking tests, and MotoRace puts that same series
// into the global list and runs a fixture race over it. A race moves through update_standings into
// record_series_result, which uses the globals g_entered_series and g_entered_event to find the
// moto. Positions stand one per column, opponents in file order and the player last, counted from
// 1 in files and from 0 in memory.
std::string last_message()
{
    // next is the slot to be written next, so the newest message is one slot back. Adding
    // MESSAGE_RING_SLOTS - 1 before the modulo keeps the index from going negative when next is 0.
    int i = (g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS;
    return g_message_ring.slots[i];
}

// n point values: first, first - 1, ...
std::string points(int n, int first)
{
    std::string s;
    // Values stop at 0 instead of going negative: points(40, 25) gives 25 down to 1 and then
    // fifteen zeros.
    for (int i = 0; i < n; i++)
        s += std::to_string(first - i > 0 ? first - i : 0) + " ";
    return s;
}

// One moto: name, track, minutes, laps, 40 moto points from 25 down, 40 round points (closing: from 50
// down, else zeros).
std::string moto(const std::string &name, const std::string &track, bool closes, int moto_values = 40)
{
    // The fields after the track are 0 minutes and 3 laps. With moto_values 39 the reader takes
    // the first round point as the 40th moto point, so a series ending with this moto runs out one
    // number early.
    return name + " " + track + " 0 3\n" + points(moto_values, 25) + "\n" + (closes ? points(40, 50) : points(40, 0)) +
           "\n";
}

struct SeriesTest : FreshFoldersTest {
    FakeTrackList tracks;
    void TearDown() override
    {
        free_points_series();
        FreshFoldersTest::TearDown();
    }
    // Reads text as a series file; 1 when it was taken.
    int read(const std::string &text, PointsSeries *out)
    {
        std::string path = data + "read.series";
        test_write_text(path, text);
        Stream *s = stream_open(path.c_str(), "rb");
        int ok = series_read(s, "read.series", out);
        stream_close(s);
        return ok;
    }
};

// Limits are tried from both sides: 159 opponents pass and 160 fail, a title of 1023 characters
// passes and one of 1024 fails. points(80, 9) fills both point lists at once, 40 moto and 40 round
// values, so just the minutes are wrong in that case.
TEST_F(SeriesTest, TheParseTable)
{
    std::string two = moto("\"Moto 1\"", "practice", false) + moto("m2", "\"valley\"", true);
    struct Case {
        const char *what;
        std::string text;
        int ok;
        int skill, opponents, events;
    } cases[] = {
        {"quoted title, two motos", "\"Spring Cup\" 2 Amateur 22 37 2\n" + two, 1, 1, 2, 2},
        {"a word title, novices", "Cup 0 Novice 1 " + moto("m", "valley", true), 1, 0, 0, 1},
        {"an unknown skill is expert", "Cup 1 Pro 5 1 " + moto("m", "valley", true), 1, 2, 1, 1},
        {"lower case is not a skill name", "Cup 1 novice 5 1 " + moto("m", "valley", true), 1, 2, 1, 1},
        {"no motos", "Cup 0 Expert 0", 1, 2, 0, 0},
        {"159 opponents", "Cup 159 Expert " + points(159, 99) + " 0", 1, 2, 159, 0},
        {"160 opponents", "Cup 160 Expert " + points(160, 99) + " 0", 0, 0, 0, 0},
        {"a negative opponent count", "Cup -1 Expert 0", 0, 0, 0, 0},
        {"the largest int of opponents", "Cup 2147483647 Expert 0", 0, 0, 0, 0},
        {"39 moto points", "Cup 1 Expert 5 1 " + moto("m", "valley", true, 39), 0, 0, 0, 0},
        {"an unknown track", "Cup 1 Expert 5 1 " + moto("m", "nowhere", true), 0, 0, 0, 0},
        {"a folder name is exact", "Cup 1 Expert 5 1 " + moto("m", "Valley", true), 0, 0, 0, 0},
        {"fewer motos than counted", "Cup 1 Expert 5 3\n" + two, 0, 0, 0, 0},
        {"too many motos", "Cup 1 Expert 5 1001\n" + two, 0, 0, 0, 0},
        {"a negative moto count", "Cup 1 Expert 5 -2\n" + two, 0, 0, 0, 0},
        {"a missing opponent", "Cup 3 Expert 5 7", 0, 0, 0, 0},
        {"an unclosed title", "\"Cup 0 Expert 0", 0, 0, 0, 0},
        {"a title over 1023 characters", "\"" + std::string(1024, 'x') + "\" 0 Expert 0", 0, 0, 0, 0},
        {"a title of 1023 characters", "\"" + std::string(1023, 'x') + "\" 0 Expert 0", 1, 2, 0, 0},
        {"negative minutes", "Cup 0 Expert 1 m valley -1 3 " + points(80, 9), 0, 0, 0, 0},
        {"points beyond a million", "Cup 0 Expert 1 m valley 1 3 2000000 " + points(79, 9), 0, 0, 0, 0},
        {"empty", "", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        PointsSeries s;
        // Every case reads under the same file name, so the ring position is taken first: a
        // message left by an earlier case cannot pass for a new one.
        int before = g_message_ring.next;
        EXPECT_EQ(read(c.text, &s), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(s.robot_skill, c.skill) << c.what;
            EXPECT_EQ(s.opponent_count, c.opponents) << c.what;
            EXPECT_EQ(s.event_count, c.events) << c.what;
        } else {
            EXPECT_EQ(s.title, nullptr) << c.what << ": a refused file leaves nothing";
            EXPECT_NE(g_message_ring.next, before) << c.what << ": a refused file is named in a message";
            EXPECT_NE(last_message().find("read.series"), std::string::npos) << c.what;
        }
        series_free(&s);
    }
}

TEST_F(SeriesTest, MotosKeepTheirFields)
{
    PointsSeries s;
    ASSERT_TRUE(read("\"Spring Cup\" 2 Amateur 22 37 2\n" + moto("\"Moto 1\"", "practice", false) +
                         moto("m2", "\"valley\"", true),
                     &s));
    EXPECT_STREQ(s.title, "Spring Cup");
    EXPECT_EQ(s.opponents[0], 22);
    EXPECT_EQ(s.opponents[1], 37);
    EXPECT_STREQ(s.events[0].name, "Moto 1");
    EXPECT_EQ(s.events[0].track, 0);
    EXPECT_EQ(s.events[1].track, 1);
    EXPECT_EQ(s.events[1].laps, 3);
    EXPECT_EQ(s.events[0].moto_points[0], 25);
    EXPECT_EQ(s.events[0].moto_points[39], 0);
    EXPECT_EQ(s.events[0].moto_points[40], 0) << "values past the 40th are 0";
    EXPECT_EQ(s.events[0].round_points[0], 0);
    EXPECT_EQ(s.events[1].round_points[0], 50);
    EXPECT_EQ(s.completed, 0);
    series_free(&s);
}

// A series of two opponents and the player over events motos, moto points 25, 22, 20, ..., every
// second moto closing a round.
struct Scored : SeriesTest {
    PointsSeries s{};
    // Needs at least two events, since events 0 and 1 are changed after the read; motos from the
    // third on keep 25, 24, 23. Opponent numbers run down from 30, so two opponents are 30 and 29.
    void make(int events, int opponents = 2)
    {
        std::string text = "Cup " + std::to_string(opponents) + " Expert " + points(opponents, 30) + " " +
                           std::to_string(events) + "\n";
        for (int i = 0; i < events; i++)
            text += moto("m" + std::to_string(i), "practice", i % 2 == 1);
        ASSERT_TRUE(read(text, &s));
        // Second place now pays 22, less than the 23 for third, so the ranking must follow the
        // points and not the places.
        s.events[0].moto_points[1] = 22; // 25, 22, 23, 22, ...: a tie is easy to make
        s.events[1].moto_points[1] = 22;
    }
    void TearDown() override
    {
        series_free(&s);
        SeriesTest::TearDown();
    }
    std::string standings()
    {
        return stream_capture([&](Stream *out) { series_write_standings(out, &s); });
    }
    std::vector<int> ranks(int moto)
    {
        return std::vector<int>(s.events[moto].round_ranks, s.events[moto].round_ranks + s.opponent_count + 1);
    }
    void read_standings(const std::string &text)
    {
        std::string path = data + "st";
        test_write_text(path, text);
        Stream *st = stream_open(path.c_str(), "rb");
        series_read_standings(st, &s);
        stream_close(st);
    }
};

TEST_F(Scored, ARoundOverTwoMotosRanksOnTheirSumWithTiesToTheSecondMoto)
{
    make(4);
    // Moto points by position: 25, 22, 23.
    // Moto 1: column 0 first, column 1 second, the player (2) third. Moto 2: 2, 0, 1.
    read_standings("1 2 3 \n2 3 1 \n");
    ASSERT_EQ(s.completed, 2);
    series_rank_rounds(&s);
    // Totals: column 0 25 + 22 = 47, column 1 22 + 23 = 45, player 23 + 25 = 48.
    EXPECT_EQ(ranks(1), (std::vector<int>{1, 2, 0}));
    // Equal totals go to the better finish in the round's last moto: 25 + 22 = 47 against 22 + 25.
    read_standings("1 2 3 \n2 1 3 \n");
    series_rank_rounds(&s);
    EXPECT_EQ(ranks(1), (std::vector<int>{1, 0, 2}));
    // The second round counts its own motos only: column 1 won round one by far, but the sums restart.
    read_standings("3 1 2 \n3 1 2 \n1 2 3 \n1 2 3 \n");
    ASSERT_EQ(s.completed, 4);
    series_rank_rounds(&s);
    // Column 0 has 23 + 23 = 46, column 1 25 + 25 = 50 and the player 22 + 22 = 44, so column 0
    // beats the player although it came third in both motos.
    EXPECT_EQ(ranks(1), (std::vector<int>{1, 0, 2}));
    // Motos 3 and 4 pay 25, 24, 23, so the totals are 50, 48 and 46. Had round one been carried
    // over, column 1 would lead with 98 against 96.
    EXPECT_EQ(ranks(3), (std::vector<int>{0, 1, 2}));
}

TEST_F(Scored, StandingsLinesAreTakenWhileComplete)
{
    make(3);
    struct Case {
        const char *what, *text;
        int completed;
    } cases[] = {
        {"two lines", "1 2 3 \n3 2 1 \n", 2},
        {"a short last line is not counted", "1 2 3 \n3 2 \n", 1},
        {"a last line without its line feed counts", "1 2 3 \n3 2 1", 2},
        {"CR LF lines", "1 2 3 \r\n3 2 1 \r\n", 2},
        {"a position past the columns stops", "1 2 3 \n1 2 4 \n3 2 1 \n", 1},
        {"a position 0 stops", "0 1 2 \n", 0},
        {"words stop", "1 2 x \n", 0},
        {"more lines than motos", "1 2 3 \n1 2 3 \n1 2 3 \n1 2 3 \n", 3},
        {"an empty file", "", 0},
        {"a huge number", "1 2 99999999999999 \n", 0},
    };
    // Reading ends at the first bad line, and later good lines are not picked up: 1 2 4 in a
    // series of three columns leaves completed at 1 although 3 2 1 follows. Lines beyond the three
    // motos are left out.
    for (const Case &c : cases) {
        read_standings(c.text);
        EXPECT_EQ(s.completed, c.completed) << c.what;
    }
    read_standings("3 1 2 \n2 3 1 \n");
    EXPECT_EQ(standings(), "3 1 2 \n2 3 1 \n") << "the lines are written as they are read";
}

// A series moto run as a fixture race: the player in slot 0, riders numbered "30" and "29" (the
// opponents) and a stranger "5".
struct MotoRace : Scored, RaceFixture {
    Bike *player, *a, *b, *stranger;
    void SetUp() override
    {
        Scored::SetUp();
        make(2);
        s.standings_path = strdup_or_exit("@cup.series_standings");
        g_series_list = &s;
        g_series_count = 1;
        g_entered_series = 0;
        g_entered_event = 0;
        race_set_length(0, 1); // one lap: the line at position 2
    }
    void TearDown() override
    {
        // The global list must be cleared first: SeriesTest::TearDown calls free_points_series,
        // which would otherwise be handed s, a member of the fixture that Scored::TearDown has
        // already freed.
        g_series_list = nullptr;
        g_series_count = 0;
        Scored::TearDown();
    }
    // The others cross the line in the order stranger 240, b 250, a 300, so the player's last tick
    // picks the place: 230 is ahead of the three, 260 between b and a, 320 behind them.
    void riders(std::vector<int> player_ticks, const char *player_number = "999")
    {
        player = add_rider(0, player_ticks, player_number);
        g_race.kinds[0] = RIDER_LOCAL;
        a = add_rider(1, {100, 200, 300}, "30");
        b = add_rider(2, {100, 200, 250}, "29");
        stranger = add_rider(3, {100, 200, 240}, "5");
    }
    void drop_riders()
    {
        for (Bike *&r : g_riders) {
            if (r)
                grow_array_free(&r->gate_ticks);
            free(r);
            r = nullptr;
        }
        results_final = 0;
    }
    std::string saved()
    {
        std::string text;
        test_read_file(home + "cup.series_standings", &text);
        return text;
    }
};

TEST_F(MotoRace, AFinalRaceIsEnteredFromTheClassification)
{
    riders({100, 200, 260});
    g_tick = 400;
    update_standings(); // final: every rider finished; it calls record_series_result
    ASSERT_EQ(results_final, 1);
    ASSERT_EQ(s.completed, 1);
    // Order: stranger 240, b (29) 250, player 260, a (30) 300; opponents are 30 and 29.
    EXPECT_EQ(s.events[0].positions[1], 0);
    // The stranger is no opponent of the series and takes no place, so b counts as 0, the player
    // as 1 and a as 2.
    EXPECT_EQ(s.events[0].positions[2], 1);
    EXPECT_EQ(s.events[0].positions[0], 2);
    EXPECT_EQ(g_entered_series, -1);
    EXPECT_EQ(g_entered_event, -1);
    EXPECT_EQ(saved(), "3 1 2 \n");
    record_series_result(); // again: nothing is entered twice
    EXPECT_EQ(s.completed, 1);
}

// With b held one position short, a player tick of 320 comes after a's 300 but before b, hence
// position 1. A skipped gate puts the player last, at 2, even with the best tick of 230.
TEST_F(MotoRace, AnEarlyQuitPlacesThePlayerOnlyWhenFinishedWithoutAMissedGate)
{
    struct Case {
        const char *what;
        std::vector<int> player;
        int player_position;
    } cases[] = {
        {"not finished: last", {100, 200}, 2},
        {"finished behind an opponent: placed after it", {100, 200, 320}, 1},
        {"finished first: placed first", {100, 200, 230}, 0},
        {"finished first but skipped a gate: last", {100, MISSED, 230}, 2},
    };
    for (const Case &c : cases) {
        drop_riders();
        riders(c.player);
        // This must come before update_standings: with b finished the race would be final and
        // would enter the moto itself, with no quit left to test.
        b->gates_passed = 2; // one opponent still out: the race is not final
        g_tick = 400;
        update_standings();
        ASSERT_EQ(results_final, 0) << c.what;
        // The previous case entered moto 0 and cleared the entered indexes, so they and completed
        // are set back; the entry is dropped when g_entered_event is not the moto the series is
        // at.
        s.completed = 0;
        g_entered_series = 0;
        g_entered_event = 0;
        record_series_result(); // the player quits to the menu
        ASSERT_EQ(s.completed, 1) << c.what;
        EXPECT_EQ(s.events[0].positions[2], c.player_position) << c.what;
    }
}

TEST_F(MotoRace, ANumberMatchesOneOpponentAtMostAndNeverThePlayer)
{
    series_free(&s);
    make(2, 3);
    s.standings_path = strdup_or_exit("@cup.series_standings");
    s.opponents[0] = 29;
    s.opponents[1] = 30;
    s.opponents[2] = 29; // two opponents of one number
    riders({100, 200, 230}, "29");
    // a moves from 300 to 240 and the stranger from 240 to 260, so that riders numbered 29 stand
    // on both sides of a.
    bike_set_gate_tick(a, 2, 240);
    bike_set_gate_tick(stranger, 2, 260);
    snprintf(stranger->number, sizeof stranger->number, "29");
    g_tick = 400;
    update_standings();
    // Order: the player "29" 230, a "30" 240, b "29" 250, another "29" 260. The player's "29" stands
    // for no opponent; b takes the first "29" column only, the next "29" rider the second.
    ASSERT_EQ(s.completed, 1);
    EXPECT_EQ(s.events[0].positions[3], 0);
    EXPECT_EQ(s.events[0].positions[1], 1);
    EXPECT_EQ(s.events[0].positions[0], 2);
    EXPECT_EQ(s.events[0].positions[2], 3);
}

TEST_F(MotoRace, TheEntryIsDroppedWhenTheSeriesMovedOn)
{
    riders({100, 200, 260});
    g_entered_event = 1; // the menu entered a moto the series is not at
    // The call is made directly, without update_standings. completed is 0 and the entered moto is
    // 1, so nothing is entered or saved, yet the entry is cleared.
    record_series_result();
    EXPECT_EQ(s.completed, 0);
    EXPECT_EQ(g_entered_series, -1);
    EXPECT_EQ(saved(), "");
}

TEST_F(MotoRace, AnUnwritableStandingsFileIsReported)
{
    // A directory sits where the temporary file would go, so the write fails whatever the rights
    // of the user running the tests.
    ASSERT_EQ(mkdir((home + "cup.series_standings.tmp").c_str(), 0755), 0);
    riders({100, 200, 260});
    g_tick = 400;
    update_standings();
    EXPECT_EQ(s.completed, 1) << "the moto is still entered for this run";
    EXPECT_NE(last_message().find("cup.series_standings"), std::string::npos) << last_message();
}

TEST_F(SeriesTest, TheListIsReadFromBothFoldersWithItsStandings)
{
    std::string cup = "\"Cup\" 2 Expert 30 29 4\n" + moto("a", "practice", false) + moto("b", "valley", true) +
                      moto("c", "practice", false) + moto("d", "valley", true);
    ASSERT_EQ(mkdir((data + "series").c_str(), 0755), 0);
    test_write_text(data + "series/cup.series", cup);
    test_write_text(data + "series/bad.series", "\"Bad\" -3 Expert 0");
    test_write_text(data + "series/notes.txt", "not a series");
    ASSERT_EQ(mkdir((home + "series").c_str(), 0755), 0);
    // The standings lie in the home folder though the series is in the data folder. The third line
    // has two of three positions and is not counted, so completed is 2.
    test_write_text(home + "series/cup.series_standings", "1 2 3 \n2 1 3 \n3 1 \n");
    test_write_text(home + "solo.series", "Solo 0 Novice 1 " + moto("x", "valley", true));
    g_entered_series = 3;
    EXPECT_EQ(load_points_series(), 1);
    ASSERT_EQ(g_series_count, 2);
    EXPECT_EQ(g_entered_series, -1);
    const PointsSeries *c = nullptr;
    for (int i = 0; i < g_series_count; i++)
        if (strcmp(g_series_list[i].title, "Cup") == 0)
            c = &g_series_list[i];
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->standings_path, "@series/cup.series_standings");
    EXPECT_EQ(c->completed, 2);
    // Round one: column 0 25 + 24 = 49, column 1 24 + 25 = 49, the player 23 + 23: column 1 has the
    // better finish in the second moto.
    EXPECT_EQ(c->events[1].round_ranks[1], 0);
    // The test does not call series_rank_rounds, so load_points_series has to rank the finished
    // round itself.
    EXPECT_EQ(c->events[1].round_ranks[0], 1);
    EXPECT_EQ(c->events[1].round_ranks[2], 2);
    EXPECT_NE(last_message().find("bad.series"), std::string::npos) << last_message();
}

} // namespace

namespace {

TEST_F(SeriesTest, TheSampleSeriesRunsOverBothSampleTracks)
{
    // The order matters: vfs_reset_for_tests follows setenv so that the new folder is taken up,
    // and the tracks are found before the series, whose motos name tracks by folder.
    setenv("KV_HOME", test_data_dir().c_str(), 1);
    vfs_reset_for_tests();
    g_track_folders = nullptr;
    g_track_count = 0;
    ASSERT_GE(track_discover(), 2);
    load_points_series();
    const PointsSeries *cup = nullptr;
    for (int i = 0; i < g_series_count; i++)
        if (strcmp(g_series_list[i].title, "Two Track Cup") == 0)
            cup = &g_series_list[i];
    ASSERT_NE(cup, nullptr);
    EXPECT_EQ(cup->opponent_count, 7);
    EXPECT_EQ(cup->robot_skill, 1);
    ASSERT_EQ(cup->event_count, 4);
    const char *tracks[] = {"practice", "practice", "valley", "valley"};
    for (int i = 0; i < 4; i++) {
        // Indexes depend on what track_discover found, so the folder name is compared and not the
        // number.
        EXPECT_STREQ(g_track_folders[cup->events[i].track], tracks[i]) << i;
        EXPECT_EQ(cup->events[i].round_points[0] != 0, i % 2 == 1) << "moto " << i << " closes a round";
    }
    EXPECT_EQ(cup->completed, 0);
    free_points_series();
    track_folders_free();
}

} // namespace
