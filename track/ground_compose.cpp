// ground_compose_block: the tiles of the square, the decals over them, the shading multiplied in, the
// levels built and the picture uploaded.
#include "track/ground_compose_internal.h"

#include "core/globals.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

enum { MAX_COMPOSE_SIDE = 256 };

// Pixel range [first, last] of a cell spanning p0 .. p1 along one axis; false when it holds no pixel.
bool cell_range(float p0, float p1, int T, int *first, int *last)
{
    float f = std::floor(p0 - 0.5f) + 1.0f;
    float l = std::floor(p1 - 0.5f);
    if (!(f < (float)T) || !(l >= 0.0f))
        return false;
    *first = f > 0.0f ? (int)f : 0;
    *last = l < (float)(T - 1) ? (int)l : T - 1;
    return *last >= *first;
}

// The pixel bounds of one column (or row) of cells: from p0 = c * T / size to p1 = (c + 1) * T / size.
struct CellSpan {
    float p0, p1;
    int first, last;
    bool any;
};

std::vector<CellSpan> cell_spans(int T, int size)
{
    std::vector<CellSpan> spans((size_t)size);
    for (int c = 0; c < size; c++) {
        CellSpan &s = spans[(size_t)c];
        s.p0 = (float)(c * T) / (float)size;
        s.p1 = (float)((c + 1) * T) / (float)size;
        s.any = cell_range(s.p0, s.p1, T, &s.first, &s.last);
    }
    return spans;
}

// The level of a tile picture used for cells of one width and height: at most one texel a pixel.
struct TileLevel {
    float width, height; // the cell's, in pixels; 0 before the first use
    const uint8_t *image;
    int w, h;
    float du, dv;
};

void choose_level(const Terrain *t, int tile, float width, float height, TileLevel *level)
{
    const uint8_t *image = t->tile_images[tile];
    int w = t->tile_image_width[tile], h = t->tile_image_height[tile];
    float du = (float)w * 0.875f / width, dv = (float)h * 0.875f / height;
    while (w > 1 && h > 1 && du > 1.0f && dv > 1.0f) {
        du *= 0.5f;
        dv *= 0.5f;
        image += (size_t)w * (size_t)h * 4;
        w /= 2;
        h /= 2;
    }
    *level = {width, height, image, w, h, du, dv};
}

// One tile cell: the inner 7/8 of the tile picture's level with at most one texel per pixel, copied
// by nearest texel. The level found is kept in cache for the next cell of the same tile and size.
void paint_cell(uint8_t *pixels, int T, const Terrain *t, int tile, const CellSpan &col, const CellSpan &row,
                TileLevel *cache)
{
    if (!ground_picture_ok(t->tile_images[tile], t->tile_image_width[tile], t->tile_image_height[tile]))
        return;
    float width = col.p1 - col.p0, height = row.p1 - row.p0;
    if (cache->width != width || cache->height != height)
        choose_level(t, tile, width, height, cache);
    const uint8_t *image = cache->image;
    const int w = cache->w, h = cache->h;
    const float du = cache->du, dv = cache->dv;
    float u = ((float)col.first + 0.5f - col.p0) * du + (float)w * 0.0625f;
    int64_t iu0 = ground_fixed(u), step = ground_fixed(du);
    for (int py = row.first; py <= row.last; py++) {
        float tv = ((float)py + 0.5f - row.p0) * dv + (float)h * 0.0625f;
        int ty = tv > 0.0f ? (tv < (float)(h - 1) ? (int)tv : h - 1) : 0;
        const uint8_t *texels = image + (size_t)ty * (size_t)w * 4;
        uint8_t *dst = pixels + ((size_t)py * (size_t)T + (size_t)col.first) * 3;
        int64_t iu = iu0;
        for (int px = col.first; px <= col.last; px++, dst += 3, iu += step) {
            int64_t tx = iu >> 16;
            const uint8_t *texel = texels + (size_t)(tx < w - 1 ? tx : w - 1) * 4;
            dst[0] = texel[0];
            dst[1] = texel[1];
            dst[2] = texel[2];
        }
    }
}

void paint_tiles(Terrain *t, uint8_t *pixels, int T, int x, int z, int size)
{
    const int side = terrain_tiles_side(t->detail_level);
    const std::vector<CellSpan> spans = cell_spans(T, size);
    std::vector<TileLevel> levels(TERRAIN_MAX_TILES, TileLevel{0.0f, 0.0f, nullptr, 0, 0, 0.0f, 0.0f});
    for (int cz = 0; cz < size; cz++) {
        const CellSpan &row = spans[(size_t)cz];
        if (!row.any)
            continue;
        const uint8_t *cells = t->tilemap + (size_t)x + (size_t)side * (size_t)(z + cz);
        for (int cx = 0; cx < size; cx++) {
            int tile = cells[cx];
            if (spans[(size_t)cx].any && t->tile_images[tile])
                paint_cell(pixels, T, t, tile, spans[(size_t)cx], row, &levels[(size_t)tile]);
        }
    }
    t->composited_count += size * size;
}

bool decal_usable(const Decal *d)
{
    if (!d || !ground_picture_ok(d->image, d->width, d->height))
        return false;
    if (!std::isfinite(d->x) || !std::isfinite(d->z) || !std::isfinite(d->sin_angle) ||
        !std::isfinite(d->cos_angle))
        return false;
    return std::isfinite(d->size) && std::isfinite(d->aspect) && d->size > 0.0f && d->aspect > 0.0f;
}

// The pixel frame of a square of size tiles at tile (x, z) rendered T pixels a side: every square of
// that scale (T / size pixels a tile) shares it, so its numbers depend on the scale alone.
struct SquareFrame {
    double per_foot; // pixels per world foot
    double x0, y0;   // the frame position of the square's first pixel
};

