// Decal bins: footprints, insertion, queries, renumbering, removal and the ground marks.
#include "core/globals.h"
#include "tests/track/terrain_fixture.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A 512-foot terrain (N 7, spacing 2): bins are 64 feet, finest blocks 256 feet (2 x 2).
struct DecalTest : TerrainTest {
    RunOptions saved_options;
    void SetUp() override
    {
        TerrainTest::SetUp();
        saved_options = g_run_options;
        g_run_options.ground_texture_detail = 6;
        decal_bins_setup(t);
        for (int n = 0; n < 4; n++)
            t->block_stamps[n] = 0;
    }
    void TearDown() override
    {
        decal_bins_free(t);
        g_run_options = saved_options;
        TerrainTest::TearDown();
    }
    int add(float x, float z, float size, float aspect = 1.0f, float angle = 0.0f)
    {
        Decal d{};
        d.texture = 1;
        d.x = x;
        d.z = z;
        d.size = size;
        d.aspect = aspect;
        d.angle = angle;
        decal_update_trig(&d);
        EXPECT_TRUE(grow_array_append(&t->decals, &d));
        decal_bins_insert(t, t->decals.count - 1);
        return t->decals.count - 1;
    }
    Decal *decal(int i) { return (Decal *)grow_array_at(&t->decals, i); }
    static std::vector<int> list(const GrowArray *a)
    {
        return std::vector<int>((const int *)a->data, (const int *)a->data + a->count);
    }
    std::vector<int> bin(int col, int row) { return list(&t->decal_bins[row][col]); }
    std::vector<int> query(float x0, float z0, float x1, float z1)
    {
        return list(decal_bins_query(t, x0, z0, x1, z1));
    }
};

