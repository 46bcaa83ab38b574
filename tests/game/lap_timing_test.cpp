// Lap timing on a track of F = 3 first-lap and N = 4 normal-lap entries: the gate tick list, laps and
// the position within a lap, lap times, timed-entry counts, expected times, the off-course rule, the
// running order and the finish rule.
#include "game/lap_timing.h"
#include "tests/game/race_fixture.h"

#include <gtest/gtest.h>

namespace {

struct LapTiming : testing::Test, RaceFixture {
    // The running order as the standings would build it, given here directly.
    void order(std::initializer_list<RunningOrderEntry> entries)
    {
        g_race.running_order_count = 0;
        for (const RunningOrderEntry &e : entries)
            g_race.running_order[g_race.running_order_count++] = e;
    }
};

TEST_F(LapTiming, GateTicks)
{
    Bike *b = add_rider(0, {});
    EXPECT_EQ(bike_gate_tick(b, 0), -1);
    bike_set_gate_tick(b, 5, 700);
    ASSERT_EQ(b->gate_ticks.count, 6);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(bike_gate_tick(b, i), -1) << i;
    EXPECT_EQ(bike_gate_tick(b, 5), 700);
    EXPECT_EQ(bike_gate_tick(b, 6), -1);
    EXPECT_EQ(bike_gate_tick(b, -1), -1);
    bike_set_gate_tick(b, 2, 300);
    EXPECT_EQ(bike_gate_tick(b, 2), 300);
    // Positions from outside that no race reaches are refused rather than grown to.
    bike_set_gate_tick(b, -3, 1);
    bike_set_gate_tick(b, GATE_TICK_POSITIONS, 1);
    bike_set_gate_tick(b, 2147483647, 1);
    EXPECT_EQ(b->gate_ticks.count, 6);
    bike_set_gate_tick(b, GATE_TICK_POSITIONS - 1, 9);
    EXPECT_EQ(bike_gate_tick(b, GATE_TICK_POSITIONS - 1), 9);
}

TEST_F(LapTiming, RewindingForwardKeepsTheFinishAndBackwardClearsIt)
{
    Bike *b = add_rider(0, {100, 200, 300});
    b->finished = 1;
    b->stop_marker = 2;
    bike_rewind_gates(b, 5);
    EXPECT_EQ(b->finished, 1);
    EXPECT_EQ(b->gate_ticks.count, 3);
    EXPECT_EQ(bike_gates_passed(b), 5);
    EXPECT_EQ(b->stop_marker, 0);
    bike_rewind_gates(b, 1);
    EXPECT_EQ(b->finished, 0);
    EXPECT_EQ(b->gate_ticks.count, 1);
    EXPECT_EQ(bike_gate_tick(b, 0), 100);
    bike_rewind_gates(b, -4);
    EXPECT_EQ(bike_gates_passed(b), 0);
    EXPECT_EQ(b->gate_ticks.count, 0);
}

TEST_F(LapTiming, LapsAndThePositionInALap)
{
    Bike *b = add_rider(0, {});
    struct Case {
        int passed, in_lap, laps;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 1, 1}, {4, 2, 1}, {6, 4, 1}, {7, 1, 2}, {11, 1, 3}};
    for (const Case &c : cases) {
        b->gates_passed = c.passed;
        EXPECT_EQ(bike_gate_in_lap(b), c.in_lap) << c.passed;
        EXPECT_EQ(bike_laps_completed(b), c.laps) << c.passed;
    }
    // Without timing there are no laps; a normal lap of no entries never ends.
    set_no_timing();
    b->gates_passed = 7;
    EXPECT_EQ(bike_laps_completed(b), 0);
    EXPECT_EQ(bike_gate_in_lap(b), 0);
    set_track(3, 0);
    EXPECT_EQ(bike_laps_completed(b), 1);
    EXPECT_EQ(bike_gate_in_lap(b), 5);
    EXPECT_EQ(lap_line_position(2), -1);
    EXPECT_EQ(timed_gate_count(9), 3);
    EXPECT_EQ(expected_span_time(4, 6), DEFAULT_SPAN_TICKS);
}

