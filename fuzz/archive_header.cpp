// The ".saf" archive reader over arbitrary bytes: the bytes are an archive in an otherwise empty data
// folder; the index is built and every member it lists is opened and read to its end.
#include "core/stream.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_make_folder("archive");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_write_file(fuzz_make_folder("archive") + "/a.saf", data, size);
    vfs_reset_for_tests();
    message_ring_clear();
    vfs_build_index();
    for (int i = 0; i < g_file_index.count; i++) {
        const FileIndexEntry *e = (const FileIndexEntry *)grow_array_at(&g_file_index, i);
        if (e->offset < 0 || e->size < 0 || (int64_t)e->offset + e->size > 2147483647)
            abort();
        if (!e->member)
            continue;
        std::string name = std::string("@") + e->name;
        Stream *s = stream_open(name.c_str(), "rb");
        if (!s)
            continue;
        char buffer[4096];
        while (stream_read(s, buffer, sizeof buffer) > 0) {
        }
        stream_close(s);
    }
    vfs_list_names();
    return 0;
}
