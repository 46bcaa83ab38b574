// What the fuzz targets share: a private folder under $TMPDIR that is removed at exit, and a file
// name that holds the current input.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

// Makes the target's folder "$TMPDIR/kv-fuzz-<tag>-XXXXXX" (removed with everything in it at exit)
// and makes it the data folder, with a home folder that does not exist, so that game files are looked
// for there alone. Returns its path; aborts when it cannot be made.
inline const std::string &fuzz_make_folder(const char *tag)
{
    static bool pointed = false;
    const std::string &path = temp_folder((std::string("fuzz-") + tag).c_str());
    if (!pointed) {
        pointed = true;
        setenv("KV_HOME", path.c_str(), 1);
        setenv("XDG_DATA_HOME", (path + "/no-home").c_str(), 1);
    }
    return path;
}

// Writes the input to the file at path; aborts when it cannot.
inline void fuzz_write_file(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        abort();
}

// A plain path that reads as the input: an in-memory file, so that nothing reaches the disk and
// nothing is left behind. Null when the input cannot be stored.
inline const char *fuzz_input_path(const uint8_t *data, size_t size)
{
    static int fd = -1;
    static char name[64];
    if (fd < 0) {
        fd = memfd_create("kv-fuzz-input", 0);
        if (fd < 0)
            abort();
        snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return nullptr;
    return name;
}
