// The software ground compositor of render mode 1: ground_compose_block paints the tiles of a square
// of the tilemap into an RGB picture of block_size x block_size pixels in the terrain's block_buffer,
// blends the decals over it with an affine textured-quad rasteriser, multiplies in the shading at
// double scale (a shading byte of 128 is 1.0), builds the picture's mipmap levels behind it and
// uploads them into a ground texture.
//
// Pixel work is integer fixed point: texture and shading positions are 16.16 numbers, converted from
// floats by truncation (saturating, so no position is undefined). A pixel belongs to a span when its
// centre lies below the top edge or on the bottom edge and right of the left edge or on the right edge:
// quads and tile cells that share an edge cover every pixel once.
//
// The inner loops (spans) come twice, with the same results bit for bit: a portable form and a fast
// form on the SSE2 unit, chosen by g_mmx. Every span clamps its reads to the picture it samples.
//
// Pictures are RGBA mip chains (gfx/image.h): level 0 of w x h texels followed by every smaller level.
// The shading is S x S RGB samples, rows along x.
//
// Only the track folder (the ground texture update in render mode 1), its tests and benchmarks call it.
//
// Threads: main thread only. The upload needs the GL context current; without one (tests, tools) the
// picture and its levels are still built and nothing is sent to GL.
#pragma once
#include <cstdint>

#include "gfx/image.h"
#include "track/terrain.h"

// 1 when the fast span routines are used, 0 for the portable ones. Set by track_startup through
// cpu_detect_mmx and cleared again by TRACK_STARTUP_NO_MMX ("--nommx").
extern int g_mmx;
// Sets g_mmx to 1 when the processor reports MMX; it never clears it.
void cpu_detect_mmx();

// A position in pixels (x along a row, y down the rows) or a texture step in texels (u, v).
struct GroundVec2 {
    float x, y;
};

// Builds the picture of the square of size x size tiles whose first tile is (x, z) and uploads it with
// its levels into texture (nothing is uploaded for texture 0 or without a GL context). Adds the tile
// cells and listed decals to composited_count. Refused (0, nothing touched) when block_size is not
// 1..256, the tilemap or shading is missing, or the square does not lie inside the tilemap; else 1.
int ground_compose_block(Terrain *terrain, unsigned texture, int x, int z, int size);

// Blends a texture-mapped convex quadrilateral into the T x T RGB picture. top, left, bottom and right
// are its corners such that top -> left -> bottom is its left boundary and top -> right -> bottom its
// right one; origin is the corner at texture coordinate (0, 0); gx and gy are the texture steps (u, v)
// per pixel along a row and down a column. Bilinear sampling when either step is shorter than a texel,
// else nearest. Corners outside the picture are clipped; non-finite corners draw nothing.
void ground_raster_quad(uint8_t *pixels, int T, const uint8_t *image, int w, int h, GroundVec2 top,
                        GroundVec2 left, GroundVec2 bottom, GroundVec2 right, GroundVec2 origin, GroundVec2 gx,
                        GroundVec2 gy);

// The texture mapping of a quad in a pixel frame that every square of one scale shares (the pixels of
// the ground at T / square size pixels per tile, counted from the terrain's corner): the texture
// origin in that frame, and the frame position of the picture's first pixel.
struct GroundFrame {
    double origin_x, origin_y;
    double x0, y0;
};
// Columns of the frame between the lattice columns at which the rows' texture positions are taken.
#define GROUND_LATTICE_COLUMNS 256.0
// ground_raster_quad with the texture mapping in the shared frame (top, left, bottom and right stay in
// the picture's own pixels): each row's texture position is computed in double precision at the lattice
// column at or left of its first pixel and stepped from there, so a pixel of the frame gets the same
// texture position, bit for bit, in every square that holds it, and squares that meet show no seam.
// ground_raster_quad is this with the frame at the picture (origin as given, first pixel 0, 0).
void ground_raster_quad_in_frame(uint8_t *pixels, int T, const uint8_t *image, int w, int h, GroundVec2 top,
                                 GroundVec2 left, GroundVec2 bottom, GroundVec2 right, const GroundFrame &frame,
                                 GroundVec2 gx, GroundVec2 gy);

