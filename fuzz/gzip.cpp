// A gzip stream read to the end from arbitrary bytes, in pieces of changing sizes.
#include "core/stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *f = fmemopen((void *)data, size, "rb");
    if (!f)
        return 0;
    static Stream s;
    s.file = f;
    s.base = 0;
    s.limit = STREAM_NO_LIMIT;
    s.position = 0;
    s.pushback = -1;
    s.gzip = 1;
    if (stream_gz_begin(&s)) {
        static unsigned char buffer[5000];
        int piece = 1 + data[0] % 64;
        long total = 0;
        for (;;) {
            int n = stream_read(&s, buffer, piece);
            if (n < 0 || n > piece)
                abort();
            if (n == 0 && stream_getc(&s) < 0)
                break;
            total += n;
            piece = piece * 7 % (int)sizeof buffer + 1;
            if (total > 64L << 20) // a bomb: enough of it
                break;
        }
        if (stream_seek(&s, 0) != 0)
            abort();
    }
    stream_close_keep(&s);
    return 0;
}
