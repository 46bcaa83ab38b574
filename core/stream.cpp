// Streams: opening game files and paths, plain and gzip reading, writing, backups.
#include "core/stream.h"
#include "core/vfs_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static bool mode_reads(const char *mode)
{
    return strchr(mode, 'r') && !strchr(mode, '+');
}

static void reset_record(Stream *s, FILE *file, const char *label)
{
    s->file = file;
    s->base = 0;
    s->limit = STREAM_NO_LIMIT;
    s->position = 0;
    s->pushback = -1;
    s->gzip = 0;
    s->compressed_limit = 0;
    s->compressed_read = 0;
    s->ended = 0;
    s->bounded = 0;
    s->open_limit = STREAM_NO_LIMIT;
    s->inflate_state = nullptr;
    s->read_pointer = s->read_end = s->ahead;
    size_t n = strlen(label);
    if (n >= sizeof s->label)
        n = sizeof s->label - 1;
    memcpy(s->label, label, n);
    s->label[n] = 0;
}

// Opens path for reading. Only regular files are data: a folder is no file, and a device, a pipe or a
// socket is refused with a message, since reading one may never end or never begin (it is opened
// without waiting for a writer, and only looked at). Other modes open as the C library does. With
// unchecked given, the open is first held beneath the search folder the path lies in; *unchecked is
// set when that could not settle whether the file lies inside the search folders.
static FILE *open_file(const char *path, const char *mode, bool *refused = nullptr, bool *unchecked = nullptr)
{
    if (!mode_reads(mode))
        return fopen(path, mode);
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    bool sure = false;
    if (unchecked)
        fd = vfs_open_beneath(path, flags, &sure);
    if (!sure)
        fd = open(path, flags);
    if (unchecked)
        *unchecked = !sure;
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        print_messagef("Refused '%.900s': not a regular file", path);
        close(fd);
        if (refused)
            *refused = true;
        return nullptr;
    }
    // O_NONBLOCK does nothing to a regular file: it stays.
    FILE *f = fdopen(fd, "rb");
    if (!f)
        close(fd);
    return f;
}

// Creates path for writing, exclusively and without following a link: the name must not exist (so a
// link planted under it is not written through). -1 when it cannot be made.
static int create_exclusive(const char *path)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
}

static unsigned char s_copy_block[65536];

// Copies an existing file to the first free "<path>.~N~". 1 when there was nothing to copy or the
// copy is complete.
static int make_backup(const char *path)
{
    FILE *src = open_file(path, "rb");
    if (!src)
        return 1;
    char name[1024];
    FILE *dst = nullptr;
    // A name is taken when anything has it, a link to nowhere included, so that a backup never goes
    // through a link planted under its name.
    for (int n = 1; n < 10000; n++) {
        snprintf(name, sizeof name, "%s.~%d~", path, n);
        int fd = create_exclusive(name);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        dst = fdopen(fd, "wb");
        if (!dst)
            close(fd);
        break;
    }
    if (!dst) {
        fclose(src);
        return 0;
    }
    int ok = 1;
    for (;;) {
        size_t got = fread(s_copy_block, 1, sizeof s_copy_block, src);
        if (got > 0 && fwrite(s_copy_block, 1, got, dst) != got) {
            ok = 0;
            break;
        }
        if (got < sizeof s_copy_block) {
            if (ferror(src))
                ok = 0;
            break;
        }
    }
    fclose(src);
    if (fclose(dst) != 0)
        ok = 0;
    return ok;
}

// The file of a reading open must lie inside a search folder (links resolved); otherwise it is closed
// with a message. label is the name the caller asked for.
static int keep_if_inside(Stream *s, const char *label)
{
    if (vfs_file_inside_search_dirs(fileno(s->file), s->label))
        return 1;
    print_messagef("Refused '%.900s': it leads outside the game's folders", label);
    stream_gz_end(s);
    fclose(s->file);
    s->file = nullptr;
    return 0;
}

// vfs_open_file, and for the reading opens of "@" names with the file kept only when it lies inside
// the search folders (inside set, label the "@" name for the message).
// refused, when given, is set when a file is there but may not be read.
static int open_path(Stream *s, const char *path, const char *mode, bool inside, const char *label,
                     bool *refused = nullptr)
{
    s->file = nullptr;
    s->inflate_state = nullptr;
    bool reads = mode_reads(mode);
    if (!reads)
        vfs_make_parent_dirs(path);
    const char *open_mode = mode;
    if (mode[0] == '~') {
        open_mode = mode + 1;
        if (strlen(path) > 1000 || !make_backup(path))
            return 0;
    }
    bool unchecked = false;
    bool *check = inside && reads ? &unchecked : nullptr;
    FILE *f = open_file(path, open_mode, refused, check);
    int gzip = 0;
    char gz_path[1024];
    if (!f && reads && strlen(path) + 3 <= 1022 && vfs_concat(gz_path, sizeof gz_path, path, ".gz")) {
        f = open_file(gz_path, open_mode, refused, check);
        gzip = f != nullptr;
    }
    if (!f)
        return 0;
    reset_record(s, f, gzip ? gz_path : path);
    s->gzip = gzip;
    if (unchecked && !keep_if_inside(s, label)) {
        if (refused)
            *refused = true;
        return 0;
    }
    if (gzip && !stream_gz_begin(s)) {
        stream_gz_end(s);
        fclose(f);
        s->file = nullptr;
        return 0;
    }
    return 1;
}

