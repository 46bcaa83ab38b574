// The predictive-delta formats "Q6" (R, G, B) and "Q7" (R, G, B, A): every byte is the difference
// from a prediction made of the already decoded neighbours of the same channel.
#include "gfx/image.h"
#include "gfx/image_internal.h"

#include "core/core.h"
#include "core/stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The texels of one row from its differences; the row above is already decoded (y > 0).
static void decode_row(unsigned char *out, const unsigned char *diffs, int width, int y, int channels, int depth)
{
    const unsigned char *above = y > 0 ? out - (size_t)width * depth : out;
    int decoded = channels < depth ? channels : depth;
    for (int x = 0; x < width; x++) {
        const unsigned char *diff = diffs + x * channels;
        unsigned char *texel = out + (size_t)x * depth;
        for (int c = 0; c < decoded; c++) {
            int prediction;
            if (x == 0 && y == 0)
                prediction = 0;
            else if (y == 0)
                prediction = texel[c - depth];
            else if (x == 0)
                prediction = above[c];
            else {
                prediction = texel[c - depth] + above[(size_t)x * depth + c] - above[(size_t)(x - 1) * depth + c];
                prediction = prediction < 0 ? 0 : prediction > 255 ? 255 : prediction;
            }
            texel[c] = (unsigned char)(prediction + diff[c]);
        }
        if (depth > channels)
            texel[3] = 255;
    }
}

int image_read_predictive_within(const char *word, Stream *s, unsigned char **pixels, int *w, int *h, int depth,
                                 size_t max_bytes)
{
    int channels;
    if (!strcmp(word, "Q6"))
        channels = 3;
    else if (!strcmp(word, "Q7"))
        channels = 4;
    else
        return 0;
    if (depth != 3 && depth != 4)
        return 0;
    int width = image_read_number(s);
    int height = image_read_number(s);
    if (!image_size_ok(width, height)) {
        print_messagef("Bad picture size %d x %d (%s) in '%.900s'", width, height, word, s->label);
        return 0;
    }
    if (!image_chain_fits(s, word, width, height, depth, max_bytes))
        return 0;
    size_t row_bytes = (size_t)width * channels;
    long long body = 1 + (long long)row_bytes * height;
    if (!image_body_can_arrive(s, body, word, width, height))
        return 0;
    if (stream_getc(s) < 0) { // the separator
        image_body_ended(s, word, width, height);
        return 0;
    }
    body--;

    // Where the stream cannot tell its length the chain grows with the rows that arrive, and the levels
    // are added once level 0 is complete.
    ImageBuffer chain;
    image_buffer_begin_for(&chain, image_chain_bytes(width, height, depth), s, body);
    unsigned char *row = (unsigned char *)alloc_or_exit(row_bytes);
    size_t stride = (size_t)width * depth;
    for (int y = 0; y < height; y++) {
        if (stream_read(s, row, (int)row_bytes) != (int)row_bytes) {
            image_body_ended(s, word, width, height);
            free(row);
            image_buffer_free(&chain);
            return 0;
        }
        image_buffer_reserve(&chain, stride * (y + 1));
        decode_row(chain.bytes + stride * y, row, width, y, channels, depth);
    }
    free(row);
    image_buffer_reserve(&chain, chain.complete);
    image_build_mips(chain.bytes, width, height, depth, 0);
    *pixels = chain.bytes;
    *w = width;
    *h = height;
    return 1;
}

int image_read_predictive(const char *word, Stream *s, unsigned char **pixels, int *w, int *h, int depth)
{
    return image_read_predictive_within(word, s, pixels, w, h, depth, SIZE_MAX);
}
