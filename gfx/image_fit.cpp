// Fitting pictures to the texture rules: dropping top levels for the detail setting, nearest-texel
// resampling to power-of-two sides, and the border colour taken from a picture's edges.
#include "gfx/image.h"

#include "core/core.h"

#include <cstdlib>
#include <cstring>

int image_is_power_of_two(int n)
{
    return n >= 1 && (n & (n - 1)) == 0;
}

static int next_power_of_two(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void image_border_colour(const unsigned char *pixels, int w, int h, int depth, float rgba[4])
{
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    if (depth != 3)
        return;
    int bins[512];
    memset(bins, 0, sizeof bins);
    auto count = [&](int x, int y) {
        const unsigned char *t = pixels + ((size_t)y * w + x) * 3;
        int r = t[0] * 7 / 255, g = t[1] * 7 / 255, b = t[2] * 7 / 255;
        bins[r + g * 8 + b * 64]++;
    };
    for (int x = 0; x < w; x++) {
        count(x, 0);
        count(x, h - 1);
    }
    for (int y = 0; y < h; y++) {
        count(0, y);
        count(w - 1, y);
    }
    // Red fastest, blue slowest; only a strictly higher count replaces the best.
    int best = 0;
    for (int i = 1; i < 512; i++) {
        if (bins[i] > bins[best])
            best = i;
    }
    rgba[0] = (float)(best % 8) / 7.0f;
    rgba[1] = (float)(best / 8 % 8) / 7.0f;
    rgba[2] = (float)(best / 64) / 7.0f;
}

unsigned char *image_resample_chain(const unsigned char *pixels, int w, int h, int depth, int W, int H)
{
    unsigned char *out = image_alloc_chain(W, H, depth);
    for (int y = 0; y < H; y++) {
        const unsigned char *src_row = pixels + (size_t)((long long)y * h / H) * w * depth;
        unsigned char *dst = out + (size_t)y * W * depth;
        for (int x = 0; x < W; x++)
            memcpy(dst + (size_t)x * depth, src_row + (size_t)((long long)x * w / W) * depth, (size_t)depth);
    }
    image_build_mips(out, W, H, depth, 0);
    return out;
}

// How many top levels of a w x h picture the detail setting drops: up to drop, while both sides are
// above 128.
static int levels_to_drop(int w, int h, int drop)
{
    int n = 0;
    for (; n < drop && w > 128 && h > 128; n++) {
        w /= 2;
        h /= 2;
    }
    return n;
}

void image_fit_size(int w, int h, int drop, int *fitted_w, int *fitted_h)
{
    int n = levels_to_drop(w, h, drop);
    *fitted_w = next_power_of_two(w >> n);
    *fitted_h = next_power_of_two(h >> n);
}

unsigned char *image_fit_chain(unsigned char *pixels, int *w, int *h, int depth, int drop)
{
    int width = *w, height = *h;
    size_t skipped = 0;
    for (int i = levels_to_drop(width, height, drop); i > 0; i--) {
        skipped += (size_t)width * height * depth;
        width /= 2;
        height /= 2;
    }
    unsigned char *level0 = pixels + skipped;
    unsigned char *out;
    if (image_is_power_of_two(width) && image_is_power_of_two(height)) {
        if (skipped == 0)
            return pixels;
        size_t bytes = image_chain_bytes(width, height, depth);
        out = (unsigned char *)alloc_or_exit(bytes);
        memcpy(out, level0, bytes);
    } else {
        out = image_resample_chain(level0, width, height, depth, next_power_of_two(width),
                                   next_power_of_two(height));
        width = next_power_of_two(width);
        height = next_power_of_two(height);
    }
    free(pixels);
    *w = width;
    *h = height;
    return out;
}
