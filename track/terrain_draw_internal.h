// Inside the terrain drawing: quadtree bit access shared by the selection, the node drawing, the fans
// and the crack check.
#pragma once
#include <cstddef>

#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"

inline size_t terrain_node_index(int level, int p, int q)
{
    return terrain_lod_level_start(level) + (size_t)q * ((size_t)1 << level) + (size_t)p;
}

inline void terrain_set_refined(Terrain *t, int level, int p, int q)
{
    size_t i = terrain_node_index(level, p, q);
    t->quadtree_bits[i >> 3] = (uint8_t)(t->quadtree_bits[i >> 3] | (1u << (i & 7)));
}

// The first ground ring level in use (the ground-texture-detail run option, at least 0).
int terrain_first_ring_level();
// Points the GL vertex arrays at the fan buffers of terrain_emit_fan_arrays.
void terrain_fans_arrays_begin();
