// PPM ("P6" binary, "P3" text) and PGM ("P5" binary, "P2" text) readers.
#include "gfx/image.h"
#include "gfx/image_internal.h"

#include "core/core.h"
#include "core/stream.h"

#include <cstdint>
#include <cstring>

// Width, height and maximum value, checked. 1 when usable.
static int read_header(Stream *s, const char *word, int *w, int *h, int *maximum)
{
    *w = image_read_number(s);
    *h = image_read_number(s);
    *maximum = image_read_number(s);
    if (!image_size_ok(*w, *h)) {
        print_messagef("Bad picture size %d x %d (%s) in '%.900s'", *w, *h, word, s->label);
        return 0;
    }
    if (*maximum < 1 || *maximum > 255) {
        print_messagef("Bad maximum value %d (%s) in '%.900s'", *maximum, word, s->label);
        return 0;
    }
    return 1;
}

// Scales the samples of a body whose maximum is not 255 to 0..255.
static void scale_samples(unsigned char *out, size_t n, int maximum)
{
    if (maximum == 255)
        return;
    for (size_t i = 0; i < n; i++) {
        unsigned v = (unsigned)out[i] * 255u / (unsigned)maximum;
        out[i] = (unsigned char)(v > 255 ? 255 : v);
    }
}

// The body of a binary picture: one separator byte, then n bytes, scaled to 0..255. The body is
// checked against the data before anything is allocated for it; 0 with a message when it ends early.
static int read_binary(Stream *s, ImageBuffer *b, size_t n, int maximum, const char *word, int w, int h)
{
    if (!image_body_can_arrive(s, (long long)n + 1, word, w, h))
        return 0;
    if (stream_getc(s) < 0 || image_buffer_read(b, s, 0, n) < n) {
        image_body_ended(s, word, w, h);
        return 0;
    }
    scale_samples(b->bytes, n, maximum);
    return 1;
}

// The body of a text picture: n numbers, each scaled to 0..255, the buffer growing as they arrive.
// 0 with a message when the data end early or hold something other than a number.
static int read_text(Stream *s, ImageBuffer *b, size_t n, int maximum, const char *word, int w, int h)
{
    for (size_t i = 0; i < n; i++) {
        const int32_t limit = stream_bound_next(s, STREAM_RECORD_BYTES);
        stream_skip_comments(s);
        int v;
        int r = stream_scanf(s, "%d", &v);
        stream_bound_restore(s, limit);
        if (r != 1) {
            if (r < 0)
                image_body_ended(s, word, w, h);
            else
                print_messagef("Bad sample in the %d x %d picture (%s) in '%.900s'", w, h, word, s->label);
            return 0;
        }
        long scaled = (long)v * 255 / maximum;
        image_buffer_reserve(b, i + 1);
        b->bytes[i] = (unsigned char)(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
    }
    return 1;
}

// The body of either kind into a buffer of `complete` bytes whose first n are the samples; 1 with
// the buffer, 0 (nothing left allocated) when the body is refused.
static int read_body(Stream *s, bool binary, size_t n, size_t complete, int maximum, const char *word, int w, int h,
                     unsigned char **out)
{
    ImageBuffer b;
    if (binary)
        image_buffer_begin_for(&b, complete, s, (long long)n + 1);
    else
        image_buffer_begin(&b, complete);
    int ok = binary ? read_binary(s, &b, n, maximum, word, w, h) : read_text(s, &b, n, maximum, word, w, h);
    if (!ok) {
        image_buffer_free(&b);
        return 0;
    }
    image_buffer_reserve(&b, complete);
    *out = b.bytes;
    return 1;
}

int image_read_ppm(const char *word, Stream *s, unsigned char **pixels, int *w, int *h)
{
    return image_read_ppm_within(word, s, pixels, w, h, SIZE_MAX);
}

int image_read_ppm_within(const char *word, Stream *s, unsigned char **pixels, int *w, int *h, size_t max_bytes)
{
    bool binary = strcmp(word, "P6") == 0;
    if (!binary && strcmp(word, "P3") != 0)
        return 0;
    int width, height, maximum;
    if (!read_header(s, word, &width, &height, &maximum) || !image_chain_fits(s, word, width, height, 3, max_bytes))
        return 0;
    unsigned char *chain;
    if (!read_body(s, binary, (size_t)width * height * 3, image_chain_bytes(width, height, 3), maximum, word, width,
                   height, &chain))
        return 0;
    image_build_mips(chain, width, height, 3, 0);
    *pixels = chain;
    *w = width;
    *h = height;
    return 1;
}

int image_read_pgm(Stream *s, unsigned char **pixels, int *w, int *h)
{
    char word[16];
    if (stream_scanf(s, "%15s", word) != 1)
        return 0;
    bool binary = strcmp(word, "P5") == 0;
    if (!binary && strcmp(word, "P2") != 0)
        return 0;
    int width, height, maximum;
    if (!read_header(s, word, &width, &height, &maximum))
        return 0;
    size_t n = (size_t)width * height;
    unsigned char *grey;
    if (!read_body(s, binary, n, n, maximum, word, width, height, &grey))
        return 0;
    *pixels = grey;
    *w = width;
    *h = height;
    return 1;
}

int image_read_rgb_stream(Stream *s, unsigned char **pixels, int *w, int *h)
{
    char word[16];
    if (stream_scanf(s, "%15s", word) != 1)
        return 0;
    if (!strcmp(word, "P3") || !strcmp(word, "P6"))
        return image_read_ppm(word, s, pixels, w, h);
    if (!strcmp(word, "Q6") || !strcmp(word, "Q7"))
        return image_read_predictive(word, s, pixels, w, h, 3);
    return 0;
}
