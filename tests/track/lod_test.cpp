// The level-of-detail pass: resuming under any budget gives the bits of one pass, the exact work-unit
// accounting, restarts after height changes, the stored errors against a brute-force measure, and the
// refused tolerances.
#include "tests/track/terrain_fixture.h"
#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const float k_nan = std::numeric_limits<float>::quiet_NaN();
const float k_inf = std::numeric_limits<float>::infinity();

struct LodTest : TerrainTest {
    void SetUp() override
    {
        TerrainTest::SetUp();
        t->lod_tolerance = 0.02f;
        terrain_lod_init(t);
    }
    size_t nodes() const { return terrain_quadtree_nodes(t->detail_level); }
    // Rough ground: a few long waves plus noise whose size depends on the seed.
    void randomise(unsigned seed)
    {
        unsigned s = seed * 2654435761u + 1u;
        float roughness = (float)(seed % 5) * 0.75f;
        for (int k = 0; k < t->size; k++)
            for (int i = 0; i < t->size; i++) {
                s = s * 1664525u + 1013904223u;
                float noise = (float)(s >> 8) * (1.0f / 16777216.0f) - 0.5f;
                h(i, k) = 8.0f * std::sin((float)i * 0.05f + (float)seed) * std::cos((float)k * 0.031f) +
                          roughness * noise;
            }
    }
    std::vector<float> errors() const { return std::vector<float>(t->lod_error, t->lod_error + nodes()); }
    float error(int level, int p, int q) const
    {
        return t->lod_error[terrain_lod_level_start(level) + (size_t)q * ((size_t)1 << level) + (size_t)p];
    }
    // Runs a pass with this budget per call; the number of calls it took.
    long run(int budget)
    {
        long calls = 0;
        for (;;) {
            calls++;
            int done = terrain_update_lod(t, budget);
            if (done)
                return calls;
            if (calls > 10000000)
                return -1;
        }
    }
};

// The work units of one whole pass: per node two triangles of 10 plus (w + 1)(w - 2)/2 for their rows.
int64_t pass_units(int level)
{
    int64_t total = 0;
    for (int i = 0; i <= level; i++) {
        int64_t w = (int64_t)2 << (level - i);
        total += ((int64_t)1 << (2 * i)) * 2 * (10 + (w + 1) * (w - 2) / 2);
    }
    return total;
}

TEST_F(LodTest, ResumedPassesGiveTheBitsOfOnePass)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        randomise(seed);
        if (seed == 4) {
            // Heights that are not numbers: every way of measuring leaves their deviations out alike.
            h(3, 5) = k_nan;
            h(64, 64) = k_nan;
            h(101, 7) = k_nan;
            h(200, 200) = k_nan;
        }
        terrain_lod_init(t);
        ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
        std::vector<float> whole = errors();
        for (int budget : {1, 9, 10, 11, 500, (int)TERRAIN_LOD_STEP_BUDGET, 77777, 0, -5}) {
            // Poison both buffers: nothing of an earlier pass may leak into the result.
            std::fill(t->lod_error, t->lod_error + nodes(), -1.0f);
            std::fill(t->lod_error_next, t->lod_error_next + nodes(), k_nan);
            terrain_lod_raise_restart(t);
            long calls = run(budget);
            ASSERT_GT(calls, 0) << budget;
            EXPECT_EQ(memcmp(whole.data(), t->lod_error, nodes() * sizeof(float)), 0)
                << "seed " << seed << " budget " << budget;
            EXPECT_EQ(t->lod_generation, t->lod_restart);
            if (budget <= 1) {
                EXPECT_GE(calls, 2 * (long)nodes()) << "every triangle's first row ends a call";
            }
        }
    }
}