int vfs_open_file(Stream *s, const char *path, const char *mode)
{
    return open_path(s, path, mode, false, path);
}

// Opens an index entry: a plain file, an archive member or a ".gz" file found by the index.
static int open_entry(Stream *s, const FileIndexEntry *e, int gzip, const char *label)
{
    bool unchecked = false;
    FILE *f = open_file(e->path, "rb", nullptr, &unchecked);
    if (!f)
        return 0; // the index holds regular files only, but the file may have changed since
    reset_record(s, f, e->path);
    s->base = e->offset;
    s->limit = e->size;
    s->gzip = gzip;
    if (unchecked && !keep_if_inside(s, label))
        return 0;
    if (fseek(f, e->offset, SEEK_SET) != 0 || (gzip && !stream_gz_begin(s))) {
        stream_gz_end(s);
        fclose(f);
        s->file = nullptr;
        return 0;
    }
    return 1;
}

int stream_open_into(Stream *s, const char *name, const char *mode)
{
    s->file = nullptr;
    s->inflate_state = nullptr;
    vfs_build_index();
    if (name[0] != '@')
        return vfs_open_file(s, name, mode);
    const char *rel = name + 1;
    if (!vfs_name_allowed(rel)) {
        print_messagef("Refused file name \"%s\"", name);
        return 0;
    }
    char path[VFS_NAME_BYTES];
    for (int i = 0; vfs_search_dir(i); i++) {
        const char *dir = vfs_search_dir(i);
        if (!vfs_concat(path, sizeof path, dir, rel)) {
            // A cut name would be another file.
            print_messagef("File name too long: \"%.200s...\"", name);
            return 0;
        }
        bool refused = false;
        if (open_path(s, path, mode, true, name, &refused))
            return 1;
        if (refused)
            return 0; // a file that is there but may not be read: no other copy stands in for it
    }
    if (!mode_reads(mode))
        return 0;
    size_t n = strlen(rel);
    char *gz_name = (char *)alloc_or_exit(n + 4);
    memcpy(gz_name, rel, n);
    memcpy(gz_name + n, ".gz", 4);
    int plain = vfs_find_entry(&g_file_index, rel);
    int packed = vfs_find_entry(&g_file_index, gz_name);
    free(gz_name);
    const FileIndexEntry *entries = (const FileIndexEntry *)g_file_index.data;
    if (plain >= 0 && (packed < 0 || entries[packed].source >= entries[plain].source))
        return open_entry(s, &entries[plain], 0, name);
    if (packed >= 0)
        return open_entry(s, &entries[packed], 1, name);
    return 0;
}

Stream *stream_open(const char *name, const char *mode)
{
    Stream *s = (Stream *)malloc(sizeof(Stream));
    if (!s)
        return nullptr;
    if (!stream_open_into(s, name, mode)) {
        free(s);
        return nullptr;
    }
    return s;
}

Stream *stream_create_fresh(const char *path)
{
    vfs_make_parent_dirs(path);
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISDIR(st.st_mode))
        unlink(path); // the name itself goes, never what a link points at
    int fd = create_exclusive(path);
    if (fd < 0)
        return nullptr; // someone made the name again in between, or the folder refuses it
    FILE *f = fdopen(fd, "wb");
    Stream *s = f ? (Stream *)malloc(sizeof(Stream)) : nullptr;
    if (!s) {
        if (f)
            fclose(f);
        else
            close(fd);
        unlink(path);
        return nullptr;
    }
    reset_record(s, f, path);
    return s;
}

int stream_close_keep(Stream *s)
{
    stream_gz_end(s);
    s->read_pointer = s->read_end = nullptr;
    int result = s->file ? fclose(s->file) : EOF;
    s->file = nullptr;
    return result;
}

int stream_close(Stream *s)
{
    if (!s)
        return EOF;
    int result = stream_close_keep(s);
    free(s);
    return result;
}

// Reads the next plain bytes ahead, within the limit; false when none came. The buffer is empty.
static bool read_ahead(Stream *s)
{
    int want = s->limit - s->position;
    if (want > STREAM_READ_AHEAD_BYTES)
        want = STREAM_READ_AHEAD_BYTES;
    size_t got = want > 0 ? fread(s->ahead, 1, (size_t)want, s->file) : 0;
    s->read_pointer = s->ahead;
    s->read_end = s->ahead + got;
    return got > 0;
}

