// Out-of-date marks over changed ground: the finest ground blocks and ground ring cells that the
// compositor rebuilds oldest mark first, and the atlas textures that the atlas upload sends again.
#include "core/globals.h"
#include "track/terrain_lod.h"
#include "track/terrain_internal.h"

namespace {

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Writes a mark where there is none, keeping an older one. Generation 0 would read as "up to date".
void stamp(int *mark, int generation)
{
    if (*mark == 0)
        *mark = generation != 0 ? generation : 1;
}

void mark_blocks(Terrain *t, int x0, int z0, int x1, int z1)
{
    if (!t->block_stamps)
        return;
    // A block is 128 height cells a side, hence the shift by 7: cells 100..300 touch blocks 0..2.
    // Negative cells are set to 0 before the shift and the result is clamped, so a rectangle
    // hanging off the grid still marks the nearest edge block.
    int side = terrain_blocks_side(t->detail_level);
    int c0 = clamp_int(x0 < 0 ? 0 : x0 >> 7, 0, side - 1), c1 = clamp_int(x1 < 0 ? 0 : x1 >> 7, 0, side - 1);
    int r0 = clamp_int(z0 < 0 ? 0 : z0 >> 7, 0, side - 1), r1 = clamp_int(z1 < 0 ? 0 : z1 >> 7, 0, side - 1);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            stamp(&t->block_stamps[(size_t)r * (size_t)side + (size_t)c], t->generation);
}

void mark_rings(Terrain *t, int x0, int z0, int x1, int z1)
{
    int first = g_run_options.ground_texture_detail;
    if (first < 0)
        first = 0;
    const int n = t->detail_level;
    for (int level = first; level < RING_LEVELS; level++) {
        int bx = terrain_ring_base(t->ring_centre_x, level, n);
        int bz = terrain_ring_base(t->ring_centre_z, level, n);
        // A cell of a ring level spans 2^(level + 1) height cells, so at level 2 the shift is 3
        // and ring cell 5 covers 40..48.
        int shift = level + 1;
        for (int a = 0; a < RING_SIDE; a++) {
            int sz = (bz + a) << shift, ez = (bz + a + 1) << shift;
            // The comparisons are strict, so a ring cell that only meets the rectangle at its
            // border line is marked too: 40..48 is stamped for a change starting at 48.
            if (sz > z1 || ez < z0)
                continue;
            for (int b = 0; b < RING_SIDE; b++) {
                int sx = (bx + b) << shift, ex = (bx + b + 1) << shift;
                if (sx > x1 || ex < x0)
                    continue;
                stamp(&t->ring_stamps[level][a][b], t->generation);
            }
        }
    }
}

void mark_atlas(Terrain *t, int x0, int z0, int x1, int z1)
{
    if (!t->atlas_dirty)
        return;
    int v = t->atlas_count;
    int c0 = clamp_int(x0 / TERRAIN_ATLAS_CELLS, 0, v - 1), c1 = clamp_int(x1 / TERRAIN_ATLAS_CELLS, 0, v - 1);
    int r0 = clamp_int(z0 / TERRAIN_ATLAS_CELLS, 0, v - 1), r1 = clamp_int(z1 / TERRAIN_ATLAS_CELLS, 0, v - 1);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            // One bit per texture, row by row: entry 10 is bit 2 of byte 1.
            int e = r * v + c;
            t->atlas_dirty[e >> 3] = (uint8_t)(t->atlas_dirty[e >> 3] | (1u << (e & 7)));
        }
}

} // namespace

void terrain_mark_ground(Terrain *t, int x0, int z0, int x1, int z1)
{
    // Must come before the clamping and rounding in mark_blocks, where a reversed range such as
    // 5..3 would collapse to block 0 and be stamped.
    if (x0 > x1 || z0 > z1)
        return;
    mark_blocks(t, x0, z0, x1, z1);
    mark_rings(t, x0, z0, x1, z1);
}

void terrain_mark_dirty(Terrain *t, int x0, int z0, int x1, int z1)
{
    if (x0 > x1 || z0 > z1)
        return;
    if (t->render_mode == 1)
        terrain_mark_ground(t, x0, z0, x1, z1);
    else if (t->render_mode == 2 || t->render_mode == 3)
        mark_atlas(t, x0, z0, x1, z1);
}

int terrain_atlas_marked(const Terrain *t, int e)
{
    // With no mark array, or an entry outside the V x V textures, the answer is "not marked" and
    // no memory is read.
    if (!t->atlas_dirty || e < 0 || e >= t->atlas_count * t->atlas_count)
        return 0;
    return (t->atlas_dirty[e >> 3] >> (e & 7)) & 1;
}
