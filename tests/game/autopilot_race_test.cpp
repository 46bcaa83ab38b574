// Computer riders racing the builder's lines on the small sample track through the headless harness:
// they launch at the drop, follow their lines at every skill, keep out of each other's way and finish;
// a race gives the same finish ticks in a fresh process; with an empty store nobody leaves the gate.
#include "tests/game/autopilot_race_fixture.h"

#include "tests/game/fresh_process.h"
#include "tests/support/child_probe.h"
#include "tests/support/test_util.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

struct AutopilotRace : RaceTrackTest {};

TEST_F(AutopilotRace, FourRidersFinishThreeLapsOnTheSmallTrackAtEverySkill)
{
    // quillet on two two-strokes, vumo and zarpo on four-strokes.
    const int numbers[] = {20, 40, 80, 25};
    for (int skill = 0; skill < 3; skill++) {
        for (int i = 0; i < 4; i++)
            lineup[(size_t)i] = 1000 + numbers[i];
        ASSERT_TRUE(race_harness_start_skill(lineup.data(), 0, 3, 5 + skill, skill));
        const long long runs_before = store_runs();
        RaceRecord r = run_race(400 * 128);
        printf("skill %d: %s", skill, describe(r).c_str());
        ASSERT_EQ(r.riders.size(), 4u);
        EXPECT_GT(store_runs(), runs_before) << "test runs along the lines are credited";
        const int race_ticks = 3 * (int)(r.line_lap * 128);
        for (const RiderRecord &rr : r.riders) {
            EXPECT_TRUE(rr.finite);
            EXPECT_GE(rr.finish_tick, 0) << "rider " << rr.slot << " at skill " << skill;
            EXPECT_EQ(rr.missed, 0) << "rider " << rr.slot << " at skill " << skill;
            ASSERT_EQ(rr.laps.size(), 3u);
            // The sanitizer builds race other bits (another compiler, and lines the builder has not
            // proven): there the race must finish cleanly; how well it is ridden is judged here.
            if (CHILD_PROBE_SANITIZED)
                continue;
            EXPECT_LE(rr.crashes, 3) << "rider " << rr.slot << " at skill " << skill;
            EXPECT_LT(rr.recovery_ticks, race_ticks / 8) << "rider " << rr.slot << " at skill " << skill;
            for (size_t lap = 0; lap < rr.laps.size(); lap++) {
                const float line = lap == 0 ? r.line_first_lap : r.line_lap;
                EXPECT_GE(rr.laps[lap], 0.7f * line) << "rider " << rr.slot << " lap " << lap + 1;
                EXPECT_LE(rr.laps[lap], 1.6f * line) << "rider " << rr.slot << " lap " << lap + 1;
            }
        }
    }
}

// One lap of four riders at the expert skill, the finish ticks as text.
std::string finish_ticks_of_a_race()
{
    std::vector<int> lineup(RIDER_SLOTS, 0);
    const int numbers[] = {20, 40, 80, 25};
    for (int i = 0; i < 4; i++)
        lineup[(size_t)i] = 1000 + numbers[i];
    if (!race_harness_start_skill(lineup.data(), 0, 1, 11, 2))
        return "no race";
    RaceRecord r = run_race(200 * 128);
    std::string text;
    for (const RiderRecord &rr : r.riders)
        text += std::to_string(rr.slot) + ":" + std::to_string(rr.finish_tick) + " ";
    return text;
}

// The race in a fresh process: run when the parent names the output.
TEST_F(AutopilotRace, FreshProcessRace)
{
    const char *out = getenv("KV_AUTOPILOT_OUT");
    if (!out)
        GTEST_SKIP() << "run by TwoProcessesGiveTheSameFinishTicks";
    std::ofstream(out) << finish_ticks_of_a_race();
}

TEST_F(AutopilotRace, TwoProcessesGiveTheSameFinishTicks)
{
    const std::string here = finish_ticks_of_a_race();
    EXPECT_EQ(here.find(":-1"), std::string::npos) << here;
    const std::string out = std::string(test_home_dir()) + "/autopilot-finish.txt";
    setenv("KV_AUTOPILOT_OUT", out.c_str(), 1);
    const int status = run_test_in_fresh_process("AutopilotRace.FreshProcessRace");
    unsetenv("KV_AUTOPILOT_OUT");
    EXPECT_EQ(status, 0);
    std::stringstream fresh;
    fresh << std::ifstream(out).rdbuf();
    EXPECT_EQ(fresh.str(), here);
}

TEST_F(AutopilotRace, WithoutLinesNobodyLeavesTheGate)
{
    race_harness_lineup(lineup.data(), 4, 2);
    ASSERT_TRUE(start(5));
    line_store_clear();
    ASSERT_TRUE(race_harness_run(g_bike_race.gate_drop_tick + 30 * 128 - g_tick, RACE_HARNESS_CHECK_FINITE));
    for (const Bike *b : g_riders) {
        if (!b)
            continue;
        EXPECT_EQ(b->gates_passed, 0);
        EXPECT_EQ(b->followed_line.count, 0);
        EXPECT_EQ(b->front_brake, 1);
        EXPECT_EQ(b->rear_brake, 1);
    }
}

} // namespace