TEST_F(LodTest, WorkUnitsAreCountedExactly)
{
    randomise(3);
    // A whole pass spends exactly its units out of the largest budget.
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    EXPECT_EQ((int64_t)t->lod_budget_left, (int64_t)INT_MAX - pass_units(7));

    // Where a pass stops on level N (nodes of 2 x 2 cells: rows cost 1, 0 and -1 after a start of 10),
    // resumed again with the same budget.
    struct Case {
        int budget;
        int column, half, row, left;       // after the first call
        int column2, half2, row2, left2;   // after a second call with the same budget
    } cases[] = {
        {0, 0, 0, 1, -11, 0, 1, 1, -10},   // a row always runs; resuming charges no new start
        {10, 0, 0, 1, -1, 1, 0, 1, -10},
        {11, 0, 1, 1, -10, 1, 1, 1, -9},   // a count of exactly 0 goes on
        {20, 0, 1, 1, -1, 2, 0, 1, -10},
        {21, 1, 0, 1, -10, 2, 1, 1, -9},
    };
    for (const Case &c : cases) {
        terrain_lod_raise_restart(t);
        ASSERT_EQ(terrain_update_lod(t, c.budget), 0) << c.budget;
        EXPECT_EQ(t->lod_level, 7);
        EXPECT_EQ(t->lod_row, 0);
        EXPECT_EQ(t->lod_column, c.column) << c.budget;
        EXPECT_EQ(t->lod_second_half, c.half) << c.budget;
        EXPECT_EQ(t->lod_triangle_row, c.row) << c.budget;
        EXPECT_EQ(t->lod_budget_left, c.left) << c.budget;
        EXPECT_LT(t->lod_generation, 0) << "a pass is running";
        ASSERT_EQ(terrain_update_lod(t, c.budget), 0) << c.budget;
        EXPECT_EQ(t->lod_column, c.column2) << c.budget;
        EXPECT_EQ(t->lod_second_half, c.half2) << c.budget;
        EXPECT_EQ(t->lod_triangle_row, c.row2) << c.budget;
        EXPECT_EQ(t->lod_budget_left, c.left2) << c.budget;
        ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    }
}

TEST_F(LodTest, UnchangedHeightsCostNothing)
{
    randomise(2);
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    float *live = t->lod_error, *next = t->lod_error_next;
    int left = t->lod_budget_left;
    std::vector<float> before = errors();
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(terrain_update_lod(t, 1), 1);
    terrain_step_lod(t);
    EXPECT_EQ(t->lod_error, live) << "no exchange without a pass";
    EXPECT_EQ(t->lod_error_next, next);
    EXPECT_EQ(t->lod_budget_left, left);
    EXPECT_EQ(t->lod_level, 7);
    EXPECT_EQ(errors(), before);
}

TEST_F(LodTest, ChangeDuringAPassRunsASecondPass)
{
    randomise(1);
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    std::vector<float> old_errors = errors();

    // Part of a pass, then a bump where it has already measured and a change counted.
    terrain_lod_raise_restart(t);
    ASSERT_EQ(terrain_update_lod(t, 20000), 0);
    int running = t->lod_generation;
    const float kept = h(1, 1);
    h(1, 1) += 50.0f;
    terrain_lod_raise_restart(t);
    int calls = 0;
    while (t->lod_generation < 0) {
        // Until the first pass ends the live errors are the finished ones of before, never half a pass.
        EXPECT_EQ(memcmp(old_errors.data(), t->lod_error, old_errors.size() * sizeof(float)), 0);
        EXPECT_EQ(terrain_update_lod(t, TERRAIN_LOD_STEP_BUDGET), 0) << "its end does not count as current";
        calls++;
    }
    EXPECT_EQ(t->lod_generation, -running) << "the finished pass records where it started";
    EXPECT_LT(t->lod_generation, t->lod_restart);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(run(TERRAIN_LOD_STEP_BUDGET) > 1, true);
    EXPECT_EQ(t->lod_generation, t->lod_restart);

    // The second pass equals a fresh one over the new heights.
    std::vector<float> resumed = errors();
    terrain_lod_raise_restart(t);
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    EXPECT_EQ(memcmp(resumed.data(), t->lod_error, resumed.size() * sizeof(float)), 0);
    EXPECT_GT(error(7, 0, 0), old_errors[terrain_lod_level_start(7)]);

    // finish_lod finishes even a pass that a change left behind, and places the rings nowhere.
    terrain_lod_raise_restart(t);
    ASSERT_EQ(terrain_update_lod(t, 20000), 0);
    h(1, 1) = kept;
    terrain_lod_raise_restart(t);
    t->ring_centre_x = 100;
    terrain_finish_lod(t);
    EXPECT_EQ(t->lod_generation, t->lod_restart);
    EXPECT_EQ(t->ring_centre_x, TERRAIN_RING_NOWHERE);
    EXPECT_EQ(memcmp(old_errors.data(), t->lod_error, old_errors.size() * sizeof(float)), 0);
}