TEST_F(LapTiming, LapTimesRunFromTheGateDropAndNeedBothLapLines)
{
    g_bike_race.gate_drop_tick = 100;
    Bike *b = add_rider(0, {200, 300, 484, 500, 600, 700, 996});
    struct Case {
        int lap;
        float seconds;
    } cases[] = {{1, 384 / 128.0f}, {2, 512 / 128.0f}, {-1, 512 / 128.0f}, {0, 0}, {3, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(bike_lap_time(b, c.lap), c.seconds) << c.lap;
    bike_set_gate_tick(b, 6, -1);
    EXPECT_EQ(bike_lap_time(b, 2), 0) << "a missed lap line";
    bike_set_gate_tick(b, 2, -1);
    EXPECT_EQ(bike_lap_time(b, 1), 0);
}

TEST_F(LapTiming, TimedGateCountSkipsUntimedEntries)
{
    set_track(3, 4, {1, 5}); // F_t = 2, N_t = 3; the first normal entry is timed
    struct Case {
        int n, count;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 4}, {6, 4}, {7, 5}, {3 + 2 * 4 + 1, 2 + 2 * 3 + 1}};
    for (const Case &c : cases)
        EXPECT_EQ(timed_gate_count(c.n), c.count) << c.n;
}

TEST_F(LapTiming, ExpectedSpanTimeAveragesCompleteStretches)
{
    EXPECT_EQ(expected_span_time(0, 2), DEFAULT_SPAN_TICKS) << "nobody has ridden it";
    Bike *a = add_rider(0, {100, 200, 300});
    Bike *b = add_rider(1, {150, 350, 550});
    add_rider(2, {100, MISSED, 900});        // a gap inside the stretch: no sample
    add_rider(3, {400, 380, 300});           // running backwards: no sample
    order({{0, 3, 300}, {1, 3, 550}, {2, 3, 900}, {3, 3, 300}});
    EXPECT_EQ(expected_span_time(0, 2), (200 + 400) / 2);
    EXPECT_EQ(expected_span_time(-1, 1), (200 + 350 + 380) / 3) << "tick 0 before the first position";
    // A normal-lap stretch: each rider's mean over its laps past it is one sample.
    pass(a, {400, 500, 600, 700, 800, 1000, 1100});        // positions 3..9: lap 2 span 3..5 = 200, lap 3 7..9 = 300
    pass(b, {600, 700, 900, 1000});                         // positions 3..6: span 3..5 = 300
    order({{0, 10, 1100}, {1, 7, 1000}});
    EXPECT_EQ(expected_span_time(3, 5), (250 + 300) / 2);
    EXPECT_EQ(expected_span_time(7, 9), (250 + 300) / 2) << "the same stretch of another lap";
    // The local rider in warm-up is left out.
    g_race.kinds[1] = RIDER_LOCAL;
    g_net_link.connected = 1;
    EXPECT_EQ(expected_span_time(3, 5), 250);
}

TEST_F(LapTiming, OffCourseAgainstTheReferenceRider)
{
    g_bike_race.gate_drop_tick = 0;
    add_rider(0, {100, 200, 300, 400, 500});
    Bike *x = add_rider(1, {100, 200});
    order({{0, 5, 500}, {1, 2, 200}});
    // Reference 100 ticks at position 2: off course once 200 + 1.5 x 100 + 10 s (1280) ticks have run.
    g_tick = 1629;
    EXPECT_EQ(is_off_course(x, 2), 0);
    g_tick = 1630;
    EXPECT_EQ(is_off_course(x, 2), 1);
    EXPECT_EQ(is_off_course(x, 0), 0) << "nobody has a tick before position 0";
    EXPECT_EQ(is_off_course(x, 5), 0) << "nobody has passed position 5";
    g_off_course_bias = 20;
    EXPECT_EQ(is_off_course(x, 2), 0);
    race_rules_reset();
    // A position the rider reached in time is not off course.
    pass(x, {350});
    EXPECT_EQ(is_off_course(x, 2), 0);
}

TEST_F(LapTiming, RunningOrderComparison)
{
    struct Case {
        RunningOrderEntry a, b;
        int sign;
    } cases[] = {
        {{5, 10, 900}, {2, 9, 100}, -1},  // more positions first
        {{5, 10, 900}, {2, 10, 800}, 1},  // then the earlier tick
        {{5, 10, 800}, {2, 10, 800}, 1},  // then the lower slot
        {{2, 10, 800}, {2, 10, 800}, 0},
        {{0, 2147483647, 0}, {1, -2147483647, 0}, -1},
    };
    for (const Case &c : cases) {
        int r = compare_running_order(&c.a, &c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.slot << " " << c.b.slot;
    }
}

TEST_F(LapTiming, FinishingFollowsTheLeaderOverTheFinalLine)
{
    g_race.final_lap = 2; // the line of lap 2 is position 6
    Bike *leader = add_rider(0, {100, 200, 300, 400, 500, 600, 1000});
    Bike *late = add_rider(1, {1200, 1300});     // still on its first lap: compares position 0
    Bike *early = add_rider(2, {500, 600});
    Bike *never = add_rider(3, {});
    order({{0, 7, 1000}, {1, 2, 1300}, {2, 2, 600}, {3, 0, 0}});
    EXPECT_EQ(check_finished(late), 1);
    EXPECT_EQ(late->finished, 1);
    EXPECT_EQ(check_finished(early), 0);
    EXPECT_EQ(check_finished(never), 0);
    EXPECT_EQ(check_finished(leader), 1);
    // Finished stays finished.
    order({});
    EXPECT_EQ(check_finished(late), 1);
    EXPECT_EQ(check_finished(early), 0) << "no running order: no leader";
    // While the final lap is not fixed nobody finishes.
    g_race.final_lap = NOT_FIXED;
    order({{0, 7, 1000}});
    EXPECT_EQ(check_finished(early), 0);
}

} // namespace
