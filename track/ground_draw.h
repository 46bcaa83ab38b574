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
// incomplete keeps its mark and is tried again at the next update. In modes 2 and 3 each render waits
// on the driver for its copy or its smaller levels, so the renders are spread over the updates: each
// update spends about GROUND_FRAME_BUDGET_US on them (track/ground_draw_internal.h), and at least one
// render while a block marked -1 has no picture yet, so that no ground stays black; a build goes on at
// the next update where it stopped, and its square shows the new picture once its last render is made
// (the same picture as a build made whole); the order of the builds is the same in every mode.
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

// The per-view update: work-around flag, ring moves, blocks marked -1, one ring cell or one oldest mark.
void ground_update_textures(Terrain *terrain);
// Draws the terrain for view_position and view_params; advances generation.
void terrain_draw(Terrain *terrain);
