// Growing picture buffers and the checks of a declared body against the data.
#include "gfx/image.h"
#include "gfx/image_internal.h"

#include "core/core.h"
#include "core/stream.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

// The first allocation of a growing buffer; small pictures never grow.
static const size_t k_first_bytes = 64 << 10;

void image_buffer_begin(ImageBuffer *b, size_t complete)
{
    b->bytes = nullptr;
    b->capacity = 0;
    b->complete = complete;
}

// `needed` counts bytes in the stream and `complete` bytes in the buffer, which may differ. A
// negative remainder means the stream cannot tell, and then the buffer is left to grow during
// reading.
void image_buffer_begin_for(ImageBuffer *b, size_t complete, Stream *s, long long needed)
{
    image_buffer_begin(b, complete);
    long long left = stream_remaining(s);
    if (left >= 0 && left >= needed)
        image_buffer_reserve(b, complete);
}

void image_buffer_reserve(ImageBuffer *b, size_t n)
{
    if (n > b->complete)
        n = b->complete;
    if (b->bytes && n <= b->capacity)
        return;
    // Doubles from at least 64 KiB, then raises to n and cuts to `complete`. With 65536 bytes held
    // and n = 70000 this gives 131072, or 100000 if that is the complete size.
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
    // All at once when the stream holds the bytes; otherwise the room there is is filled before the
    // buffer grows, so that it never holds more than twice what has arrived.
    long long left = stream_remaining(s);
    if (left >= 0 && (unsigned long long)left >= n)
        image_buffer_reserve(b, at + n);
    size_t done = 0;
    while (done < n) {
        size_t end = at + done;
        // Asking for one byte more than is held triggers a single doubling, and only once the
        // present room is full. at + n must stay within `complete`, because the reserve never
        // grows past it.
        if (end >= b->capacity)
            image_buffer_reserve(b, end + 1);
        size_t piece = b->capacity - end;
        if (piece > n - done)
            piece = n - done;
        // stream_read takes an int count, so larger pieces are split over several rounds.
        if (piece > (size_t)INT_MAX)
            piece = (size_t)INT_MAX;
        int got = stream_read(s, b->bytes + end, (int)piece);
        // An early end is not reported here; the caller sees it by comparing the result with n.
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    return done;
}

void image_buffer_free(ImageBuffer *b)
{
    free(b->bytes);
    // Clearing the pointer makes a second call harmless, as free accepts null.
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
    // An unknown remainder passes, so the reader must still notice a short body while reading.
    if (left >= 0 && left < needed) {
        image_body_ended(s, word, w, h);
        return 0;
    }
    return 1;
}

int image_read_number(Stream *s)
{
    const int32_t limit = stream_bound_next(s, STREAM_RECORD_BYTES);
    stream_skip_comments(s);
    int v;
    int got = stream_scanf(s, "%d", &v);
    // Runs whether or not a number was found, so the tighter bound never outlives this call.
    stream_bound_restore(s, limit);
    return got == 1 ? v : -1;
}

// Set by a size refusal and kept until image_take_size_refusal reads and clears it, so a refusal
// is reported once.
static int s_refused_for_size;

int image_chain_fits(Stream *s, const char *word, int w, int h, int depth, size_t max_bytes)
{
    // A chain of exactly max_bytes still fits.
    if (image_chain_bytes(w, h, depth) <= max_bytes)
        return 1;
    print_messagef("Picture too large (%s, %d x %d) in '%.900s'", word, w, h, s->label);
    s_refused_for_size = 1;
    return 0;
}

void image_note_size_refusal()
{
    s_refused_for_size = 1;
}

int image_take_size_refusal()
{
    int r = s_refused_for_size;
    s_refused_for_size = 0;
    return r;
}
