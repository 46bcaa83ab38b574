// The "billboards" reader over arbitrary bytes: what it makes is written back, read again and written
// again, and the two saves must be the same bytes.
#include "fuzz/track_objects_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_objects_setup("billboards");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_objects_round_trip(data, size, [](const char *name) { track_read_billboards(name); },
                            track_write_billboards_to);
    return 0;
}
