// The terrain record: its sizes from the detail level, its arrays, and its state before a load.
#include "track/terrain.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

Terrain g_terrain_record;
Terrain *g_terrain = nullptr;

int terrain_dimensions_ok(int level, float spacing)
{
    if (level < TERRAIN_MIN_LEVEL || level > TERRAIN_MAX_LEVEL)
        return 0;
    if (!std::isfinite(spacing) || !(spacing > 0.0f))
        return 0;
    // Squared lengths on the ground (normals, level-of-detail distances) must not vanish: the spacing
    // squared a normal float. The world must fit the precision of the positions on it.
    float world = spacing * (float)(terrain_samples_side(level) - 1);
    return world <= TERRAIN_MAX_WORLD_SIZE && spacing * spacing >= FLT_MIN && std::isfinite(1.0f / spacing) ? 1 : 0;
}

int terrain_set_dimensions(Terrain *t, int level, float spacing)
{
    if (!terrain_dimensions_ok(level, spacing)) {
        print_messagef("Bad terrain dimensions (level %d, spacing %g)", level, (double)spacing);
        return 0;
    }
    t->detail_level = level;
    t->size = terrain_samples_side(level);
    t->spacing = spacing;
    t->world_size = spacing * (float)(2 * (1 << level));
    t->double_spacing = 2.0f * spacing;
    t->atlas_count = terrain_atlas_side(level);
    return 1;
}

namespace {

// The arrays of terrain_allocate_grids, by detail level.
struct Grids {
    float *heights, *lod_error, *lod_error_next;
    uint8_t *shading, *shadows, *tilemap, *quadtree_bits, *atlas_dirty;
    int *block_stamps;
};

// The grids of the terrain freed last, kept with their level for the next terrain of the same level:
// a track change frees the track and loads the next, and fresh memory of tens of megabytes costs
// more to fault in than to clear.
Grids s_kept;
int s_kept_level = -1;

void free_grids(Grids *g)
{
    free(g->heights);
    free(g->lod_error);
    free(g->lod_error_next);
    free(g->shading);
    free(g->shadows);
    free(g->tilemap);
    free(g->quadtree_bits);
    free(g->atlas_dirty);
    free(g->block_stamps);
    *g = Grids{};
}

Grids take_grids(Terrain *t)
{
    Grids g = {t->heights, t->lod_error, t->lod_error_next, t->shading, t->shadows,
               t->tilemap, t->quadtree_bits, t->atlas_dirty, t->block_stamps};
    t->heights = t->lod_error = t->lod_error_next = nullptr;
    t->shading = t->shadows = t->tilemap = t->quadtree_bits = t->atlas_dirty = nullptr;
    t->block_stamps = nullptr;
    return g;
}

void *reuse_zeroed(void *kept, size_t bytes)
{
    void *p = kept ? kept : alloc_or_exit(bytes);
    memset(p, 0, bytes);
    return p;
}

} // namespace

void terrain_free_grids(Terrain *t)
{
    free(t->normal_map);
    t->normal_map = nullptr;
    int n = t->grids_level;
    t->grids_level = -1;
    Grids g = take_grids(t);
    if (!g.heights || n < TERRAIN_MIN_LEVEL || n > TERRAIN_MAX_LEVEL) {
        free_grids(&g);
        return;
    }
    // A whole set of one level is kept; the one kept before goes.
    free_grids(&s_kept);
    s_kept = g;
    s_kept_level = n;
}

void terrain_drop_kept_grids()
{
    free_grids(&s_kept);
    s_kept_level = -1;
}

void terrain_allocate_grids(Terrain *t)
{
    terrain_free_grids(t);
    int n = t->detail_level;
    Grids kept = {};
    if (s_kept_level == n) {
        kept = s_kept;
        s_kept = Grids{};
    } else {
        terrain_drop_kept_grids();
    }
    s_kept_level = -1;
    size_t samples = terrain_sample_count(n);
    size_t nodes = terrain_quadtree_nodes(n);
    size_t blocks = (size_t)terrain_blocks_side(n) * (size_t)terrain_blocks_side(n);
    size_t atlas = (size_t)terrain_atlas_side(n) * (size_t)terrain_atlas_side(n);
    t->heights = (float *)reuse_zeroed(kept.heights, samples * sizeof(float));
    t->shading = (uint8_t *)reuse_zeroed(kept.shading, samples * 3);
    t->shadows = (uint8_t *)reuse_zeroed(kept.shadows, samples);
    t->tilemap = (uint8_t *)reuse_zeroed(kept.tilemap, terrain_tilemap_bytes(n));
    t->quadtree_bits = (uint8_t *)reuse_zeroed(kept.quadtree_bits, terrain_quadtree_bit_bytes(n));
    t->lod_error = (float *)reuse_zeroed(kept.lod_error, nodes * sizeof(float));
    t->lod_error_next = (float *)reuse_zeroed(kept.lod_error_next, nodes * sizeof(float));
    t->atlas_dirty = (uint8_t *)reuse_zeroed(kept.atlas_dirty, (atlas + 7) / 8);
    t->block_stamps = kept.block_stamps ? kept.block_stamps : (int *)alloc_or_exit(blocks * sizeof(int));
    for (size_t i = 0; i < blocks; i++)
        t->block_stamps[i] = -1;
    t->grids_level = n;
}

void terrain_reset(Terrain *t)
{
    t->heights = t->lod_error = t->lod_error_next = nullptr;
    t->atlas_textures = nullptr;
    t->shading = t->normal_map = t->shadows = t->tilemap = t->quadtree_bits = t->atlas_dirty = nullptr;
    t->block_stamps = nullptr;
    t->grids_level = -1;
    t->decals.data = nullptr;
    t->decals.count = t->decals.capacity = 0;
    t->decal_limit_told = 0;
    t->block_textures = t->block_normal_textures = t->block_specular_textures = nullptr;
    memset(t->tile_textures, 0, sizeof t->tile_textures);
    memset(t->tile_images, 0, sizeof t->tile_images);
    t->ring_centre_x = t->ring_centre_z = TERRAIN_RING_NOWHERE;
    t->generation = 0;
    t->ground_modified = 0;
    t->ground_locked = 0;
    t->render_mode = 0;
    t->framebuffer = 0;
    t->has_normal_map = 0;
    t->block_size = 128;
    t->ground_build = GroundBuild{};
    t->ground_credit_us = 0;
}

int terrain_ring_base(int centre, int t, int level)
{
    int64_t v = (int64_t)centre - ((int64_t)1 << t);
    // Shift towards minus infinity, whatever the sign.
    int64_t shifted = v >= 0 ? v >> (t + 1) : -((-v - 1) >> (t + 1)) - 1;
    int64_t base = shifted - 1;
    int64_t top = ((int64_t)1 << (level - t)) - 4;
    if (base > top)
        base = top;
    if (base < 0)
        base = 0;
    return (int)base;
}
