// The standings: the running order, the lap targets of races of laps and of time, the end of the race,
// missed-gate penalties and the laps they cost, and "@results.txt" of a fixture race.
#include "game/lap_timing.h"
#include "game/standings.h"
#include "game/standings_internal.h"
#include "tests/game/race_fixture.h"
#include "tests/support/folders.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

long fixed_clock()
{
    return 1234567890;
}

struct Standings : FreshFoldersTest, RaceFixture {
    void SetUp() override
    {
        FreshFoldersTest::SetUp();
        g_results_clock = fixed_clock;
    }
    std::string results()
    {
        std::string text;
        test_read_file(home + "results.txt", &text);
        return text;
    }
    int place_of(int slot)
    {
        for (int k = 0; k < g_race.running_order_count; k++)
            if (g_race.running_order[k].slot == slot)
                return k;
        return -1;
    }
};

TEST_F(Standings, TheRunningOrderRanksByPositionsThenTicks)
{
    add_rider(4, {100, 200, 300});
    add_rider(1, {100, 200, 310});
    add_rider(9, {100, 150});
    add_rider(7, {100, 200, 300});
    // A rider whose last position was missed ranks by its last known tick, not ahead of everyone.
    add_rider(2, {100, 320, MISSED});
    race_set_length(0, 5);
    update_standings();
    ASSERT_EQ(g_race.running_order_count, 5);
    int expect[] = {4, 7, 1, 2, 9};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(g_race.running_order[k].slot, expect[k]) << k;
    EXPECT_EQ(g_race.running_order[3].tick, 320);
    EXPECT_EQ(results_final, 0);
}

TEST_F(Standings, ARaceOfLapsEndsWhenEveryRiderHasCrossedTheFinalLine)
{
    race_set_length(0, 2); // final lap 2: the line at position 6
    EXPECT_EQ(g_race.halfway_lap, 1);
    EXPECT_EQ(g_race.final_lap, 2);
    Bike *a = add_rider(0, {100, 200, 300, 400, 500, 600, 700}, "5");
    Bike *b = add_rider(1, {110, 210, 310, 410, 510}, "6");
    g_tick = 720;
    update_standings();
    EXPECT_EQ(a->finished, 1);
    EXPECT_EQ(b->finished, 0);
    EXPECT_EQ(results_final, 0);
    EXPECT_EQ(g_race.final_lap, 2);
    pass(b, {610});
    update_standings();
    EXPECT_EQ(results_final, 0);
    pass(b, {720});
    update_standings();
    EXPECT_EQ(results_final, 1);
    EXPECT_EQ(results_order_count, 2);
    EXPECT_EQ(results_order[0].slot, 0);
    EXPECT_NE(results().find("\r\n   6 | "), std::string::npos);
    // Final: nothing changes any more.
    pass(b, {800});
    update_standings();
    EXPECT_EQ(g_race.running_order[0].passed + 0, 7);
}

TEST_F(Standings, ATimedRaceFixesItsLapsAndRaisesTheFinalLapForALateLapLine)
{
    race_set_length(1000, 1);
    Bike *a = add_rider(0, {100, 200, 300}); // one lap completed
    add_rider(1, {120, 220});
    struct Step {
        int tick;
        std::vector<int> more; // positions the leader passes before the update
        int halfway, final_lap;
    } steps[] = {
        {400, {}, NOT_FIXED, NOT_FIXED},
        {500, {}, 2, NOT_FIXED},          // half the time: the leader's lap plus one
        {1000, {450, 600, 800}, 2, 3},    // time is up on the second lap: finish it, then one more
        {1100, {}, 2, 3},
    };
    for (const Step &s : steps) {
        for (int t : s.more)
            pass(a, {t});
        g_tick = s.tick;
        update_standings();
        EXPECT_EQ(g_race.halfway_lap, s.halfway) << s.tick;
        EXPECT_EQ(g_race.final_lap, s.final_lap) << s.tick;
    }
    // The line of lap 2 (position 6) reaches the standings only now, crossed before time ran out.
    pass(a, {990});
    g_tick = 1200;
    update_standings();
    EXPECT_EQ(g_race.final_lap, 4);
    update_standings();
    EXPECT_EQ(g_race.final_lap, 4) << "the line of lap 3 was not crossed in time";
}

TEST_F(Standings, SkippedGatesCostWhatTheFieldNeededPlusOneSecond)
{
    // Positions 1..3 skipped: the field needed 20 s (2560 ticks) from position 0 to 4, this rider 5 s.
    Bike *cutter = add_rider(0, {100, MISSED, MISSED, MISSED, 740});
    add_rider(1, {100, 700, 1400, 2100, 2660});
    add_rider(2, {150, 800, 1500, 2200, 2710});
    update_standings();
    EXPECT_EQ(missed_gate_penalty(cutter), 2560 + 128 - 640);
    EXPECT_EQ(missed_gate_penalty(cutter), 16 * 128);
    // Taking longer than the field costs nothing.
    Bike *slow = add_rider(3, {100, MISSED, MISSED, MISSED, 3000});
    update_standings();
    EXPECT_EQ(missed_gate_penalty(slow), 0);
    // Missed positions at the start run from tick 0; at the end (not yet closed) they cost nothing yet.
    Bike *late = add_rider(4, {MISSED, MISSED, 400, 500, MISSED});
    update_standings();
    EXPECT_EQ(missed_gate_penalty(late), expected_span_time(-1, 2) + 128 - 400);
}

