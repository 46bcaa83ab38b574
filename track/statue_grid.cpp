// The statue grid: cells of statue indices, their insertion and rebuild, and gathering the cells
// around a rider into one sorted list through the two merge buffers.
#include "track/statue_grid.h"

#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/shape_file.h"
#include "track/track_startup.h"
#include "track/statue_grid_internal.h"

#include <cstdint>

// Sorts statue indices into a square grid of cells so that a position can be matched with the
// statues near it. statue_grid_insert and statue_grid_gather both turn coordinates into cells
// through statue_grid_cell, so the two agree on where a place lies. Gathering merges the touched
// cells through two shared buffers, which relies on each cell being in ascending order. The
// buffers are set up separately from the cells.
StatueGrid g_statue_grid;
GrowArray g_statue_merge[2];

// The reach of a rider around its frame body (feet).
static const float k_rider_reach = 6.0f;

void statue_grid_free()
{
    for (auto &row : g_statue_grid.cells)
        for (GrowArray &cell : row)
            grow_array_free(&cell);
}

void statue_grid_init()
{
    statue_grid_free();
    for (auto &row : g_statue_grid.cells)
        for (GrowArray &cell : row)
            grow_array_init(&cell, sizeof(int32_t));
}

void statue_merge_buffers_init()
{
    statue_merge_buffers_free();
    grow_array_init(&g_statue_merge[0], sizeof(int32_t));
    grow_array_init(&g_statue_merge[1], sizeof(int32_t));
}

void statue_merge_buffers_free()
{
    grow_array_free(&g_statue_merge[0]);
    grow_array_free(&g_statue_merge[1]);
    g_statue_merge[0] = g_statue_merge[1] = GrowArray{};
}

int statue_grid_cell(float v, float world_size)
{
    if (!(world_size > 0.0f))
        return 0;
    // The grid starts an eighth of the way in and spans three quarters of the world. For a world
    // of 1600, cells are 150 wide from 200 on: v = 1000 gives 0.5 x 4/3 x 8 = 5.33, so cell 5.
    float t = ((v / world_size) - 0.125f) * (4.0f / 3.0f);
    float cell = t * 8.0f;
    // Clamped in float before the conversion, so NaN and huge values give a border cell.
    if (!(cell > 0.0f))
        return 0;
    if (cell >= (float)(STATUE_GRID_SIDE - 1))
        return STATUE_GRID_SIDE - 1;
    return (int)cell;
}

void statue_grid_insert(int i)
{
    const Statue *s = (const Statue *)grow_array_at(&g_statues, i);
    // A statue inserted before the cells are set up is passed over; a later statue_grid_rebuild
    // picks it up.
    if (!s || !s->shape || !g_statue_grid.cells[0][0].element_size)
        return;
    // The radius is measured from the body's origin, so it holds for any heading and a turned
    // statue keeps its cells.
    float r = shape_radius(s->shape);
    float w = objects_world_size();
    int x0 = statue_grid_cell(s->x - r, w), x1 = statue_grid_cell(s->x + r, w);
    int z0 = statue_grid_cell(s->z - r, w), z1 = statue_grid_cell(s->z + r, w);
    const int32_t index = i;
    // Nothing looks for an earlier entry, so inserting a statue twice would repeat its index, and
    // a moved statue would stay in its old cells. Use statue_grid_rebuild for either case.
    for (int row = z0; row <= z1; row++)
        for (int column = x0; column <= x1; column++)
            grow_array_append(&g_statue_grid.cells[row][column], &index);
}

void statue_grid_rebuild()
{
    if (!g_statue_grid.cells[0][0].element_size)
        statue_grid_init();
    for (auto &row : g_statue_grid.cells)
        for (GrowArray &cell : row)
            cell.count = 0;
    for (int i = 0; i < g_statues.count; i++)
        statue_grid_insert(i);
}

// out = the ascending merge of a and b, one copy of an index found in both.
static void merge_lists(const GrowArray *a, const GrowArray *b, GrowArray *out)
{
    const int32_t *pa = (const int32_t *)a->data, *pb = (const int32_t *)b->data;
    int ia = 0, ib = 0;
    // out is emptied before the inputs are read, so it must be neither a nor b. Lists 2, 5 and 3,
    // 5 give 2, 3, 5.
    out->count = 0;
    while (ia < a->count && ib < b->count) {
        int32_t v;
        if (pa[ia] < pb[ib]) {
            v = pa[ia++];
        } else if (pb[ib] < pa[ia]) {
            v = pb[ib++];
        } else {
            v = pa[ia++];
            ib++;
        }
        grow_array_append(out, &v);
    }
    for (; ia < a->count; ia++)
        grow_array_append(out, &pa[ia]);
    for (; ib < b->count; ib++)
        grow_array_append(out, &pb[ib]);
}

const GrowArray *statue_grid_gather(float x, float z)
{
    if (!track_started()) {
        static const GrowArray s_none = {};
        print_message("statue_grid_gather: track_startup has not run");
        return &s_none;
    }
    if (!g_statue_grid.cells[0][0].element_size)
        statue_grid_init();
    float w = objects_world_size();
    int x0 = statue_grid_cell(x - k_rider_reach, w), x1 = statue_grid_cell(x + k_rider_reach, w);
    int z0 = statue_grid_cell(z - k_rider_reach, w), z1 = statue_grid_cell(z + k_rider_reach, w);
    // Within a single cell no merge is needed, and the caller gets the grid's own list.
    if (x0 == x1 && z0 == z1)
        return &g_statue_grid.cells[z0][x0];
    int current = 0;
    g_statue_merge[0].count = 0;
    g_statue_merge[1].count = 0;
    for (int row = z0; row <= z1; row++) {
        for (int column = x0; column <= x1; column++) {
            // The list so far is in one buffer and the merge with the next cell goes into the
            // other, then they swap. Four cells write buffers 1, 0, 1, 0, so the result is in
            // buffer 0.
            int next = 1 - current;
            merge_lists(&g_statue_merge[current], &g_statue_grid.cells[row][column], &g_statue_merge[next]);
            current = next;
        }
    }
    return &g_statue_merge[current];
}
