// The gate scan from synthetic wheel positions on a track of checkpoints in a row, and the sides that
// segments_cross tells apart.
#include "game/gate_crossing.h"
#include "game/gate_crossing_internal.h"

#include "tests/game/race_fixture.h"

#include <gtest/gtest.h>

namespace {

// Checkpoint i stands at x = 100 i, reach 10, passed going +x. F = 3 first-lap entries (checkpoints 0,
// 1, 2), N = 4 normal-lap entries (checkpoints 3, 4, 5, 6): positions 2, 6, 10 ... are lap lines.
struct GateScan : ::testing::Test, RaceFixture {
    void SetUp() override
    {
        set_track(3, 4);
        for (int i = 0; i < g_track_timing.checkpoint_count; i++) {
            Checkpoint &c = g_track_timing.checkpoints[i];
            c = Checkpoint{{100.0f * (float)i, 0, 0}, {1, 0, 0}, 10, 0};
        }
    }
    // The x of the checkpoint of position p, plus dx.
    static float at(int p, float dx = 1) { return 100.0f * (float)(lap_entry_of_position(p) % TRACK_LAP_UNTIMED) + dx; }
};

TEST_F(GateScan, CrossingsFromTheWheelsPosition)
{
    struct Case {
        const char *what;
        std::vector<int> ticks; // gate ticks; their count is the positions passed
        float x, z;
        int expect;
    } cases[] = {
        {"the next checkpoint from its front", {}, at(0), 0, 0},
        {"from behind it", {}, at(0, -1), 0, -1},
        {"out of its reach", {}, at(0), 10.5f, -1},
        {"on its reach, at the side", {}, at(0, 0), 10, 0},
        {"one checkpoint skipped", {10}, at(2), 0, 2},
        {"two skipped", {10, 20, 30}, at(5), 0, 5},
        {"three ahead is not looked at", {10, 20, 30}, at(6), 0, -1},
        {"the one just passed is never looked at", {10, 20}, at(1), 0, -1},
        {"two back, all passed: ignored", {10, 20, 30}, at(1), 0, -1},
        {"two back after a missed one: collected", {10, MISSED, 30}, at(1), 0, 1},
        {"three back after a missed one", {10, MISSED, 30, 40}, at(1), 0, 1},
        {"three back, the miss after it", {10, 20, MISSED, 40}, at(1), 0, -1},
        {"nothing beyond a lap line not passed", {10, 20}, at(3), 0, -1},
        {"the lap line itself", {10, 20}, at(2), 0, 2},
        {"past a lap line passed", {10, 20, 30}, at(4), 0, 4},
        {"the second lap folds onto the normal lap", {1, 2, 3, 4, 5, 6, 7}, at(8), 0, 8},
    };
    for (const Case &c : cases) {
        Bike *b = add_rider(0, c.ticks);
        EXPECT_EQ(gate_scan(b, c.x, c.z), c.expect) << c.what;
        grow_array_free(&b->gate_ticks);
        free(b);
        g_riders[0] = nullptr;
    }
}

TEST_F(GateScan, LapLinesAndEntries)
{
    const int lines[] = {2, 6, 10, 14};
    for (int p = 0; p < 16; p++) {
        bool line = false;
        for (int l : lines)
            line = line || l == p;
        EXPECT_EQ(position_is_lap_line(p), line) << p;
    }
    EXPECT_EQ(lap_entry_of_position(-1), -1);
    EXPECT_EQ(lap_entry_of_position(2), 2);
    EXPECT_EQ(lap_entry_of_position(3), 3);
    EXPECT_EQ(lap_entry_of_position(7), 3);
    // An editor-made track with an empty normal lap: one lap line, nothing after it.
    set_track(3, 0);
    EXPECT_EQ(position_is_lap_line(2), 1);
    EXPECT_EQ(position_is_lap_line(5), 0);
    EXPECT_EQ(lap_entry_of_position(3), -1);
}

TEST(SegmentsCross, SidesOfTheLineThroughTheFirstTwoPoints)
{
    const float a1[3] = {0, 0, 0}, a2[3] = {10, 0, 0};
    struct Case {
        float b1[3], b2[3];
        int one_way, both_ways;
    } cases[] = {
        {{5, 0, -1}, {5, 0, 1}, 1, 1},     // crossing
        {{5, 0, 1}, {5, 0, -1}, 1, 1},     // crossing the other way
        {{5, 0, 1}, {6, 0, 2}, 0, 0},      // both on one side
        {{20, 0, -1}, {20, 0, 1}, 1, 0},   // across the line but beyond the segment
        {{5, 0, 0}, {5, 0, 1}, 0, 0},      // touching: 0 is the non-negative side
        {{5, 0, 0}, {5, 0, -1}, 1, 1},     // from the line to the negative side
        {{5, 7, -1}, {5, -7, 1}, 1, 1},    // heights play no part
    };
    for (const Case &c : cases) {
        EXPECT_EQ(segments_cross(a1, a2, c.b1, c.b2), c.one_way) << c.b1[0] << "," << c.b1[2];
        EXPECT_EQ(segments_cross(a1, a2, c.b1, c.b2) && segments_cross(c.b1, c.b2, a1, a2), c.both_ways)
            << c.b1[0] << "," << c.b1[2];
    }
    // The signs as given: with n = (a1.z - a2.z, a2.x - a1.x) = (0, 10), b1 - a1 and b2 - a2 are tested.
    const float b1[3] = {-100, 0, 1}, b2[3] = {100, 0, -0.5f};
    EXPECT_EQ(segments_cross(a1, a2, b1, b2), 1);
}

} // namespace
