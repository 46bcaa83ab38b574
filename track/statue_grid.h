// The statue grid: the statues with a collision shape sorted into 8 x 8 cells over the middle three
// quarters of the terrain (everything nearer the edges falls into the border cells), so that a rider
// is collided only with the statues near it; and the two merge buffers that gather the lists of the
// cells a rider touches into one ascending list without repeats.
//
// Main thread only.
#pragma once
#include "core/core.h"

enum { STATUE_GRID_SIDE = 8 };

struct StatueGrid {
    GrowArray cells[STATUE_GRID_SIDE][STATUE_GRID_SIDE]; // [row by z][column by x], ascending int32_t
};
extern StatueGrid g_statue_grid;
extern GrowArray g_statue_merge[2]; // of int32_t; contents live during one gather

// Appends statue i to every cell its bounding circle covers; statues without a shape are left out.
// The lists stay ascending when statues are inserted in index order after a clear.
void statue_grid_insert(int i);
// Empties every cell (keeping its storage) and inserts every statue in index order.
void statue_grid_rebuild();
// The ascending, repeat-free statue indices of the cells within 6 ft of (x, z): the one cell's own
// list when the square lies in one cell, else the merge buffer written last. Valid until the next call
// or grid change. An empty list with a message before track_startup.
const GrowArray *statue_grid_gather(float x, float z);
