// The statue grid: cells of a coordinate, insertion by bounding circle, rebuilds, and gathering the
// cells around a rider into one ascending list without repeats.
#include "core/core.h"
#include "track/objects.h"
#include "track/statue_grid.h"
#include "track/terrain.h"
#include "track/track_startup.h"
#include "tests/support/test_util.h"
#include "track/objects_internal.h"
#include "track/statue_grid_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The path of a shape file whose radius is r: one point of that radius at the origin.
std::string shape_of_radius(int r)
{
    return test_shape_file("1\n0 0 0 " + std::to_string(r) + " 1 1 1\n");
}

std::vector<int> list_of(const GrowArray *a)
{
    const int32_t *p = (const int32_t *)a->data;
    return std::vector<int>(p, p + a->count);
}

struct StatueGridTest : testing::Test {
    void SetUp() override
    {
        // N = 7 with 8 ft spacing: W = 2048, grid cells of 192 ft from 256 to 1792.
        ASSERT_TRUE(track_startup(0));
        ASSERT_TRUE(terrain_set_dimensions(g_terrain, 7, 8.0f));
        ASSERT_FLOAT_EQ(g_terrain->world_size, 2048.0f);
        terrain_allocate_grids(g_terrain);
        track_objects_init();
        statue_grid_init();
    }
    void TearDown() override { track_shutdown(); }
    static std::vector<int> cell(int row, int column) { return list_of(&g_statue_grid.cells[row][column]); }
    // The cells (row * 8 + column) that hold statue i.
    static std::vector<int> cells_of(int i)
    {
        std::vector<int> found;
        for (int row = 0; row < STATUE_GRID_SIDE; row++)
            for (int column = 0; column < STATUE_GRID_SIDE; column++)
                for (int v : cell(row, column))
                    if (v == i)
                        found.push_back(row * 8 + column);
        return found;
    }
};

TEST_F(StatueGridTest, CellOfACoordinate)
{
    const struct {
        float v;
        int cell;
    } cases[] = {
        {256, 0}, {448, 1}, {447.9f, 0}, {1791, 7}, {1600, 7}, {1599, 6}, {100, 0}, {2000, 7},
        {-50, 0}, {NAN, 0}, {INFINITY, 7}, {-INFINITY, 0}, {1e30f, 7}, {-1e30f, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(statue_grid_cell(c.v, 2048.0f), c.cell) << c.v;
    EXPECT_EQ(statue_grid_cell(1000, 0.0f), 0) << "no terrain";
    EXPECT_EQ(statue_grid_cell(1000, NAN), 0);
}

TEST_F(StatueGridTest, StatueInEveryCellItsCircleCovers)
{
    int a = statue_create(447, 0, 447, 0, nullptr, nullptr, shape_of_radius(10).c_str()); // rows and columns 0 and 1
    int b = statue_create(1000, 0, 1000, 0, nullptr, nullptr, shape_of_radius(1).c_str()); // one cell
    int c = statue_create(1000, 0, 1000, 0, nullptr, nullptr, nullptr); // no shape: never in the grid
    int d = statue_create(5000, 0, -300, 0, nullptr, nullptr, shape_of_radius(1).c_str()); // outside the terrain: a border cell
    statue_grid_rebuild();
    EXPECT_EQ(cells_of(a), (std::vector<int>{0, 1, 8, 9}));
    EXPECT_EQ(cells_of(b), (std::vector<int>{3 * 8 + 3}));
    EXPECT_TRUE(cells_of(c).empty());
    EXPECT_EQ(cells_of(d), (std::vector<int>{0 * 8 + 7}));

    // A rider beside it touches all four cells and gets it once.
    EXPECT_EQ(list_of(statue_grid_gather(447, 447)), (std::vector<int>{a}));
}

TEST_F(StatueGridTest, RiderInsideOneCellReadsThatCellsList)
{
    for (int i = 0; i < 5; i++)
        statue_create(1000 + i, 0, 1000, 0, nullptr, nullptr, i == 2 ? nullptr : shape_of_radius(2).c_str());
    statue_grid_rebuild();
    const GrowArray *list = statue_grid_gather(1010, 1010);
    EXPECT_EQ(list, &g_statue_grid.cells[3][3]) << "no copy for a single cell";
    EXPECT_EQ(list_of(list), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(StatueGridTest, GatheredListIsAscendingWithoutRepeats)
{
    // Statues spread over the four cells that meet at (640, 640), several spanning two or four.
    const float places[][3] = {{600, 600, 50}, {700, 600, 1}, {600, 700, 1}, {635, 645, 20},
                               {700, 700, 60}, {300, 300, 1}, {645, 635, 3}};
    for (const auto &p : places)
        statue_create(p[0], 0, p[1], 0, nullptr, nullptr, shape_of_radius((int)p[2]).c_str());
    statue_grid_rebuild();
    for (int row = 0; row < 8; row++)
        for (int column = 0; column < 8; column++) {
            std::vector<int> v = cell(row, column);
            EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        }
    std::vector<int> got = list_of(statue_grid_gather(640, 640));
    std::vector<int> expected;
    int cx0 = statue_grid_cell(634, 2048), cx1 = statue_grid_cell(646, 2048);
    for (int i = 0; i < g_statues.count; i++) {
        bool near = false;
        for (int cellno : cells_of(i))
            near = near || (cellno / 8 >= cx0 && cellno / 8 <= cx1 && cellno % 8 >= cx0 && cellno % 8 <= cx1);
        if (near)
            expected.push_back(i);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 6}));
}

TEST_F(StatueGridTest, RebuildFollowsMovedStatuesAndKeepsStorage)
{
    int i = statue_create(300, 0, 300, 0, nullptr, nullptr, shape_of_radius(1).c_str());
    statue_grid_rebuild();
    EXPECT_EQ(cells_of(i), (std::vector<int>{0}));
    void *storage = g_statue_grid.cells[0][0].data;
    Statue *s = (Statue *)grow_array_at(&g_statues, i);
    s->x = 1700;
    s->z = 1700;
    EXPECT_EQ(cells_of(i), (std::vector<int>{0})) << "stale until rebuilt";
    statue_grid_rebuild();
    EXPECT_EQ(cells_of(i), (std::vector<int>{7 * 8 + 7}));
    EXPECT_EQ(g_statue_grid.cells[0][0].data, storage);
    EXPECT_EQ(g_statue_grid.cells[0][0].count, 0);

    statue_grid_free();
    EXPECT_EQ(g_statue_grid.cells[7][7].count, 0);
    EXPECT_EQ(g_statue_grid.cells[7][7].data, nullptr);
}

} // namespace
