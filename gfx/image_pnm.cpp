// PPM ("P6" binary, "P3" text) and PGM ("P5" binary, "P2" text) readers.
#include "gfx/image.h"

#include "core/core.h"
#include "core/stream.h"

#include <cstring>

// One header or sample number after white space and "#" comment lines; -1 when none can be read.
static int read_number(Stream *s)
{
    stream_skip_comments(s);
    int v;
    if (stream_scanf(s, "%d", &v) != 1)
        return -1;
    return v;
}

// Width, height and maximum value, checked. 1 when usable.
static int read_header(Stream *s, const char *word, int *w, int *h, int *maximum)
{
    *w = read_number(s);
    *h = read_number(s);
    *maximum = read_number(s);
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

// The body of a binary picture: one separator byte, then n bytes in one read, scaled to 0..255. Bytes
// missing at the end of the data are 0.
static void read_binary(Stream *s, unsigned char *out, int n, int maximum)
{
    stream_getc(s);
    int got = stream_read(s, out, n);
    if (got < 0)
        got = 0;
    if (got < n)
        memset(out + got, 0, (size_t)(n - got));
    if (maximum != 255) {
        for (int i = 0; i < got; i++) {
            unsigned v = (unsigned)out[i] * 255u / (unsigned)maximum;
            out[i] = (unsigned char)(v > 255 ? 255 : v);
        }
    }
}

// The body of a text picture: n numbers, each scaled to 0..255. A number that cannot be read is 0,
// and once the data have ended every remaining value is 0.
static void read_text(Stream *s, unsigned char *out, int n, int maximum)
{
    for (int i = 0; i < n; i++) {
        stream_skip_comments(s);
        int v;
        int r = stream_scanf(s, "%d", &v);
        if (r < 0) {
            memset(out + i, 0, (size_t)(n - i));
            return;
        }
        if (r != 1)
            v = -1;
        long scaled = (long)v * 255 / maximum;
        out[i] = (unsigned char)(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
    }
}

int image_read_ppm(const char *word, Stream *s, unsigned char **pixels, int *w, int *h)
{
    bool binary = strcmp(word, "P6") == 0;
    if (!binary && strcmp(word, "P3") != 0)
        return 0;
    int width, height, maximum;
    if (!read_header(s, word, &width, &height, &maximum))
        return 0;
    unsigned char *chain = image_alloc_chain(width, height, 3);
    int n = width * height * 3;
    if (binary)
        read_binary(s, chain, n, maximum);
    else
        read_text(s, chain, n, maximum);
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
    int n = width * height;
    unsigned char *grey = (unsigned char *)alloc_or_exit((size_t)n);
    if (binary)
        read_binary(s, grey, n, maximum);
    else
        read_text(s, grey, n, maximum);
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
