// The frame loop's clock on a fake wall clock: the advance of a frame (its cap, the sleep until a tick
// is due, the frame lock, warp), the frame-time histogram, and the server-following factor with a fake
// network link.
#include "app/clock.h"

#include "bike/race_link.h"
#include "core/globals.h"
#include "game/shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A wall clock that moves only when the clock sleeps or the test says a frame took so long.
struct FakeWall {
    double time = 100.0;
    std::vector<double> sleeps;
    static double now(void *c) { return static_cast<FakeWall *>(c)->time; }
    static void sleep(void *c, double s)
    {
        FakeWall *w = static_cast<FakeWall *>(c);
        w->sleeps.push_back(s);
        w->time += s;
    }
    ClockSource source() { return ClockSource{now, sleep, this}; }
};

struct ClockTest : ::testing::Test {
    FakeWall wall;
    LoopClock clock{};
    void SetUp() override
    {
        shell_reset();
        g_now = 0;
        g_tick = 0;
        g_bike_race.gate_drop_tick = 1792;
        clock.previous_wall = wall.time;
    }
    void TearDown() override { shell_reset(); }
    // One frame that took frame_time seconds of wall time before the clock ran; the ticks it gives.
    int frame(double frame_time, float lock_fps = 0, int warp = 0)
    {
        wall.time += frame_time;
        clock_advance(&clock, wall.source(), lock_fps, warp);
        int ticks = 0;
        while (clock.done < clock.target) {
            clock.done += 1.0 / 128;
            ticks++;
        }
        return ticks;
    }
};

TEST_F(ClockTest, AFrameCountsItsWallTimeUpToAnEighthOfASecond)
{
    EXPECT_EQ(frame(1.0), 16); // a frame of 1 s advances the race by 0.125 s only
    EXPECT_DOUBLE_EQ(g_now, 0.125);
    EXPECT_EQ(frame(3.0 / 128), 3);
    EXPECT_TRUE(wall.sleeps.empty());
    // A frame shorter than a tick sleeps until one is due, and counts what it slept.
    EXPECT_EQ(frame(0.25 / 128), 1);
    ASSERT_EQ(wall.sleeps.size(), 1u);
    EXPECT_DOUBLE_EQ(wall.sleeps[0], 0.75 / 128);
    EXPECT_DOUBLE_EQ(g_frame_time_max, 0.125);
    EXPECT_DOUBLE_EQ(g_frame_time_min, 1.0 / 128);
    // The next frame is measured from the end of the sleep.
    EXPECT_DOUBLE_EQ(clock.previous_wall, wall.time);
}

TEST_F(ClockTest, TheFrameLockAdvancesExactlyOneOverTheRate)
{
    // "--lock-fps 30": every frame moves the race by 1/30 s, however long it took.
    for (double took : {0.001, 0.5, 0.05, 2.0}) {
        double before = clock.target;
        frame(took, 30);
        EXPECT_DOUBLE_EQ(clock.target - before, 1.0 / 30) << took;
    }
    // Only the short frame slept, for the rest of its 1/30 s.
    ASSERT_EQ(wall.sleeps.size(), 1u);
    EXPECT_NEAR(wall.sleeps[0], 1.0 / 30 - 0.001, 1e-12);
    // Thirty frames at 30 a second are one second of racing.
    clock = LoopClock{wall.time, 0, 0};
    int ticks = 0;
    for (int i = 0; i < 30; i++)
        ticks += frame(0, 30);
    EXPECT_NEAR(clock.target, 1.0, 1e-12);
    EXPECT_GE(ticks, 127);
    EXPECT_LE(ticks, 128);
}

TEST_F(ClockTest, WarpIsAHundredTicksAFrame)
{
    EXPECT_EQ(frame(0.0, 0, 1), 100);
    EXPECT_EQ(frame(5.0, 0, 1), 100);
    EXPECT_TRUE(wall.sleeps.empty());
    // The frame lock comes first.
    EXPECT_EQ(frame(0.5, 128, 1), 1);
}

TEST_F(ClockTest, TheHistogramCountsEachFrameOnceByItsFirstMeasure)
{
    struct Case {
        double frame_time;
        int bucket;
    } cases[] = {{0, 0}, {0.99 / 128, 0}, {1.0 / 128, 1}, {1.5 / 128, 1}, {2.0 / 128, 2},
                 {63.0 / 128, 6}, {64.0 / 128, 7}, {50.0, 7}, {-1.0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(frame_hist_bucket(c.frame_time), c.bucket) << c.frame_time;
    // A short frame that sleeps is counted once, in the bucket of what it measured first.
    memset(g_frame_hist, 0, sizeof g_frame_hist);
    frame(0.1 / 128);
    frame(20.0 / 128);
    EXPECT_EQ(g_frame_hist[0], 1);
    EXPECT_EQ(g_frame_hist[5], 1);
    int total = 0;
    for (int n : g_frame_hist)
        total += n;
    EXPECT_EQ(total, 2);
}

TEST_F(ClockTest, ConnectedTheClockFollowsTheServer)
{
    // The fake link: a socket open and the client's estimate of the server's tick.
    g_net_link.socket_open = 1;
    g_tick = 1000;
    struct Case {
        int server_tick, gate_drop;
        float factor;
    } cases[] = {
        {1000 + 1 + 64, 5000, 2.5f},        // R = 0.5 before the gate drop
        {1000 + 1 - 64, 5000, 0.75f},       // R = -0.5
        {1000 + 1 + 8, 500, 1.0625f},       // after the drop: 1 + clamp(8R, 0, 1) / 8
        {1000 + 1 + 64, 500, 1.125f},       // R = 0.5 after the drop: 8R is clamped
        {1000 + 1 + 1280, 5000, 4.0f},      // far ahead: at most 4
        {0, 5000, 0.5f},                    // no estimate yet: far behind, half speed
        {1000 + 1, 500, 1.0f},              // in step
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server_tick);
        EXPECT_FLOAT_EQ(clock_server_factor(c.server_tick, g_tick, c.gate_drop), c.factor);
        g_net_link.server_tick_estimate = c.server_tick;
        g_bike_race.gate_drop_tick = c.gate_drop;
        double before = clock.target;
        frame(4.0 / 128);
        EXPECT_NEAR(clock.target - before, 4.0 / 128 * c.factor, 1e-9);
    }
    // The frame lock and warp are for offline play: connected, the wall clock rules.
    g_net_link.server_tick_estimate = g_tick + 1;
    double before = clock.target;
    frame(2.0 / 128, 30, 1);
    EXPECT_NEAR(clock.target - before, 2.0 / 128, 1e-12);
}

TEST_F(ClockTest, TimesStayExactFarFromTheStartOfTheRun)
{
    // A day into the run the tick moments still fall on their 1/128 s grid.
    wall.time = 86400.0 + 0.5;
    clock = LoopClock{wall.time, 86400.0, 86400.0};
    EXPECT_EQ(frame(10.0 / 128), 10);
    EXPECT_DOUBLE_EQ(clock.target - 86400.0, 10.0 / 128);
}

} // namespace