TEST_F(Standings, APenaltyOverTwoBestLapsTakesTwoLapsAndTheRestAsTime)
{
    race_set_length(0, 4); // the line of lap 4 is position 14
    // Positions 0 and 1 missed; laps 2, 3 and 4 take 400 ticks each, the best lap is lap 2.
    Bike *cutter = add_rider(0, {MISSED, MISSED, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400,
                                 1500});
    // The field took 1172 ticks to position 2: penalty 1172 + 128 - 300 = 1000 = 2 x 400 + 200.
    add_rider(1, {400, 800, 1172, 1300, 1400, 1500, 1600});
    EXPECT_EQ(best_lap(cutter), 2);
    g_tick = 1700;
    update_standings();
    ASSERT_EQ(results_final, 1);
    ASSERT_EQ(results_order_count, 2);
    EXPECT_EQ(results_order[0].slot, 1);
    EXPECT_EQ(results_order[1].slot, 0);
    EXPECT_EQ(results_order[1].passed, 15 - 2 * 4);
    EXPECT_EQ(results_order[1].tick, 1500 + 200);
}

TEST_F(Standings, TheBestLapIsTheSmallestPositiveLap)
{
    // Lap 2 runs backwards (ticks out of order): it must not count, nor be taken as a lap to strip.
    Bike *b = add_rider(0, {100, 200, 900, 500, 600, 700, 800, 900, 1000, 1100, 1300, 1400, 1500, 1600, 1700});
    EXPECT_LT(bike_lap_time(b, 2), 0);
    EXPECT_EQ(best_lap(b), 4);
    Bike *none = add_rider(1, {100, 200, 300, 400, 500, 600, 300});
    EXPECT_EQ(best_lap(none), 0);
    Bike *one_lap = add_rider(2, {100, 200, 300});
    EXPECT_EQ(best_lap(one_lap), 0) << "the first lap never counts";
}

TEST_F(Standings, RidersWhoStoppedSendingDoNotHoldTheRaceOpenAndUnfinishedOnesAreNotListed)
{
    race_set_length(0, 1); // the line of lap 1 is position 2
    g_net_link.connected = 1;
    g_net_link.local_slot = 0;
    g_net_link.start_place = 0;
    add_rider(0, {100, 200, 300}, "5");
    g_race.kinds[0] = RIDER_LOCAL;
    add_rider(1, {110, 220}, "6");
    g_race.kinds[1] = RIDER_REPLAYED;
    g_net_link.last_state_tick[1] = 300;
    g_tick = 427; // 127 ticks: under a second
    update_standings();
    EXPECT_EQ(results_final, 0);
    g_tick = 428;
    update_standings();
    EXPECT_EQ(results_final, 1);
    std::string text = results();
    EXPECT_NE(text.find("\r\n   5 | "), std::string::npos);
    EXPECT_EQ(text.find("\r\n   6 | "), std::string::npos);
    EXPECT_EQ(text.find("\r\n2\r\n"), std::string::npos);
}

TEST_F(Standings, AFixtureRaceWritesItsResultsToTheByte)
{
    const char *track = g_track_path;
    g_track_path = "practice";
    race_set_length(0, 2);
    g_bike_race.gate_drop_tick = 128;
    add_rider(0, {300, 600, 900, 1200, 1500, 1800, 2100}, "7", 0);
    add_rider(1, {310, MISSED, 950, 1250, 1550, 1850, 2200}, "12", 5);
    add_rider(2, {320, 700, 1000, 1300, 1600, 1900, 2300}, "33", 12);
    g_tick = 2400;
    update_standings();
    g_track_path = track;
    ASSERT_EQ(results_final, 1);
    EXPECT_EQ(results(),
              "Time=0.00|Laps=2|Track=practice|Date=1234567890\r\n"
              " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
              "   7 | crf450(2013) |    2 |   0:15.406 |    2 |   0:09.375\r\n"
              "  33 |  250sx(2012) |    2 |   0:16.968 |    2 |   0:10.156\r\n"
              "  12 | 350sxf(2013) |    2 |   0:17.187 |    2 |   0:09.765\r\n"
              "\r\n7\r\n"
              "   1.344    3.688    6.031\r\n"
              "   8.375   10.719   13.062   15.406\r\n"
              "\r\n7\r\n"
              "   1.500    4.469    6.812\r\n"
              "   9.156   11.500   13.844   16.969\r\n"
              "\r\n7\r\n"
              "   1.422       -1    6.422\r\n"
              "   8.766   11.109   13.453   16.188\r\n");
}

TEST_F(Standings, AResultsFileThatCannotBeWrittenKeepsTheOldOneAndTheRaceStillEnds)
{
    ASSERT_TRUE(test_write_text(home + "results.txt", "old"));
    ASSERT_EQ(mkdir((home + "results.txt.tmp").c_str(), 0755), 0);
    race_set_length(0, 1);
    add_rider(0, {100, 200, 300});
    update_standings();
    EXPECT_EQ(results_final, 1);
    EXPECT_EQ(results(), "old");
    rmdir((home + "results.txt.tmp").c_str());
}

} // namespace