// The level count of a T x T picture's chain (1 for T = 1).
int ground_block_level_count(int T);
// Builds the levels of the T x T RGB picture behind it (each texel the sum of its 2 x 2 source texels
// shifted right by 2) when mipmaps is set. Returns the number of levels now present: 1 without mipmaps.
int ground_build_block_levels(uint8_t *picture, int T, int mipmaps);
// Sends levels 0 .. levels - 1 of the T x T RGB chain into texture and leaves texture 0 bound.
// 1 when sent; 0 (nothing done) for texture 0 or without a GL context.
int ground_upload_block(unsigned texture, const uint8_t *picture, int T, int levels);

// --- Spans: one row each, count pixels from dst (RGB), positions and steps in 16.16 ---
//
// Blend rule: a texel with alpha 255 replaces the pixel, alpha 0 leaves it, any other alpha A mixes
// each channel as (texel * A + pixel * (255 - A)) / 255. Positions advance with wrapping arithmetic.
// Pictures wider or higher than IMAGE_MAX_SIDE, or empty, draw nothing.

// Nearest texel: column iu >> 16 (0 below 0, at most w - 1), row likewise.
void ground_blend_span_nearest(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                               int dv);
// Bilinear: half a texel back, then the four texels around the 24.8 position with 8-bit weights,
// clamped to the picture (a level one texel wide or high repeats its one column or row).
void ground_blend_span_bilinear(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                                int dv);
// Multiplies count pixels by the shading sampled bilinearly at (u, v), u growing by du, v fixed:
// channel = min(255, (pixel * weighted sum) >> 23); positions are clamped into the grid.
void ground_shade_span(uint8_t *dst, int count, const uint8_t *shading, int S, int u, int v, int du);

// The fast forms (named for the instruction set that g_mmx tests): the same results, bit for bit.
void mmx_blend_span_nearest(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                            int dv);
void mmx_blend_span_bilinear(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                             int dv);
void mmx_shade_span(uint8_t *dst, int count, const uint8_t *shading, int S, int u, int v, int du);

// --- Helpers of the compositor's files: 16.16 conversion, wrapping steps, the blend rule, span checks ---

// truncate(d * 65536), saturated to the int range; 0 for a value that is not a number.
inline int ground_fixed_d(double d)
{
    double s = d * 65536.0;
    if (!(s == s))
        return 0;
    if (s >= 2147483647.0)
        return INT32_MAX;
    if (s <= -2147483648.0)
        return INT32_MIN;
    return (int)s;
}

// The same of a float (exact: scaling a float by 65536 rounds nothing that fits the int range).
inline int ground_fixed(float f)
{
    return ground_fixed_d((double)f);
}

// a + b with two's-complement wrapping, as the position registers step.
inline int ground_wrap_add(int a, int b)
{
    return (int)((uint32_t)a + (uint32_t)b);
}

// 1 when a span may sample a w x h picture.
inline bool ground_picture_ok(const uint8_t *image, int w, int h)
{
    return image && w >= 1 && h >= 1 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE;
}

// 1 when a shading grid of S x S samples can be sampled (its 16.16 positions fit an int).
inline bool ground_shading_ok(const uint8_t *shading, int S)
{
    return shading && S >= 2 && S <= 32768;
}

// The blend rule on one RGB pixel with colour c and alpha a.
inline void ground_blend_pixel(uint8_t *dst, int r, int g, int b, int a)
{
    if (a == 255) {
        dst[0] = (uint8_t)r;
        dst[1] = (uint8_t)g;
        dst[2] = (uint8_t)b;
    } else if (a != 0) {
        int keep = 255 - a;
        dst[0] = (uint8_t)((r * a + dst[0] * keep) / 255);
        dst[1] = (uint8_t)((g * a + dst[1] * keep) / 255);
        dst[2] = (uint8_t)((b * a + dst[2] * keep) / 255);
    }
}

// The bilinear clamp of a 16.16 position (already moved back half a texel) on a side of n texels: the
// 24.8 position, at most n * 256 - 257 so that the next texel exists, 0 when n is 1.
inline int ground_bilinear_pos(int p, int n)
{
    int top = n >= 2 ? n * 256 - 257 : 0;
    if (p < 0)
        return 0;
    int q = p >> 8;
    return q < top ? q : top;
}

// The nearest clamp of a 16.16 position on a side of n texels.
inline int ground_nearest_pos(int p, int n)
{
    if (p < 0)
        return 0;
    int q = p >> 16;
    return q < n - 1 ? q : n - 1;
}

// The shading clamp: the 24.8 position in a grid of S samples, 0 .. S * 256 - 257.
inline int ground_shading_pos(int p, int S)
{
    int top = S * 256 - 257;
    if (p < 0)
        return 0;
    int q = p >> 8;
    return q < top ? q : top;
}
