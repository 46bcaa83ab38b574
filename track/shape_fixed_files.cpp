// The seven shape files that every bike model uses, and their digest: riders whose shapes differ from
// the ones that ship with the program would collide differently, so the network client compares it.
#include "track/shape_file.h"

#include "core/digest.h"
#include "core/stream.h"

const char *const g_fixed_shape_names[BIKE_FIXED_SHAPE_COUNT] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

// The digest of the files that the data builder writes (tools/builder/shapes.cpp).
const char k_fixed_shapes_digest_hex[] = "5b46c6c420546f4e898a00919009189ae033edb0";

void shape_fixed_files_digest(char hex_out[41])
{
    Ripemd160State state;
    ripemd160_init(&state);
    for (const char *name : g_fixed_shape_names) {
        Stream *stream = stream_open(name, "rb");
        if (!stream)
            continue;
        char piece[1024];
        int n;
        while ((n = stream_read(stream, piece, (int)sizeof piece)) > 0)
            ripemd160_update(&state, piece, n);
        stream_close(stream);
    }
    ripemd160_final(&state);
    digest_to_hex(state.digest, hex_out);
}
