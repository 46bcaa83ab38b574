// What the terrain derives from its heights, kept up to date as the ground changes:
// - the level-of-detail error of every quadtree node, computed by a pass that is spread over many
//   frames under a work budget, resumes exactly where it stopped and swaps its result in whole;
// - the shading and normal map, lit by the track's sun (track/lighting.h);
// - the out-of-date marks of the ground textures (software mode) and of the low-detail atlas (GL
//   modes), and the upload of marked atlas textures;
// - the ground deformation of the wheels' dirt displacement.
//
// Quadtree nodes: level i (0..N) has 2^i x 2^i nodes and begins at entry (4^i - 1)/3 of lod_error;
// node (column p, row q) is entry (4^i - 1)/3 + q*2^i + p and covers height cells 2^(N+1-i) * p ..
// 2^(N+1-i) * (p + 1) in x (and likewise q in z). An error is a squared distance in world units.
//
// Work units of the pass: starting to measure a triangle costs 10, a finished row r of a triangle with
// legs w cells long costs w - r - 1 (its last row gives one unit back). Each call gets its budget
// afresh and stops after the first row at which the running count falls below zero; a row is never
// split, so every call measures at least one row.
//
// The atlas upload staged here goes to GL (gfx/ground_gl.h, through the ground drawing's test seam)
// for every atlas texture that exists; without a GL context (tests, tools) the atlas textures are 0
// and the upload only clears the atlas marks and stamps the ground textures over them.
//
// Threads: main thread only; the terrain record is not locked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "track/terrain.h"

enum {
    TERRAIN_LOD_STEP_BUDGET = 8000,       // work units per frame-loop pass
    TERRAIN_LOD_NO_BUDGET = 2147483647,   // a budget that always finishes the pass
    TERRAIN_LOD_TRIANGLE_UNITS = 10,      // cost of starting a triangle
    TERRAIN_ATLAS_CELLS = 384,            // height cells a side of one atlas texture
    TERRAIN_ATLAS_BORDER = 64,            // border texels on every side
    TERRAIN_ATLAS_MAX_SIDE = 512,
};

// The error-to-distance tolerance used when none (or a bad one) is given.
constexpr float k_terrain_default_lod_tolerance = 0.02f;

// --- Level of detail (terrain_lod.cpp) ---

// Sets lod_tolerance. A tolerance that is not finite and above 0 is refused with a message and the
// default (0.02) is set instead; 1 when the value given was taken.
int terrain_set_lod_tolerance(Terrain *terrain, float tolerance);
// Raises lod_restart by one after a change of the heights (it stays positive, wrapping to 1).
void terrain_lod_raise_restart(Terrain *terrain);
// Advances the pass by about budget work units. 1 when lod_error reflects the current lod_restart
// (nothing to do, or the pass finished in this call and no change came while it ran), 0 when the
// budget ran out first or the pass that finished started before the latest change (the next call
// starts another). A pass that starts with a bad lod_tolerance (0, negative, not finite) sets the
// default first, with a message.
int terrain_update_lod(Terrain *terrain, int budget);
// One frame's share: terrain_update_lod with TERRAIN_LOD_STEP_BUDGET, then one atlas upload.
void terrain_step_lod(Terrain *terrain);
// Everything at once: terrain_update_lod with TERRAIN_LOD_NO_BUDGET (twice when a change left the
// running pass behind), one atlas upload, and the ground rings placed nowhere so that the next ground
// texture update rebuilds every ring cell.
void terrain_finish_lod(Terrain *terrain);

// --- Lighting (terrain_light.cpp) ---

// Recomputes shading (and normal_map when has_normal_map is set) over the inclusive rectangle of
// height samples, clamped to the grid, from g_track_lighting; then terrain_mark_dirty over it.
void terrain_relight_cells(Terrain *terrain, int x0, int z0, int x1, int z1);
// Adds amount to the heights within radius world units of (x, z) with a smooth fall-off (inside the
// grid and while ground_locked is clear), relights the square around it and raises lod_restart (also
// while locked). Nothing happens for an amount of 0. Refused (0 returned, nothing done) when x, z,
// radius or amount is not finite or the radius is negative; otherwise 1. The loops are clipped to the
// grid, so any radius is safe.
int terrain_relight_area(Terrain *terrain, float x, float z, float radius, float amount);

// --- Out-of-date marks (terrain_marks.cpp) ---

// Marks what lies over the inclusive rectangle of height cells: in software mode (render_mode 1) the
// finest blocks and the ground ring cells of levels L..5 (L the ground-texture-detail run option); in
// the GL modes (2, 3) the atlas textures. A stamp is written only where it is 0 (an older mark keeps
// its place); it takes the terrain's generation, or 1 while the generation is still 0, so that a mark
// is never taken for "up to date". An empty rectangle marks nothing.
void terrain_mark_dirty(Terrain *terrain, int x0, int z0, int x1, int z1);