TEST_F(DecalTest, FootprintExtents)
{
    Decal d{};
    d.size = 10.0f;
    d.aspect = 2.0f;
    struct Case {
        float angle, ex, ez;
    } cases[] = {{0.0f, 10.0f, 5.0f}, {1.5707964f, 5.0f, 10.0f}, {3.1415927f, 10.0f, 5.0f}};
    for (const Case &c : cases) {
        d.angle = c.angle;
        decal_update_trig(&d);
        float ex, ez;
        decal_half_extents(&d, &ex, &ez);
        EXPECT_NEAR(ex, c.ex, 1e-5) << c.angle;
        EXPECT_NEAR(ez, c.ez, 1e-5) << c.angle;
    }
    d.angle = 0.7853982f; // 45 degrees: both extents (10 + 5) / sqrt 2
    decal_update_trig(&d);
    float ex, ez;
    decal_half_extents(&d, &ex, &ez);
    EXPECT_NEAR(ex, 15.0f / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(ez, 15.0f / std::sqrt(2.0f), 1e-5);
}

TEST_F(DecalTest, BinsOfCoordinates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float v;
        int bin;
    } cases[] = {{0, 0}, {63.9f, 0}, {64, 1}, {511, 7}, {512, 7}, {-1, 0}, {1e30f, 7}, {-1e30f, 0}, {nan, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(decal_bin_of(t, c.v), c.bin) << c.v;
}

TEST_F(DecalTest, InsertAndQuery)
{
    int a = add(32, 32, 10);             // bin (0, 0)
    int b = add(64, 32, 20);             // bins (0, 0) and (1, 0)
    int c = add(-100, 600, 5);           // outside: border bin (0, 7)
    int d = add(256, 256, 200, 1.0f, 0.3f); // bins 2..5 both ways
    EXPECT_EQ(bin(0, 0), (std::vector<int>{a, b}));
    EXPECT_EQ(bin(1, 0), (std::vector<int>{b}));
    EXPECT_EQ(bin(0, 7), (std::vector<int>{c}));
    EXPECT_EQ(bin(2, 2), (std::vector<int>{d}));
    EXPECT_EQ(bin(5, 5), (std::vector<int>{d}));
    EXPECT_EQ(bin(6, 5), (std::vector<int>{}));

    // Inside one bin the bin itself is the answer.
    EXPECT_EQ(decal_bins_query(t, 1, 1, 60, 60), &t->decal_bins[0][0]);
    EXPECT_EQ(decal_bins_query(t, 300, 300, 301, 301), &t->decal_bins[4][4]);
    // Over several bins: a merged list, ascending, every decal once.
    GrowArray *merged = decal_bins_query(t, 0, 0, 100, 10);
    EXPECT_TRUE(merged == &t->decal_merge_a || merged == &t->decal_merge_b);
    EXPECT_EQ(list(merged), (std::vector<int>{a, b}));
    EXPECT_EQ(query(0, 0, 512, 512), (std::vector<int>{a, b, c, d}));
    EXPECT_EQ(query(-1e30f, -1e30f, 1e30f, 1e30f), (std::vector<int>{a, b, c, d}));
    EXPECT_EQ(query(150, 150, 400, 400), (std::vector<int>{d}));
    EXPECT_EQ(query(400, 0, 512, 100), (std::vector<int>{}));

    // Many decals in one bin: the list grows past its first 16 entries and stays ascending.
    for (int n = 0; n < 40; n++)
        add(480, 20, 1);
    std::vector<int> crowded = bin(7, 0);
    ASSERT_EQ(crowded.size(), 40u);
    for (int n = 0; n < 40; n++)
        EXPECT_EQ(crowded[n], 4 + n);
}

TEST_F(DecalTest, RenumberAroundAnInsertion)
{
    add(32, 32, 10);  // 0
    add(100, 32, 10); // 1
    add(200, 32, 10); // 2
    // A new decal goes in at index 1: entries from 1 on move up first.
    decal_bins_renumber(t, 1, +1);
    Decal fresh{};
    fresh.texture = 2;
    fresh.x = 96;
    fresh.z = 32;
    fresh.size = 4;
    fresh.aspect = 1;
    decal_update_trig(&fresh);
    ASSERT_TRUE(grow_array_append(&t->decals, nullptr));
    memmove(decal(2), decal(1), 2 * sizeof(Decal));
    *decal(1) = fresh;
    decal_bins_insert(t, 1);
    EXPECT_EQ(bin(0, 0), (std::vector<int>{0}));
    EXPECT_EQ(bin(1, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(bin(3, 0), (std::vector<int>{3}));
    EXPECT_EQ(decal(2)->x, 100.0f) << "entry 2 is the decal that was 1";
    // And back: delete index 1.
    decal_bins_remove(t, 1);
    decal_bins_renumber(t, 2, -1);
    EXPECT_EQ(bin(1, 0), (std::vector<int>{1}));
    EXPECT_EQ(bin(3, 0), (std::vector<int>{2}));
}

TEST_F(DecalTest, RemovalUsesTheCurrentFootprint)
{
    int a = add(32, 32, 10);
    add(40, 40, 10);
    decal(a)->x = 300; // moved without remove / insert
    decal(a)->z = 300;
    decal_bins_remove(t, a);
    EXPECT_EQ(bin(0, 0), (std::vector<int>{0, 1})) << "the stale entry stays";
    decal_bins_rebuild(t);
    EXPECT_EQ(bin(0, 0), (std::vector<int>{1}));
    EXPECT_EQ(bin(4, 4), (std::vector<int>{0}));
    decal_bins_remove(t, a);
    EXPECT_EQ(bin(4, 4), (std::vector<int>{}));
}

TEST_F(DecalTest, GroundMarks)
{
    t->generation = 5;
    t->block_stamps[3] = 2; // an older mark keeps its place
    add(10, 10, 4);
    EXPECT_EQ(t->block_stamps[0], 5);
    EXPECT_EQ(t->block_stamps[1], 0);
    EXPECT_EQ(t->block_stamps[2], 0);
    add(400, 400, 4);
    EXPECT_EQ(t->block_stamps[3], 2);
    t->generation = 6;
    add(256, 10, 10); // across the block edge in x
    EXPECT_EQ(t->block_stamps[1], 6);
    add(-1000, 5000, 1); // outside: the border block (0, 1)
    EXPECT_EQ(t->block_stamps[2], 6);
    for (int r = 0; r < RING_LEVELS; r++)
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < 4; b++)
                EXPECT_EQ(t->ring_stamps[r][a][b], 0) << "no rings at detail 6";

    // With rings from level 4: the camera's ring cells under the decal are stamped.
    g_run_options.ground_texture_detail = 4;
    t->ring_centre_x = 100; // height cells; decal below at x = 200 feet
    t->ring_centre_z = 100;
    t->generation = 9;
    int d = add(200, 200, 2);
    (void)d;
    // Level 4: cells of 32 height cells; base ((100 - 16) >> 5) - 1 = 1, so slot b covers 32(1 + b)..
    // The decal is at height cell 100 in x and z: slot 2 (cells 96..128).
    EXPECT_EQ(t->ring_stamps[4][2][2], 9);
    EXPECT_EQ(t->ring_stamps[4][1][2], 0);
    // Level 5: cells of 64, base 0: slot 1 (64..128).
    EXPECT_EQ(t->ring_stamps[5][1][1], 9);
    EXPECT_EQ(t->ring_stamps[3][1][1], 0) << "levels below the detail level are not touched";

    // NaN positions mark something inside, never out of bounds.
    add(std::numeric_limits<float>::quiet_NaN(), 10, 1);
}

// Before the first frame the generation is still 0: a decal's marks must not read as "up to date".
TEST_F(DecalTest, MarksBeforeTheFirstFrameAreNotLost)
{
    g_run_options.ground_texture_detail = 5;
    t->generation = 0;
    t->ring_centre_x = t->ring_centre_z = 100;
    add(10, 10, 4);
    EXPECT_NE(t->block_stamps[0], 0) << "the block under the decal is marked";
    EXPECT_NE(t->ring_stamps[5][0][0], 0) << "and the ring cell of level 5 under it";
    EXPECT_EQ(t->block_stamps[3], 0);
}

} // namespace