int stream_getc_refill(Stream *s)
{
    if (s->pushback >= 0) {
        int c = s->pushback;
        s->pushback = -1;
        return c;
    }
    if (s->position >= s->limit)
        return -1;
    if (s->gzip) {
        unsigned char byte;
        if (stream_gz_read(s, &byte, 1) != 1)
            return -1;
        s->position++;
        return byte;
    }
    if (!read_ahead(s))
        return -1;
    s->position++;
    return *s->read_pointer++;
}

char *stream_gets(Stream *s, char *buffer, int n)
{
    if (n <= 0)
        return nullptr;
    int k = 0;
    int c = 0;
    while (k < n - 1) {
        c = stream_getc(s);
        if (c < 0)
            break;
        buffer[k++] = (char)c;
        if (c == '\n')
            break;
    }
    buffer[k] = 0;
    if (k == 0 && c < 0)
        return nullptr;
    return buffer;
}

// Plain bytes for stream_read after the buffer was emptied: large reads go straight to the caller.
static int read_plain(Stream *s, unsigned char *out, int want)
{
    if (want >= STREAM_READ_AHEAD_BYTES)
        return (int)fread(out, 1, (size_t)want, s->file);
    if (!read_ahead(s))
        return 0;
    int k = (int)(s->read_end - s->read_pointer);
    if (k > want)
        k = want;
    memcpy(out, s->read_pointer, (size_t)k);
    s->read_pointer += k;
    return k;
}

int stream_read(Stream *s, void *buffer, int n)
{
    if (n <= 0)
        return 0;
    unsigned char *out = (unsigned char *)buffer;
    int got = 0;
    if (s->pushback >= 0) {
        out[got++] = (unsigned char)s->pushback;
        s->pushback = -1;
    }
    int ready = (int)(s->read_end - s->read_pointer);
    if (ready > s->limit - s->position)
        ready = s->limit - s->position; // inflated bytes past a bound stay undelivered
    if (ready > 0 && got < n) {
        int k = ready < n - got ? ready : n - got;
        memcpy(out + got, s->read_pointer, (size_t)k);
        s->read_pointer += k;
        s->position += k;
        got += k;
    }
    int room = s->limit - s->position;
    int want = n - got < room ? n - got : room;
    if (want > 0) {
        int k = s->gzip ? stream_gz_read(s, out + got, want) : read_plain(s, out + got, want);
        s->position += k;
        got += k;
    }
    return got;
}

// Keeps the limit the open gave before the first bound lowers it.
static void keep_open_limit(Stream *s)
{
    if (!s->bounded) {
        s->open_limit = s->limit;
        s->bounded = 1;
    }
}

void stream_bound(Stream *s, long long bytes)
{
    keep_open_limit(s);
    if (bytes < 0)
        bytes = 0;
    s->limit = bytes < s->open_limit ? (int32_t)bytes : s->open_limit;
}

int32_t stream_bound_next(Stream *s, long long bytes)
{
    const int32_t before = s->limit;
    keep_open_limit(s);
    const long long end = (long long)s->position + (bytes > 0 ? bytes : 0);
    if (end < s->limit)
        s->limit = (int32_t)end;
    return before;
}

void stream_bound_restore(Stream *s, int32_t limit)
{
    s->limit = limit;
}

int stream_bound_cut(Stream *s)
{
    if (!s->bounded || s->limit >= s->open_limit || s->position < s->limit)
        return 0;
    // Bytes already taken from the source beyond the bound (inflated ones) say it at once; otherwise
    // one more byte is asked of the source.
    if (s->read_pointer && s->read_pointer < s->read_end)
        return 1;
    unsigned char byte;
    if (s->gzip)
        return stream_gz_read(s, &byte, 1) == 1;
    return s->file && fread(&byte, 1, 1, s->file) == 1;
}

int stream_seek(Stream *s, int position)
{
    if (s->gzip || position < 0 || position >= s->limit)
        return 0;
    if (fseek(s->file, (long)s->base + position, SEEK_SET) != 0)
        return 0;
    s->read_pointer = s->read_end = s->ahead;
    s->pushback = -1;
    s->position = position;
    return 1;
}

int stream_putc(Stream *s, int byte)
{
    return putc(byte, s->file) != EOF ? 1 : 0;
}

int stream_puts(Stream *s, const char *text)
{
    return fputs(text, s->file);
}

int stream_write(Stream *s, const void *data, int n)
{
    if (n <= 0)
        return 0;
    return (int)fwrite(data, 1, (size_t)n, s->file);
}

int stream_printf(Stream *s, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(s->file, format, ap);
    va_end(ap);
    return n;
}

int stream_flush(Stream *s)
{
    return fflush(s->file);
}

void vfs_reset_for_tests()
{
    vfs_forget_index();
    vfs_forget_search_dirs();
}
