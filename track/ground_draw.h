// Drawing the ground: the composited ground textures and the quadtree terrain.
//
// Ground textures. A fixed grid of finest blocks (64 x 64 tiles each) covers the terrain and, around
// the camera, six ring levels of 4 x 4 sharper textures (level t cells are 2^t x 2^t tiles).
// ground_update_textures, called once per drawn view before terrain_draw, moves the rings with the
// camera (textures are permuted, not rebuilt), builds every block marked -1 at once and then at most
// one item per call: the first unbuilt ring slot, coarsest level first, else the oldest mark. A build
// is one colour render and, with a normal map, a normal and a specular render of the same square, in
// render mode 1 by the software compositor (ground_compose_block), in mode 2 drawn into the frame
// buffer and copied, in mode 3 drawn into the framebuffer object. A build whose framebuffer object is
// incomplete keeps its mark and is tried again at the next update.
//
// Terrain. terrain_draw draws the height field as a restricted quadtree of triangle fans: nodes are
// refined from the level-of-detail errors (track/terrain_lod.h) and a forced neighbourhood around the
// camera, culled against the view direction and drawn as whole or partial fans around their centres,
// sharing edge vertices with their neighbours so that the surface has no cracks. Each fan is textured
// with the finest built ground texture that covers it.
//
// Both change GL state (viewport, projection, blending, texture environment, the bound framebuffer)
// that the caller sets again for its own drawing. Every GL call is a gfx/ground_gl.h call (through the
// test seam of track/ground_draw_internal.h), and does nothing while no GL context is in use.
//
// Threads: main thread only, with the GL context current.
#pragma once
#include <cstdint>

#include "track/terrain.h"

// The camera's height cell along one axis: floor(coordinate / spacing), clamped in float to
// -2^19 .. 2^19 before the conversion to int (a camera far away or not a number gives a clamped cell,
// never undefined arithmetic).
int terrain_camera_cell(float coordinate, float spacing);

// --- Ground textures (ground_textures*.cpp, ground_rings.cpp) ---

enum {
    GROUND_PASS_COLOUR = 0,
    GROUND_PASS_NORMAL = 1,
    GROUND_PASS_SPECULAR = 2,
};

// The per-view update: work-around flag, ring moves, blocks marked -1, one ring cell or one oldest mark.
void ground_update_textures(Terrain *terrain);
// Prepares GL to draw one block_size square ground texture (modes 2 and 3). 0 when the framebuffer
// object is incomplete: "Framebuffer error %x" printed with the status, framebuffer 0 bound.
int ground_begin_block_render(Terrain *terrain, unsigned texture);
// The three GL passes over the square of size x size tiles whose first tile is (x, z).
void ground_draw_block_colour(Terrain *terrain, int x, int z, int size);
void ground_draw_block_normals(Terrain *terrain, int x, int z, int size);
void ground_draw_block_specular(Terrain *terrain, int x, int z, int size);
// The decals over that square with the pass's texture (GROUND_PASS_*), batched per texture.
void ground_draw_block_decals(Terrain *terrain, int x, int z, int size, int pass);
// Binds the atlas texture that covers the square of size height cells at cell (x, z) and loads the
// active unit's texture matrix so that -1..1 maps onto the texel centres of its first and last sample.
void ground_set_atlas_matrix(Terrain *terrain, int x, int z, int size);
// Builds the colour (and with a normal map the normal and specular) texture of one square in the
// terrain's render mode. 1 when every render reached its texture.
int ground_build_square(Terrain *terrain, const unsigned textures[3], int x, int z, int size);

// Ring moves: permutes the ring textures of every level for the ring centre moving from (old_x,
// old_z) (TERRAIN_RING_NOWHERE: placed nowhere) to the terrain's ring centre; built flags and stamps
// follow the cells that stay in the ring and are 0 for the cells that entered.
void ground_move_rings(Terrain *terrain, int old_x, int old_z);
// The item of the oldest positive mark: ring slots of levels first..5 (levels, rows, columns), then the
// finest blocks (rows, columns); a later one wins only with a strictly smaller stamp. Returns 0 when
// nothing is marked, 1 for a ring slot (level, row, column in out[0..2]), 2 for a block (index in out[0]).
int ground_oldest_mark(const Terrain *terrain, int first_level, int out[3]);
// --- Terrain (terrain_draw*.cpp, terrain_fans.cpp) ---

// Draws the terrain for view_position and view_params; advances generation.
void terrain_draw(Terrain *terrain);
// The refinement of one frame without drawing: ring centre, view octant, quadtree_bits from the
// fixed coarse levels, the forced neighbourhood and terrain_select_lod.
void terrain_prepare_draw(Terrain *terrain);
void terrain_select_lod(Terrain *terrain, int level, int p, int q);
void terrain_draw_node(Terrain *terrain, int level, int p, int q);
void terrain_bind_block_textures(Terrain *terrain, int level, int p, int q, int texture_level);
// The ground texture level of a node: the first built ring level from max(N - level, L) to 5 whose ring
// holds the node's first tile, else 6 (the finest block).
int terrain_texture_level(const Terrain *terrain, int level, int p, int q);
void terrain_emit_fan_immediate(Terrain *terrain, int level, int p, int q, int first, int count, int texture_level);
void terrain_emit_fan_arrays(Terrain *terrain, int level, int p, int q, int first, int count, int texture_level);
// 1 when node (p, q) of level is refined (its quadtree bit is set); 0 outside the level.
int terrain_node_refined(const Terrain *terrain, int level, int p, int q);
// Debugging walk from (level, p, q): logs "Found a crack!\n" (once per run) at an unrefined node below
// level N that a refined node of the next level touches across an edge. Returns the number of such
// nodes found in this walk.
int terrain_check_cracks(Terrain *terrain, int level, int p, int q);
