// The predictive-delta formats "Q6" (R, G, B) and "Q7" (R, G, B, A): every byte is the difference
// from a prediction made of the already decoded neighbours of the same channel.
#include "gfx/image.h"

#include "core/core.h"
#include "core/stream.h"

#include <cstdlib>
#include <cstring>

static int read_size(Stream *s)
{
    stream_skip_comments(s);
    int v;
    if (stream_scanf(s, "%d", &v) != 1)
        return -1;
    return v;
}

int image_read_predictive(const char *word, Stream *s, unsigned char **pixels, int *w, int *h, int depth)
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
    int width = read_size(s);
    int height = read_size(s);
    if (!image_size_ok(width, height)) {
        print_messagef("Bad picture size %d x %d (%s) in '%.900s'", width, height, word, s->label);
        return 0;
    }
    stream_getc(s); // the separator

    unsigned char *chain = image_alloc_chain(width, height, depth);
    int row_bytes = width * channels;
    unsigned char *row = (unsigned char *)alloc_or_exit((size_t)row_bytes);
    int decoded = channels < depth ? channels : depth;
    size_t stride = (size_t)width * depth;
    bool ended = false;
    for (int y = 0; y < height; y++) {
        int got = ended ? 0 : stream_read(s, row, row_bytes);
        if (got < row_bytes) {
            // Past the end of the data every difference reads as 255.
            memset(row + (got > 0 ? got : 0), 255, (size_t)(row_bytes - (got > 0 ? got : 0)));
            ended = true;
        }
        unsigned char *out = chain + stride * y;
        const unsigned char *above = out - stride;
        for (int x = 0; x < width; x++) {
            const unsigned char *diff = row + x * channels;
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
    free(row);
    image_build_mips(chain, width, height, depth, 0);
    *pixels = chain;
    *w = width;
    *h = height;
    return 1;
}
