// Transparent gzip reading: the member header is parsed here, the deflate data inflated raw by zlib
// into a small buffer from which reads of any size are served. The trailer is not checked.
#include "core/stream.h"

#include <cstring>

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
    int got = want > 0 ? (int)fread(s->input, 1, (size_t)want, s->file) : 0;
    s->compressed_read += got;
    return got;
}

int stream_gz_begin(Stream *s)
{
    s->compressed_limit = s->limit;
    s->limit = STREAM_NO_LIMIT;
    s->compressed_read = 0;
    s->ended = 0;
    s->inflating = 0;
    memset(&s->inflate_state, 0, sizeof s->inflate_state);

    int got = read_block(s);
    const unsigned char *h = s->input;
    if (got < 4 || h[0] != 31 || h[1] != 139 || h[2] != 8 || (h[3] & GZ_FLAG_RESERVED))
        return 0;
    int flags = h[3];
    int p = 4 + 6; // modification time, extra flags, operating system
    if (p > got)
        p = got;
    if (flags & GZ_FLAG_EXTRA) {
        if (p + 2 > got)
            return 0;
        int length = h[p] | h[p + 1] << 8;
        p += 2;
        if (p + length > got)
            return 0;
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
            return 0;
        p += 2;
    }
    z_stream *z = &s->inflate_state;
    if (inflateInit2(z, -15) != Z_OK)
        return 0;
    s->inflating = 1;
    z->next_in = s->input + p;
    z->avail_in = (uInt)(got - p);
    z->next_out = s->output;
    z->avail_out = STREAM_GZ_OUTPUT_BYTES;
    s->read_pointer = s->output;
    return 1;
}

static void report_damage(Stream *s, const char *what)
{
    print_messagef("Compressed data in \"%s\" %s after %d bytes", s->label, what, s->position);
}

int stream_gz_read(Stream *s, void *buffer, int n)
{
    if (n <= 0 || !s->inflating)
        return 0;
    unsigned char *out = (unsigned char *)buffer;
    z_stream *z = &s->inflate_state;
    int delivered = 0;
    for (;;) {
        int ready = (int)(z->next_out - s->read_pointer);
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
            z->next_out = s->output;
            z->avail_out = STREAM_GZ_OUTPUT_BYTES;
            s->read_pointer = s->output;
        }
        for (;;) {
            if (z->avail_in == 0) {
                z->next_in = s->input;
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
