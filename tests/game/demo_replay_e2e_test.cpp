// Replays are exact within a build: a race of 20 riders over 3 laps run twice from one lineup and seed
// records the same demo byte for byte, and its replay, in this process and in a fresh one, puts every
// rider where it was on every tick, passes every gate at the recorded tick and writes the same results
// file apart from its date. (The riders hop from checkpoint to checkpoint, so that three laps take
// seconds; between hops the physics moves them and their controllers drive.)
#include "tests/game/race_track_fixture.h"

#include "core/stream.h"
#include "game/demo.h"
#include "game/lap_timing.h"
#include "tests/game/fresh_process.h"
#include "tests/support/test_util.h"

#include <regex>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

std::string home_path(const std::string &name)
{
    return std::string(test_home_dir()) + "/Kelvarro/" + name;
}

std::string without_date(const std::string &results)
{
    return std::regex_replace(results, std::regex("Date=[0-9]+"), "Date=");
}

// What a run leaves: each tick's frame positions, every rider's gate ticks, the results file.
struct RaceRecord {
    std::vector<double> poses;
    std::vector<int> gates; // per rider its count, then its ticks
    std::string results;

    void add_pose()
    {
        for (Bike *b : g_riders)
            if (b) {
                const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
                poses.insert(poses.end(), p, p + 3);
            }
    }
    void finish()
    {
        for (Bike *b : g_riders)
            if (b) {
                gates.push_back(bike_gates_passed(b));
                for (int p = 0; p < bike_gates_passed(b); p++)
                    gates.push_back(bike_gate_tick(b, p));
            }
        test_read_file(home_path("results.txt"), &results);
        results = without_date(results);
    }
    // Written to and read from a file as bytes, for the run in the fresh process.
    bool save(const std::string &path) const
    {
        std::string s;
        size_t n[3] = {poses.size(), gates.size(), results.size()};
        s.append((const char *)n, sizeof n);
        s.append((const char *)poses.data(), poses.size() * sizeof(double));
        s.append((const char *)gates.data(), gates.size() * sizeof(int));
        s += results;
        return test_write_file(path, s.data(), s.size());
    }
    bool load(const std::string &path)
    {
        std::string s;
        size_t n[3];
        if (!test_read_file(path, &s) || s.size() < sizeof n)
            return false;
        memcpy(n, s.data(), sizeof n);
        size_t at = sizeof n;
        if (s.size() != at + n[0] * sizeof(double) + n[1] * sizeof(int) + n[2])
            return false;
        poses.resize(n[0]);
        memcpy(poses.data(), s.data() + at, n[0] * sizeof(double));
        at += n[0] * sizeof(double);
        gates.resize(n[1]);
        memcpy(gates.data(), s.data() + at, n[1] * sizeof(int));
        results = s.substr(at + n[1] * sizeof(int));
        return true;
    }
};

enum { RIDERS = 20, LAPS = 3, SEED = 21, HOP_TICKS = 192, TICK_LIMIT = 20000 };

struct ReplayTest : RaceTrackTest {
    void TearDown() override
    {
        stop_demo_recording();
        close_demo_playback();
        demo_rider_count = 0;
        g_demo_arg = nullptr;
        RaceTrackTest::TearDown();
    }
    // The race recorded to the end of its classification.
    RaceRecord race()
    {
        RaceRecord run;
        race_harness_lineup(lineup.data(), RIDERS, 2);
        EXPECT_TRUE(race_harness_restart(lineup.data(), 0, 1, 0, LAPS, SEED));
        while (!results_final && g_tick < TICK_LIMIT) {
            if (!race_harness_run_hopping(1, HOP_TICKS, 0))
                break;
            run.add_pose();
        }
        stop_demo_recording();
        run.finish();
        return run;
    }
    // The demo played back for as many ticks as the race ran.
    static RaceRecord replay(const char *demo, size_t ticks)
    {
        RaceRecord run;
        std::vector<int> lineup(RIDER_SLOTS, 0);
        g_demo_arg = demo;
        EXPECT_TRUE(race_harness_restart(lineup.data(), 1, 0, 0, LAPS, 77));
        for (size_t t = 0; t < ticks; t++) {
            race_step();
            run.add_pose();
        }
        run.finish();
        g_demo_arg = nullptr;
        return run;
    }
};

// The replay in a fresh process: run when the parent names the demo and the output.
TEST_F(ReplayTest, FreshProcessReplay)
{
    const char *demo = getenv("KV_REPLAY_DEMO"), *out = getenv("KV_REPLAY_OUT"), *ticks = getenv("KV_REPLAY_TICKS");
    if (!demo || !out || !ticks)
        GTEST_SKIP() << "run by ThreeLapsOfTwentyRidersAreExact";
    ASSERT_TRUE(replay(demo, strtoul(ticks, nullptr, 10)).save(out));
}

RaceRecord replay_in_fresh_process(const std::string &demo, size_t ticks)
{
    const std::string out = home_path("fresh-replay.bin"), count = std::to_string(ticks);
    setenv("KV_REPLAY_DEMO", demo.c_str(), 1);
    setenv("KV_REPLAY_OUT", out.c_str(), 1);
    setenv("KV_REPLAY_TICKS", count.c_str(), 1);
    const int status = run_test_in_fresh_process("ReplayTest.FreshProcessReplay");
    unsetenv("KV_REPLAY_DEMO");
    unsetenv("KV_REPLAY_OUT");
    unsetenv("KV_REPLAY_TICKS");
    RaceRecord run;
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(run.load(out));
    return run;
}

TEST_F(ReplayTest, ThreeLapsOfTwentyRidersAreExact)
{
    const std::string path = home_path("demos/default.kvdemo");
    const RaceRecord first = race();
    ASSERT_EQ(results_final, 1) << "the race ended";
    ASSERT_EQ(first.gates.size(), (size_t)RIDERS * (1 + 8 * LAPS)) << "every rider rode every lap";
    std::string demo_first, demo_second;
    ASSERT_TRUE(test_read_file(path, &demo_first));
    const RaceRecord second = race();
    ASSERT_TRUE(test_read_file(path, &demo_second));
    EXPECT_TRUE(demo_first == demo_second) << "the same race records the same demo";
    EXPECT_EQ(second.gates, first.gates);

    const size_t ticks = first.poses.size() / (3 * RIDERS);
    const RaceRecord here = replay(path.c_str(), ticks);
    EXPECT_EQ(here.gates, first.gates) << "every gate at the recorded tick";
    EXPECT_EQ(here.results, first.results) << "the same results";
    ASSERT_EQ(here.poses.size(), first.poses.size());
    double worst = 0;
    for (size_t k = 0; k < here.poses.size(); k++)
        worst = std::max(worst, std::fabs(here.poses[k] - first.poses[k]));
    EXPECT_LT(worst, 2e-3) << "every tick's pose within the packed state's steps";

    const RaceRecord fresh = replay_in_fresh_process(path, ticks);
    EXPECT_EQ(fresh.gates, first.gates);
    EXPECT_EQ(fresh.results, first.results);
    EXPECT_TRUE(fresh.poses == here.poses) << "a fresh process replays the same bits";
    printf("exactness: %zu ticks, %d riders, %zu gate ticks, worst position difference %.6f ft\n", ticks, RIDERS,
           first.gates.size() - RIDERS, worst);
}

} // namespace
