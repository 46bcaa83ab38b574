// Helpers shared by the ground compositor's files: float to 16.16 conversion, wrapping position
// steps, the blend rule and the argument checks of the spans.
#pragma once
#include <cstdint>

#include "gfx/image.h"

// truncate(f * 65536), saturated to the int range; 0 for a value that is not a number.
inline int ground_fixed(float f)
{
    float s = f * 65536.0f;
    if (!(s == s))
        return 0;
    if (s >= 2147483648.0f)
        return INT32_MAX;
    if (s < -2147483648.0f)
        return INT32_MIN;
    return (int)s;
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
