// Streams: opening game files and paths, plain and gzip reading, writing, backups.
#include "core/stream.h"
#include "core/vfs_internal.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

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
    s->inflate_state = nullptr;
    s->read_pointer = s->read_end = s->ahead;
    size_t n = strlen(label);
    if (n >= sizeof s->label)
        n = sizeof s->label - 1;
    memcpy(s->label, label, n);
    s->label[n] = 0;
}

// A folder opens for reading on this system; the layer treats it as no file.
static FILE *open_file(const char *path, const char *mode)
{
    FILE *f = fopen(path, mode);
    if (f && mode_reads(mode)) {
        struct stat st;
        if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
            fclose(f);
            return nullptr;
        }
    }
    return f;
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
    for (int n = 1; n < 10000; n++) {
        snprintf(name, sizeof name, "%s.~%d~", path, n);
        FILE *probe = fopen(name, "rb");
        if (probe) {
            fclose(probe);
            continue;
        }
        dst = fopen(name, "wb");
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

int vfs_open_file(Stream *s, const char *path, const char *mode)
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
    FILE *f = open_file(path, open_mode);
    int gzip = 0;
    char gz_path[1024];
    if (!f && reads && strlen(path) + 3 <= 1022 && vfs_concat(gz_path, sizeof gz_path, path, ".gz")) {
        f = open_file(gz_path, open_mode);
        gzip = f != nullptr;
    }
    if (!f)
        return 0;
    reset_record(s, f, gzip ? gz_path : path);
    s->gzip = gzip;
    if (gzip && !stream_gz_begin(s)) {
        stream_gz_end(s);
        fclose(f);
        s->file = nullptr;
        return 0;
    }
    return 1;
}

// Opens an index entry: a plain file, an archive member or a ".gz" file found by the index.
static int open_entry(Stream *s, const FileIndexEntry *e, int gzip)
{
    FILE *f = fopen(e->path, "rb");
    if (!f)
        return 0;
    reset_record(s, f, e->path);
    s->base = e->offset;
    s->limit = e->size;
    s->gzip = gzip;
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
        if (vfs_open_file(s, path, mode))
            return 1;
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
        return open_entry(s, &entries[plain], 0);
    if (packed >= 0)
        return open_entry(s, &entries[packed], 1);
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
