// The portable span routines of the ground compositor, the processor test and the flag that picks
// the fast forms.
#include "track/ground_compose_internal.h"

#include <cstddef>

// Works along one run of 3-byte pixels, either blending a picture of 4-byte texels into it or
// multiplying it by a 3-channel shading grid. Picture positions are 16.16 fixed point and step
// with wrapping additions. The SSE2 forms hand leftover or awkward pixels to these loops, so both
// must keep giving identical results.
int g_mmx = 0;

void cpu_detect_mmx()
{
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("mmx"))
        g_mmx = 1;
#endif
}

void ground_blend_span_nearest(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                               int dv)
{
    if (!dst || count <= 0 || !ground_picture_ok(image, w, h))
        return;
    for (int n = 0; n < count; n++, dst += 3) {
        int tx = ground_nearest_pos(u, w), ty = ground_nearest_pos(v, h);
        const uint8_t *t = image + ((size_t)ty * (size_t)w + (size_t)tx) * 4;
        ground_blend_pixel(dst, t[0], t[1], t[2], t[3]);
        u = ground_wrap_add(u, du);
        v = ground_wrap_add(v, dv);
    }
}

void ground_blend_span_bilinear(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                                int dv)
{
    if (!dst || count <= 0 || !ground_picture_ok(image, w, h))
        return;
    // A picture one texel wide or high uses the same texel twice instead of reading past its edge.
    const size_t right = w >= 2 ? 4 : 0, below = h >= 2 ? (size_t)w * 4 : 0;
    // Half a texel back, so that a position at a texel's centre gets that texel alone: 32768
    // becomes 0, with fx 0.
    u = ground_wrap_add(u, -32768);
    v = ground_wrap_add(v, -32768);
    for (int n = 0; n < count; n++, dst += 3) {
        int tu = ground_bilinear_pos(u, w), tv = ground_bilinear_pos(v, h);
        int fx = tu & 255, fy = tv & 255;
        const uint8_t *p00 = image + ((size_t)(tv >> 8) * (size_t)w + (size_t)(tu >> 8)) * 4;
        const uint8_t *p01 = p00 + right, *p10 = p00 + below, *p11 = p10 + right;
        int w00 = (256 - fx) * (256 - fy), w01 = fx * (256 - fy), w10 = (256 - fx) * fy, w11 = fx * fy;
        int c[4];
        for (int k = 0; k < 4; k++)
            c[k] = (p00[k] * w00 + p01[k] * w01 + p10[k] * w10 + p11[k] * w11) >> 16;
        ground_blend_pixel(dst, c[0], c[1], c[2], c[3]);
        u = ground_wrap_add(u, du);
        v = ground_wrap_add(v, dv);
    }
}

void ground_shade_span(uint8_t *dst, int count, const uint8_t *shading, int S, int u, int v, int du)
{
    if (!dst || count <= 0 || !ground_shading_ok(shading, S))
        return;
    const size_t stride = (size_t)S * 3;
    int sv = ground_shading_pos(v, S);
    int fy = sv & 255;
    // v has no step, so one pair of rows serves the whole run; row1 lies inside the grid only
    // while the row index is at most S - 2.
    const uint8_t *row0 = shading + (size_t)(sv >> 8) * stride, *row1 = row0 + stride;
    for (int n = 0; n < count; n++, dst += 3) {
        int su = ground_shading_pos(u, S);
        int fx = su & 255;
        const uint8_t *a = row0 + (size_t)(su >> 8) * 3, *b = row1 + (size_t)(su >> 8) * 3;
        uint32_t w00 = (uint32_t)((256 - fx) * (256 - fy)), w01 = (uint32_t)(fx * (256 - fy));
        uint32_t w10 = (uint32_t)((256 - fx) * fy), w11 = (uint32_t)(fx * fy);
        for (int k = 0; k < 3; k++) {
            uint32_t sum = a[k] * w00 + a[k + 3] * w01 + b[k] * w10 + b[k + 3] * w11;
            // A shading sample of 128 keeps the pixel as it is, since 128 * 65536 is 2^23; 255 on
            // a pixel of 200 gives 398, held to 255. The product can pass 2^31, so it must stay
            // unsigned.
            uint32_t value = ((uint32_t)dst[k] * sum) >> 23;
            dst[k] = (uint8_t)(value < 255 ? value : 255);
        }
        u = ground_wrap_add(u, du);
    }
}
