// What the three track-object fuzz targets share: a private folder under $TMPDIR, and the round trip
// of reading the input, saving what was made, reading that save and saving again, where both saves
// must be equal.
#pragma once
#include "core/core.h"
#include "track/objects.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/whole_file.h"
#include "track/objects_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string s_fuzz_dir;

static void fuzz_objects_setup(const char *target)
{
    s_fuzz_dir = fuzz_make_folder(target);
    // Names in the files are opened relative to the working folder: keep that one empty.
    if (chdir(s_fuzz_dir.c_str()) != 0)
        abort();
}

static std::string fuzz_objects_slurp(const std::string &path)
{
    std::string text;
    if (!read_whole_file(path, &text))
        abort();
    return text;
}

template <typename Read>
static void fuzz_objects_round_trip(const uint8_t *data, size_t size, Read read, int (*write)(const char *))
{
    const std::string in = s_fuzz_dir + "/in", first = s_fuzz_dir + "/first", second = s_fuzz_dir + "/second";
    fuzz_write_file(in, data, size);
    message_ring_clear();
    track_objects_init();
    read(in.c_str());
    if (!write(first.c_str()))
        abort();
    track_objects_init();
    read(first.c_str());
    if (!write(second.c_str()))
        abort();
    if (fuzz_objects_slurp(first) != fuzz_objects_slurp(second))
        abort();
    track_objects_free();
}