// The deviation of node (p, q) of the finest level from its two triangles, measured independently:
// every sample against the plane of the triangle it lies in, in double.
double finest_deviation(const Terrain *t, int p, int q)
{
    auto hs = [&](int x, int z) { return (double)t->heights[(size_t)x + (size_t)t->size * (size_t)z]; };
    int x0 = 2 * p, z0 = 2 * q;
    double best = 0;
    for (int dz = 0; dz <= 2; dz++)
        for (int dx = 0; dx <= 2; dx++) {
            double a = dx / 2.0, b = dz / 2.0;
            double h00 = hs(x0, z0), h10 = hs(x0 + 2, z0), h01 = hs(x0, z0 + 2), h11 = hs(x0 + 2, z0 + 2);
            std::vector<double> planes;
            if ((p & 1) == (q & 1)) { // diagonal from (x1, z0) to (x0, z1)
                if (a + b <= 1)
                    planes.push_back(h00 + a * (h10 - h00) + b * (h01 - h00));
                if (a + b >= 1)
                    planes.push_back(h11 + (1 - a) * (h01 - h11) + (1 - b) * (h10 - h11));
            } else { // diagonal from (x0, z0) to (x1, z1)
                if (b >= a)
                    planes.push_back(h01 + a * (h11 - h01) + (1 - b) * (h00 - h01));
                if (b <= a)
                    planes.push_back(h10 + (1 - a) * (h00 - h10) + b * (h11 - h10));
            }
            for (double plane : planes)
                best = std::max(best, std::fabs(hs(x0 + dx, z0 + dz) - plane));
        }
    return best;
}

TEST_F(LodTest, ErrorsFollowDeviationsChildrenAndNeighbours)
{
    // Flat ground: the finest nodes hold R_N^2 exactly, coarser ones at least the neighbour reach.
    fill(3.0f);
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    float r7 = (float)((double)t->world_size * 0.7071067811865476 / 128.0);
    for (int q = 0; q < 128; q += 37)
        for (int p = 0; p < 128; p += 41)
            EXPECT_EQ(error(7, p, q), r7 * r7);
    for (int level = 0; level < 7; level++) {
        float reach = t->world_size / (float)(2 << level) * 3.1622776985168457f * 0.50048828125f;
        EXPECT_GE(error(level, 0, 0), reach * reach) << level;
    }

    // Rough ground: finest nodes against a brute-force deviation; no node below any of its children.
    randomise(4);
    terrain_lod_raise_restart(t);
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    for (int q = 0; q < 128; q += 5)
        for (int p = 0; p < 128; p += 3) {
            double e = finest_deviation(t, p, q) / 0.02 + (double)r7;
            EXPECT_NEAR(std::sqrt(error(7, p, q)), e, 5e-4 + e * 1e-5) << p << " " << q;
        }
    for (int level = 0; level < 7; level++)
        for (int q = 0; q < (1 << level); q++)
            for (int p = 0; p < (1 << level); p++)
                for (int c = 0; c < 4; c++)
                    ASSERT_GE(error(level, p, q), error(level + 1, 2 * p + (c & 1), 2 * q + (c >> 1)));
    // The root's reach covers its children's neighbours: none lies inside level 1 from outside the
    // 2 x 2, so the root takes max(K, children, reach of 0).
    float reach0 = t->world_size / 2.0f * 3.1622776985168457f * 0.50048828125f;
    EXPECT_GE(error(0, 0, 0), reach0 * reach0);
}

TEST_F(LodTest, BadTolerancesAreRefused)
{
    randomise(2);
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    std::vector<float> with_default = errors();
    for (float bad : {0.0f, -0.0f, -0.5f, k_nan, k_inf, -k_inf}) {
        t->lod_tolerance = 0.5f;
        int mark = g_message_ring.next;
        EXPECT_EQ(terrain_set_lod_tolerance(t, bad), 0) << bad;
        EXPECT_EQ(t->lod_tolerance, 0.02f);
        EXPECT_NE(messages_since(mark).find("refused"), std::string::npos);

        // A pass that finds a bad tolerance in the record takes the default before it measures.
        t->lod_tolerance = bad;
        terrain_lod_raise_restart(t);
        ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
        EXPECT_EQ(t->lod_tolerance, 0.02f);
        EXPECT_EQ(errors(), with_default) << bad;
    }
    EXPECT_EQ(terrain_set_lod_tolerance(t, 0.05f), 1);
    EXPECT_EQ(t->lod_tolerance, 0.05f);

    // The change counter stays positive.
    t->lod_restart = INT_MAX;
    terrain_lod_raise_restart(t);
    EXPECT_EQ(t->lod_restart, 1);
}

TEST_F(LodTest, ABrokenResumePointStartsTheNodeAgain)
{
    randomise(1);
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    std::vector<float> whole = errors();
    terrain_lod_raise_restart(t);
    ASSERT_EQ(terrain_update_lod(t, 5000), 0);
    t->lod_level = 99;
    t->lod_column = -4;
    t->lod_triangle_row = 1 << 20;
    ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    EXPECT_EQ(errors(), whole);
}

} // namespace