SquareFrame square_frame(const Terrain *t, int T, int x, int z, int size)
{
    SquareFrame f;
    f.per_foot = (double)T / (2.0 * (double)size * (double)t->spacing);
    f.x0 = (double)x * (double)T / (double)size;
    f.y0 = (double)z * (double)T / (double)size;
    return f;
}

// One decal over the square whose frame is f. The corners and the texture origin are placed in the
// frame in double precision and the corners then taken into the square's own pixels; the gradients
// follow from the scale alone, so squares that meet map the decal alike.
void paint_decal(uint8_t *pixels, int T, const Decal *d, const SquareFrame &f)
{
    const double a = d->aspect, s = d->size, sn = d->sin_angle, cs = d->cos_angle, k = f.per_foot;
    const double cx = (double)d->x * k, cy = (double)d->z * k;
    const double hux = a * s * k * cs * 0.5, huy = a * s * k * -sn * 0.5;
    const double hvx = s * k * sn * 0.5, hvy = s * k * cs * 0.5;
    auto corner = [&](double su, double sv) {
        return GroundVec2{(float)(cx + su * hux + sv * hvx - f.x0), (float)(cy + su * huy + sv * hvy - f.y0)};
    };
    GroundVec2 p0 = corner(-1, -1), p1 = corner(1, -1), p2 = corner(1, 1), p3 = corner(-1, 1);
    const GroundFrame frame = {cx - hux - hvx, cy - huy - hvy, f.x0, f.y0};
    int w = d->width, h = d->height;
    const float across = (float)(a * s * k), along = (float)(s * k);
    const float fcs = d->cos_angle, fsn = d->sin_angle;
    GroundVec2 gx = {(float)w * fcs / across, (float)h * fsn / along};
    GroundVec2 gy = {(float)w * (-fsn) / across, (float)h * fcs / along};
    if (!std::isfinite(gx.x) || !std::isfinite(gx.y) || !std::isfinite(gy.x) || !std::isfinite(gy.y))
        return;
    const uint8_t *image = d->image;
    if (w >= 2 && h >= 2) {
        for (;;) {
            if (gx.x * gx.x + gx.y * gx.y < 4.0f && gy.x * gy.x + gy.y * gy.y < 4.0f)
                break;
            gx.x *= 0.5f;
            gx.y *= 0.5f;
            gy.x *= 0.5f;
            gy.y *= 0.5f;
            image += (size_t)w * (size_t)h * 4;
            w /= 2;
            h /= 2;
            if (!(w > 1 && h > 1))
                break;
        }
    }
    GroundVec2 top, left, bottom, right;
    if (p0.y < p1.y) {
        if (p0.y < p3.y) {
            top = p0, left = p3, bottom = p2, right = p1;
        } else {
            top = p3, left = p2, bottom = p1, right = p0;
        }
    } else if (p2.y <= p1.y) {
        top = p2, left = p1, bottom = p0, right = p3;
    } else {
        top = p1, left = p0, bottom = p3, right = p2;
    }
    ground_raster_quad_in_frame(pixels, T, image, w, h, top, left, bottom, right, frame, gx, gy);
}

void paint_decals(Terrain *t, uint8_t *pixels, int T, int x, int z, int size)
{
    if (!t->decals.data)
        return;
    const float x0 = (float)(2 * x) * t->spacing, z0 = (float)(2 * z) * t->spacing;
    const float x1 = (float)(2 * (x + size)) * t->spacing, z1 = (float)(2 * (z + size)) * t->spacing;
    const GrowArray *list = decal_bins_query(t, x0, z0, x1, z1);
    if (!list)
        return;
    const int count = decal_bins_block_count(t, list);
    t->composited_count += count;
    const SquareFrame frame = square_frame(t, T, x, z, size);
    for (int n = 0; n < count; n++) {
        const Decal *d = (const Decal *)grow_array_at(&t->decals, *(const int *)grow_array_at(list, n));
        if (decal_usable(d))
            paint_decal(pixels, T, d, frame);
    }
}

// Each row multiplied by the shading at double scale, 16.16 height cells per pixel.
void multiply_shading(const Terrain *t, uint8_t *pixels, int T, int x, int z, int size)
{
    const int step = (size * 131072) / T;
    for (int py = 0; py < T; py++) {
        uint8_t *row = pixels + (size_t)py * (size_t)T * 3;
        int u = x * 131072, v = z * 131072 + py * step;
        if (g_mmx)
            mmx_shade_span(row, T, t->shading, t->size, u, v, step);
        else
            ground_shade_span(row, T, t->shading, t->size, u, v, step);
    }
}

} // namespace

int ground_compose_block(Terrain *t, unsigned texture, int x, int z, int size)
{
    if (!t || !t->tilemap || !t->shading)
        return 0;
    const int T = t->block_size;
    if (t->detail_level < TERRAIN_MIN_LEVEL || t->detail_level > TERRAIN_MAX_LEVEL)
        return 0;
    const int side = terrain_tiles_side(t->detail_level);
    if (T < 1 || T > MAX_COMPOSE_SIDE || size < 1 || x < 0 || z < 0 || size > side || x > side - size ||
        z > side - size || t->size != terrain_samples_side(t->detail_level))
        return 0;
    uint8_t *pixels = t->block_buffer;
    memset(pixels, 0, (size_t)T * (size_t)T * 3);
    paint_tiles(t, pixels, T, x, z, size);
    paint_decals(t, pixels, T, x, z, size);
    multiply_shading(t, pixels, T, x, z, size);
    int levels = ground_build_block_levels(pixels, T, g_run_options.ground_mipmaps);
    ground_upload_block(texture, pixels, T, levels);
    return 1;
}
