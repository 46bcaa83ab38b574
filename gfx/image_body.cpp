// Growing picture buffers and the checks of a declared body against the data.
#include "gfx/image.h"
#include "gfx/image_internal.h"

#include "core/core.h"
#include "core/stream.h"

#include <climits>
#include <cstdlib>

// The first allocation of a growing buffer; small pictures never grow.
static const size_t k_first_bytes = 64 << 10;

void image_buffer_begin(ImageBuffer *b, size_t complete)
{
    b->bytes = nullptr;
    b->capacity = 0;
    b->complete = complete;
}

void image_buffer_reserve(ImageBuffer *b, size_t n)
{
    if (n > b->complete)
        n = b->complete;
    if (b->bytes && n <= b->capacity)
        return;
    size_t grown = b->capacity * 2 > k_first_bytes ? b->capacity * 2 : k_first_bytes;
    if (grown < n)
        grown = n;
    if (grown > b->complete)
        grown = b->complete;
    b->bytes = (unsigned char *)realloc_or_exit(b->bytes, grown);
    b->capacity = grown;
}

size_t image_buffer_read(ImageBuffer *b, Stream *s, size_t at, size_t n)
{
    long long left = stream_remaining(s);
    // Pieces no larger than what has arrived so far, so that the buffer never runs ahead of the data
    // by more than it already holds; in one piece when the stream holds them all.
    size_t done = 0;
    while (done < n) {
        size_t piece = n - done;
        if (left < 0 || (unsigned long long)left < n) {
            size_t ahead = at + done > k_first_bytes ? at + done : k_first_bytes;
            if (piece > ahead)
                piece = ahead;
        }
        if (piece > (size_t)INT_MAX)
            piece = (size_t)INT_MAX;
        image_buffer_reserve(b, at + done + piece);
        int got = stream_read(s, b->bytes + at + done, (int)piece);
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    return done;
}

void image_buffer_free(ImageBuffer *b)
{
    free(b->bytes);
    b->bytes = nullptr;
    b->capacity = 0;
}

void image_body_ended(Stream *s, const char *word, int w, int h)
{
    print_messagef("Picture data end early (%s, %d x %d) in '%.900s'", word, w, h, s->label);
}

int image_body_can_arrive(Stream *s, long long needed, const char *word, int w, int h)
{
    long long left = stream_remaining(s);
    if (left >= 0 && left < needed) {
        image_body_ended(s, word, w, h);
        return 0;
    }
    return 1;
}

int image_chain_fits(Stream *s, const char *word, int w, int h, int depth, size_t max_bytes)
{
    if (image_chain_bytes(w, h, depth) <= max_bytes)
        return 1;
    print_messagef("Picture too large (%s, %d x %d) in '%.900s'", word, w, h, s->label);
    return 0;
}
