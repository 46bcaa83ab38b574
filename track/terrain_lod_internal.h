// Inside the level-of-detail and lighting work: the pieces of terrain_step_lod and terrain_relight_cells
// that only the track folder, its tests and benchmarks call (the error pass's start, the shading
// bytes of one sample, the ground marks of the atlas and its staging and upload).
//
// Threads: main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "track/terrain_lod.h"

// First entry of quadtree level i in lod_error: (4^i - 1)/3.
inline size_t terrain_lod_level_start(int level) { return (((size_t)1 << (2 * level)) - 1) / 3; }
// The state after a load, before the first pass: lod_restart 1, lod_generation 0, resume point level N
// node (0, 0) at the start of its first triangle. Call after the LOD buffers are allocated.
void terrain_lod_init(Terrain *terrain);
// The shading bytes (RGB) of one sample from its unit normal and shadow byte (0 lit .. 255 full).
void terrain_shade_sample(const float normal[3], int shadow, uint8_t rgb[3]);
// The normal-map bytes of one sample: x and z of the normal as value*127 + 128, green 255 - shadow.
void terrain_normal_map_sample(const float normal[3], int shadow, uint8_t rgb[3]);
// The software-mode half of terrain_mark_dirty (blocks and ring cells), used by the atlas upload in
// every mode.
void terrain_mark_ground(Terrain *terrain, int x0, int z0, int x1, int z1);
// 1 when atlas texture e (row * V + column) is marked.
int terrain_atlas_marked(const Terrain *terrain, int e);
// Texels a side of atlas texture (column, row): the smallest power of two holding the cells left from
// its first cell plus both borders, at most 512.
void terrain_atlas_texture_size(const Terrain *terrain, int column, int row, int *width, int *height);
// Stages atlas texture (column, row) in block_buffer: its cells with a 64-texel border, read from
// normal_map when has_normal_map is set, else from shading (clamped to the grid).
void terrain_stage_atlas(Terrain *terrain, int column, int row, int width, int height);
// Uploads up to count marked atlas textures (every marked one when count is 0 or less), scanning on
// from atlas_refresh_cursor; each upload clears its mark and stamps the ground textures over it.
// Nothing in software mode.
void terrain_upload_shading(Terrain *terrain, int count);
