// ".saf" archives: a text header of "<size> <name>" lines ended by "-", then the members' bytes one
// after another in header order. A damaged archive adds nothing to the index.
#include "core/stream.h"
#include "core/vfs_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

enum { ARCHIVE_LINE_BYTES = 1024 };

// Reads bytes up to and including a line feed, at most size - 1 of them, and ends them with a zero.
// The count read (zero bytes in the line are kept), or -1 when the file ended or failed first.
static int read_header_line(FILE *f, char *line, int size)
{
    int n = 0;
    while (n < size - 1) {
        int c = getc_unlocked(f);
        if (c == EOF)
            break;
        line[n++] = (char)c;
        if (c == '\n')
            break;
    }
    line[n] = 0;
    if (n == 0 || ferror(f))
        return -1;
    return n;
}

static void collapse_slashes(char *name)
{
    char *out = name;
    for (char *in = name; *in; in++)
        if (!(*in == '/' && out > name && out[-1] == '/'))
            *out++ = *in;
    *out = 0;
}

// "Added \"<name>\"\n", put together without a format: an archive says it for each of its members.
static void report_member(const char *name)
{
    static const char k_before[] = "Added \"", k_after[] = "\"\n";
    char text[sizeof k_before + ARCHIVE_LINE_BYTES + sizeof k_after];
    size_t n = strlen(name);
    memcpy(text, k_before, sizeof k_before - 1);
    memcpy(text + sizeof k_before - 1, name, n);
    memcpy(text + sizeof k_before - 1 + n, k_after, sizeof k_after);
    print_message(text);
}

void vfs_read_archive(const char *path, int source)
{
    print_messagef("Indexing \"%s\"", path);
    FILE *f = fopen(path, "rb");
    if (!f) {
        print_messagef("Can't open \"%s\"", path);
        return;
    }
    int first = g_file_index.count;
    int64_t header = 0;
    int64_t total = 0; // member bytes so far
    const char *problem = nullptr;
    char line[ARCHIVE_LINE_BYTES];
    for (;;) {
        int n = read_header_line(f, line, sizeof line);
        if (n < 0) {
            problem = "fgets failed";
            break;
        }
        header += n;
        if (line[n - 1] != '\n') {
            problem = "Missing newline";
            break;
        }
        if (n == 2 && line[0] == '-')
            break;
        char *end;
        errno = 0;
        long size = strtol(line, &end, 10);
        if (end == line) {
            problem = "Missing terminator";
            break;
        }
        // The member's offset and end must be 32-bit positions of a stream.
        if (errno == ERANGE || size < 0 || size > 2147483647 || total + size > 2147483647) {
            problem = "Bad member size";
            break;
        }
        total += size;
        line[n - 1] = 0;
        char *name = *end ? end + 1 : end; // exactly one separator character
        char *copy = strdup(name);
        if (!copy) {
            problem = "strdup failed";
            break;
        }
        collapse_slashes(copy);
        FileIndexEntry e = {path, copy, 0, (int32_t)size, source, 1, 0, {0, 0}};
        if (!vfs_add_entry(&e)) {
            free(copy);
            problem = "strdup failed";
            break;
        }
        report_member(copy);
    }
    fclose(f);
    FileIndexEntry *entries = (FileIndexEntry *)g_file_index.data;
    if (problem || header + total > 2147483647) {
        print_message(problem ? problem : "Bad member size");
        for (int i = first; i < g_file_index.count; i++)
            free((void *)entries[i].name);
        g_file_index.count = first;
        return;
    }
    int64_t offset = header;
    for (int i = first; i < g_file_index.count; i++) {
        entries[i].offset = (int32_t)offset;
        offset += entries[i].size;
    }
}
