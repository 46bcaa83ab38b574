// How many bytes a reading stream can still deliver, so that readers can check a declared body size
// against the data before they allocate for it.
#include "core/stream.h"

#include <sys/stat.h>

long long stream_remaining(const Stream *s)
{
    if (!s->file || s->gzip)
        return -1;
    struct stat st;
    if (fstat(fileno(s->file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // The next byte from the source lies at base + position (position counts the pushed-back byte).
    long long in_file = (long long)st.st_size - ((long long)s->base + s->position);
    if (in_file < 0)
        in_file = 0;
    long long in_limit = (long long)s->limit - s->position;
    if (in_limit < 0)
        in_limit = 0;
    long long left = in_file < in_limit ? in_file : in_limit;
    return left + (s->pushback >= 0 ? 1 : 0);
}
