// How many bytes a reading stream can still deliver, so that readers can check a declared body size
// against the data before they allocate for it; and which file a stream reads.
#include "core/stream.h"

#include <sys/stat.h>

int stream_file_key(const Stream *s, FileKey *key)
{
    *key = FileKey{0, 0, 0, 0, 0, 0};
    struct stat st;
    if (!s->file || fstat(fileno(s->file), &st) != 0)
        return 0;
    const int64_t modified = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    *key = FileKey{(uint64_t)st.st_dev, (uint64_t)st.st_ino, (int64_t)st.st_size, modified, s->base, s->gzip};
    return 1;
}

int file_key_equal(const FileKey *a, const FileKey *b)
{
    return a->device == b->device && a->inode == b->inode && a->size == b->size &&
           a->modified_ns == b->modified_ns && a->base == b->base && a->gzip == b->gzip &&
           (a->device | a->inode) != 0;
}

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
