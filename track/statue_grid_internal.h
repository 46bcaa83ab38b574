// Inside the statue grid: the cells' set-up and freeing (the track loader), the two merge buffers
// (track_startup and track_shutdown), and the cell of a coordinate.
//
// Main thread only.
#pragma once
#include "track/statue_grid.h"

// The track loader: the 64 empty cells (capacity 16) before the track's files are read; freed with
// the track (the cells are then empty records).
void statue_grid_init();
void statue_grid_free();

// The two merge buffers, made by track_startup and freed by track_shutdown.
void statue_merge_buffers_init();
void statue_merge_buffers_free();

// The column (or row) of a coordinate on a terrain of world size w: floor(((v / w) - 0.125) x 4/3 x 8)
// clamped to 0..7, the product before "x 8" rounded to float. Any v (NaN, huge) and w give a cell.
int statue_grid_cell(float v, float world_size);
