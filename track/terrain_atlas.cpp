// The low-detail atlas upload: marked atlas textures are staged from the shading (or the normal map)
// with their borders and sent to GL, a few per call, scanning cyclically.
#include "track/terrain_lod.h"

#include "track/ground_draw_internal.h"
#include "track/terrain_lod_internal.h"

namespace {

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The smallest power of two >= need, at most the largest atlas side.
int atlas_side(int need)
{
    int side = 1;
    while (side < need && side < TERRAIN_ATLAS_MAX_SIDE)
        side <<= 1;
    return side;
}

} // namespace

// Each side covers the cells from this texture's start to the far edge of the grid plus a border
// at both ends, rounded up by atlas_side, so textures near the far edge can come out smaller than
// the ones before them.
void terrain_atlas_texture_size(const Terrain *t, int column, int row, int *width, int *height)
{
    int cells = 2 << t->detail_level;
    *width = atlas_side(cells - TERRAIN_ATLAS_CELLS * column + 2 * TERRAIN_ATLAS_BORDER);
    *height = atlas_side(cells - TERRAIN_ATLAS_CELLS * row + 2 * TERRAIN_ATLAS_BORDER);
}

// Packs RGB rows without padding into block_buffer. That buffer is shared scratch, so the caller
// must send it on before staging the next texture. With no source map or a size out of range it
// returns and the buffer keeps its old bytes.
void terrain_stage_atlas(Terrain *t, int column, int row, int width, int height)
{
    const uint8_t *source = t->has_normal_map && t->normal_map ? t->normal_map : t->shading;
    if (!source || width <= 0 || height <= 0 || width > TERRAIN_ATLAS_MAX_SIDE || height > TERRAIN_ATLAS_MAX_SIDE)
        return;
    const int top = 2 << t->detail_level;
    const int m = TERRAIN_ATLAS_CELLS * column - TERRAIN_ATLAS_BORDER;
    const int v = TERRAIN_ATLAS_CELLS * row - TERRAIN_ATLAS_BORDER;
    uint8_t *out = t->block_buffer;
    for (int tz = 0; tz < height; tz++) {
        // The first row and column start a border's width before sample 0, and a size rounded up
        // can run past the last sample. Clamping to 0..top, where top is S - 1, repeats the edge
        // samples there.
        size_t line = (size_t)clamp_int(v + tz, 0, top) * (size_t)t->size;
        for (int tx = 0; tx < width; tx++) {
            const uint8_t *texel = source + 3 * (line + (size_t)clamp_int(m + tx, 0, top));
            out[0] = texel[0];
            out[1] = texel[1];
            out[2] = texel[2];
            out += 3;
        }
    }
}

// Handles at most count marked textures, or every marked one when count is 0 or less. The cursor
// is kept between calls, so small counts still work through all the marks in turn.
void terrain_upload_shading(Terrain *t, int count)
{
    if (t->render_mode == 1 || !t->atlas_dirty)
        return;
    const int v = t->atlas_count;
    const int total = v * v;
    if (total <= 0)
        return;
    if (count <= 0)
        count = total;
    if (t->atlas_refresh_cursor < 0 || t->atlas_refresh_cursor >= total)
        t->atlas_refresh_cursor = 0;
    int uploads = 0;
    for (int looked = 0; looked < total && uploads < count; looked++) {
        int e = t->atlas_refresh_cursor;
        t->atlas_refresh_cursor = e + 1 < total ? e + 1 : 0;
        if (!terrain_atlas_marked(t, e))
            continue;
        // Entry 10 is bit 2 of byte 1. The mark is cleared before the texture test, so an entry
        // without a GL texture also loses its mark and uses up one of count.
        t->atlas_dirty[e >> 3] = (uint8_t)(t->atlas_dirty[e >> 3] & ~(1u << (e & 7)));
        int column = e % v, row = e / v;
        int m = TERRAIN_ATLAS_CELLS * column, n = TERRAIN_ATLAS_CELLS * row;
        terrain_mark_ground(t, m, n, m + TERRAIN_ATLAS_CELLS, n + TERRAIN_ATLAS_CELLS);
        uploads++;
        if (!t->atlas_textures || !t->atlas_textures[e])
            continue; // no GL texture to send it to
        int width, height;
        terrain_atlas_texture_size(t, column, row, &width, &height);
        terrain_stage_atlas(t, column, row, width, height);
        g_ground_gl.replace_rgb(t->atlas_textures[e], width, height, t->block_buffer);
    }
}
