// Transparent gzip reading: the member header is parsed here, the deflate data inflated raw by zlib
// into a small buffer from which reads of any size are served. The trailer is not checked.
#include "core/stream.h"
#include "core/vfs_internal.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

// The inflated bytes go to the first STREAM_GZ_OUTPUT_BYTES of the stream's own buffer, so that the
// undelivered bytes of every stream lie in that buffer.
struct StreamGzip {
    z_stream z; // null allocator functions: zlib's own
    unsigned char input[STREAM_GZ_INPUT_BYTES];
    int inflating; // z was set up and needs inflateEnd
};
static_assert(STREAM_GZ_OUTPUT_BYTES <= STREAM_READ_AHEAD_BYTES, "the output buffer lies in the stream's buffer");

enum {
    GZ_FLAG_HEADER_CRC = 2,
    GZ_FLAG_EXTRA = 4,
    GZ_FLAG_NAME = 8,
    GZ_FLAG_COMMENT = 16,
    GZ_FLAG_RESERVED = 0xe0,
};

static int read_block(Stream *s)
{
    int want = s->compressed_limit - s->compressed_read;
    if (want > STREAM_GZ_INPUT_BYTES)
        want = STREAM_GZ_INPUT_BYTES;
    int got = want > 0 ? (int)fread(s->inflate_state->input, 1, (size_t)want, s->file) : 0;
    s->compressed_read += got;
    return got;
}

void stream_gz_end(Stream *s)
{
    StreamGzip *g = s->inflate_state;
    if (!g)
        return;
    if (g->inflating)
        inflateEnd(&g->z);
    free(g);
    s->inflate_state = nullptr;
    s->read_pointer = s->read_end = nullptr;
}

// The header (RFC 1952) in the first block; the offset of the deflate data, or -1 when it is refused.
static int parse_header(const unsigned char *h, int got)
{
    if (got < 4 || h[0] != 31 || h[1] != 139 || h[2] != 8 || (h[3] & GZ_FLAG_RESERVED))
        return -1;
    int flags = h[3];
    int p = 4 + 6; // modification time, extra flags, operating system
    if (p > got)
        p = got;
    if (flags & GZ_FLAG_EXTRA) {
        if (p + 2 > got)
            return -1;
        int length = h[p] | h[p + 1] << 8;
        p += 2;
        if (p + length > got)
            return -1;
        p += length;
    }
    for (int field = GZ_FLAG_NAME; field <= GZ_FLAG_COMMENT; field <<= 1) {
        if (flags & field) {
            while (p < got && h[p] != 0)
                p++;
            if (p < got)
                p++;
        }
    }
    if (flags & GZ_FLAG_HEADER_CRC) {
        if (p + 2 > got)
            return -1;
        p += 2;
    }
    return p;
}

int stream_gz_begin(Stream *s)
{
    s->compressed_limit = s->limit;
    s->limit = STREAM_NO_LIMIT;
    s->compressed_read = 0;
    s->ended = 0;
    s->read_pointer = s->read_end = nullptr;
    StreamGzip *g = (StreamGzip *)calloc(1, sizeof(StreamGzip));
    s->inflate_state = g;
    if (!g)
        return 0;
    int got = read_block(s);
    int p = parse_header(g->input, got);
    if (p < 0 || inflateInit2(&g->z, -15) != Z_OK) {
        stream_gz_end(s);
        return 0;
    }
    g->inflating = 1;
    z_stream *z = &g->z;
    z->next_in = g->input + p;
    z->avail_in = (uInt)(got - p);
    z->next_out = s->ahead;
    z->avail_out = STREAM_GZ_OUTPUT_BYTES;
    s->read_pointer = s->read_end = s->ahead;
    return 1;
}

static void report_damage(Stream *s, const char *what)
{
    print_messagef("Compressed data in \"%s\" %s after %d bytes", s->label, what, s->position);
}

int stream_gz_read(Stream *s, void *buffer, int n)
{
    StreamGzip *g = s->inflate_state;
    if (n <= 0 || !g || !g->inflating)
        return 0;
    unsigned char *out = (unsigned char *)buffer;
    z_stream *z = &g->z;
    int delivered = 0;
    for (;;) {
        // The undelivered bytes run from the read pointer to the inflater's output pointer.
        s->read_end = z->next_out;
        int ready = (int)(s->read_end - s->read_pointer);
        if (ready > 0) {
            int k = ready < n - delivered ? ready : n - delivered;
            memcpy(out + delivered, s->read_pointer, (size_t)k);
            s->read_pointer += k;
            delivered += k;
            if (delivered == n)
                return n;
        }
        if (s->ended)
            return delivered;
        if (z->avail_out == 0) {
            z->next_out = s->ahead;
            z->avail_out = STREAM_GZ_OUTPUT_BYTES;
            s->read_pointer = s->ahead;
        }
        for (;;) {
            if (z->avail_in == 0) {
                z->next_in = g->input;
                z->avail_in = (uInt)read_block(s);
            }
            uInt in_before = z->avail_in, out_before = z->avail_out;
            int r = inflate(z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                s->ended = 1;
                break;
            }
            bool progress = z->avail_in != in_before || z->avail_out != out_before;
            if (r == Z_OK || r == Z_BUF_ERROR) {
                if (progress) {
                    if (r == Z_OK && z->avail_out > 0)
                        continue;
                    break;
                }
                // Stuck: either no compressed byte is left before the member's end, or the
                // inflater cannot go on with what it has.
                s->ended = 1;
                report_damage(s, z->avail_in == 0 ? "end early (cut short)" : "are damaged");
                break;
            }
            s->ended = 1;
            report_damage(s, r == Z_MEM_ERROR ? "cannot be inflated (out of memory)" : "are damaged");
            break;
        }
    }
}

