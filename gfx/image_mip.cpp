// Mip chains: sizes, allocation and the level builder (block means, alpha-weighted for RGBA).
#include "gfx/image.h"

#include "core/core.h"

#include <cstring>

// Treats a mip chain as one buffer in which each level starts right behind its parent, so offsets
// are never stored but follow from width, height and depth. A caller takes a buffer from
// image_alloc_chain and fills level 0; image_build_mips then steps down to 1 x 1, each step
// reading the level written before it. A step averages 2 x 2 blocks, or pairs once a side is 1,
// and weights RGBA colours by alpha. Only this check looks at the limits, so sizes must be valid
// before the other functions get them.
int image_size_ok(int w, int h)
{
    return w >= 1 && h >= 1 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE;
}

size_t image_chain_bytes(int w, int h, int depth)
{
    // The 1 starts the count with the last level, which the loop leaves out. A 4 x 2 picture at
    // depth 3 gives 1 + 8 + 2 = 11 texels, or 33 bytes.
    size_t texels = 1;
    while ((size_t)w * (size_t)h > 1) {
        texels += (size_t)w * (size_t)h;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return texels * (size_t)depth;
}

unsigned char *image_alloc_chain(int w, int h, int depth)
{
    return (unsigned char *)alloc_or_exit(image_chain_bytes(w, h, depth));
}

// One RGBA texel from a block of n texels (2 or 4).
static inline void average_rgba(unsigned char *out, const unsigned char *const *in, int n, int mip_flags)
{
    unsigned alpha_sum = 0, alpha_max = 0;
    for (int k = 0; k < n; k++) {
        unsigned a = in[k][3];
        alpha_sum += a;
        if (a > alpha_max)
            alpha_max = a;
    }
    // Weighting by alpha keeps the colour of transparent texels out of the result: red 200 at
    // alpha 255 beside red 0 at alpha 0 gives 200, where a plain mean gives 100. An alpha sum of 0
    // would divide by zero, and for opaque blocks both means agree, so those two cases take the
    // plain one.
    if (alpha_sum > 0 && alpha_sum < 255u * (unsigned)n) {
        for (int c = 0; c < 3; c++) {
            unsigned sum = 0;
            for (int k = 0; k < n; k++)
                sum += (unsigned)in[k][c] * in[k][3];
            out[c] = (unsigned char)(sum / alpha_sum);
        }
    } else {
        for (int c = 0; c < 3; c++) {
            unsigned sum = 0;
            for (int k = 0; k < n; k++)
                sum += in[k][c];
            out[c] = (unsigned char)(sum / (unsigned)n);
        }
    }
    // For alphas 255 and 0 the mean is 127 and the maximum 255, which keeps thin opaque details
    // from fading in smaller levels.
    out[3] = (unsigned char)((mip_flags & MIP_MAX_ALPHA) ? alpha_max : alpha_sum / (unsigned)n);
}

// One RGBA texel from a 2 x 2 block; opaque and transparent blocks skip the weighting divisions.
static inline void average_block4(unsigned char *out, const unsigned char *a, const unsigned char *b,
                                  const unsigned char *c, const unsigned char *d, int mip_flags)
{
    unsigned alpha_sum = (unsigned)a[3] + b[3] + c[3] + d[3];
    // Makes the same choice as average_rgba, written out for four texels so that the plain mean
    // becomes a shift.
    if (alpha_sum == 0 || alpha_sum == 4 * 255) {
        out[0] = (unsigned char)((a[0] + b[0] + c[0] + d[0]) >> 2);
        out[1] = (unsigned char)((a[1] + b[1] + c[1] + d[1]) >> 2);
        out[2] = (unsigned char)((a[2] + b[2] + c[2] + d[2]) >> 2);
    } else {
        for (int k = 0; k < 3; k++)
            out[k] = (unsigned char)((a[k] * a[3] + b[k] * b[3] + c[k] * c[3] + d[k] * d[3]) / alpha_sum);
    }
    if (mip_flags & MIP_MAX_ALPHA) {
        unsigned char m1 = a[3] > b[3] ? a[3] : b[3], m2 = c[3] > d[3] ? c[3] : d[3];
        out[3] = m1 > m2 ? m1 : m2;
    } else {
        out[3] = (unsigned char)(alpha_sum >> 2);
    }
}

void image_halve_row(unsigned char *texels, int n, int mip_flags)
{
    // The result starts behind all n texels, including an odd last one that joins no pair: 5
    // texels give 2, written from byte 20.
    unsigned char *out = texels + (size_t)n * 4;
    for (int i = 0; i < n / 2; i++) {
        const unsigned char *pair[2] = {texels + i * 8, texels + i * 8 + 4};
        average_rgba(out + i * 4, pair, 2, mip_flags);
    }
}

// A run (a level one texel wide or high): pairs of texels.
static void halve_run(unsigned char *pixels, int n, int depth, int mip_flags)
{
    if (depth == 4) {
        image_halve_row(pixels, n, mip_flags);
        return;
    }
    unsigned char *out = pixels + (size_t)n * depth;
    int bytes = (n / 2) * depth;
    for (int i = 0; i < bytes; i++) {
        // Splits the output byte index into texel and channel. At depth 3, byte 4 is channel 1 of
        // texel 1 and averages input bytes 7 and 10.
        int texel = i / depth, channel = i % depth;
        const unsigned char *a = pixels + (size_t)texel * 2 * depth + channel;
        out[i] = (unsigned char)((a[0] + a[depth]) >> 1);
    }
}

void image_build_mip_level(unsigned char *pixels, int w, int h, int depth, int mip_flags)
{
    if (w <= 1 || h <= 1) {
        // A 1 x 1 level is the end of the chain, so nothing is written behind it.
        if (w * h > 1)
            halve_run(pixels, w > 1 ? w : h, depth, mip_flags);
        return;
    }
    // Halving rounds down, so an odd last column or row is left out: 5 x 3 becomes 2 x 1, made
    // from columns 0 to 3 of rows 0 and 1.
    int ow = w / 2, oh = h / 2;
    size_t stride = (size_t)w * depth;
    // Output begins where the input level ends, so the two never overlap and no scratch buffer is
    // needed.
    unsigned char *out = pixels + stride * h;
    for (int y = 0; y < oh; y++) {
        const unsigned char *row0 = pixels + stride * (2 * y);
        const unsigned char *row1 = row0 + stride;
        unsigned char *dst = out + (size_t)y * ow * depth;
        if (depth == 4) {
            for (int x = 0; x < ow; x++)
                average_block4(dst + x * 4, row0 + x * 8, row0 + x * 8 + 4, row1 + x * 8, row1 + x * 8 + 4, mip_flags);
        } else if (depth == 3) {
            for (int x = 0; x < ow; x++) {
                const unsigned char *a = row0 + x * 6, *b = row1 + x * 6;
                dst[x * 3 + 0] = (unsigned char)((a[0] + a[3] + b[0] + b[3]) >> 2);
                dst[x * 3 + 1] = (unsigned char)((a[1] + a[4] + b[1] + b[4]) >> 2);
                dst[x * 3 + 2] = (unsigned char)((a[2] + a[5] + b[2] + b[5]) >> 2);
            }
        } else {
            // Handles depths 1 and 2 byte by byte, with the same truncating mean as the depth 3
            // branch.
            for (int x = 0; x < ow; x++) {
                for (int c = 0; c < depth; c++) {
                    const unsigned char *a = row0 + (size_t)x * 2 * depth + c, *b = row1 + (size_t)x * 2 * depth + c;
                    dst[x * depth + c] = (unsigned char)((a[0] + a[depth] + b[0] + b[depth]) >> 2);
                }
            }
        }
    }
}

void image_build_mips(unsigned char *pixels, int w, int h, int depth, int mip_flags)
{
    // Valid sides keep this product within int: 16384 x 16384 is 268435456.
    while (w * h > 1) {
        image_build_mip_level(pixels, w, h, depth, mip_flags);
        // The step uses the size of the level just read, so it must come before the sides are
        // halved. A side already at 1 stays there while the other shrinks.
        pixels += (size_t)w * h * depth;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

void image_build_mips_rgb(unsigned char *pixels, int w, int h)
{
    image_build_mips(pixels, w, h, 3, 0);
}

void image_build_mips_rgba(unsigned char *pixels, int w, int h)
{
    // Flags 0 select the mean alpha; a chain that needs MIP_MAX_ALPHA has to go through
    // image_build_mips.
    image_build_mips(pixels, w, h, 4, 0);
}
