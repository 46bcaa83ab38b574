// The "cameras" reader over arbitrary bytes: every camera is finite with a field of view that is not
// negative, and every gate-to-camera entry is -1 or a camera that exists or the one added next.
#include "fuzz/fuzz_support.h"
#include "track/track_load.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_path(data, size);
    if (!name)
        return 0;
    track_read_cameras(name);
    for (int i = 0; i < g_track_cameras.count; i++) {
        const TrackCamera *c = (const TrackCamera *)grow_array_at(&g_track_cameras, i);
        if (!std::isfinite(c->x) || !std::isfinite(c->y) || !std::isfinite(c->z) || !(c->fov >= 0.0f) ||
            !(c->autofovsize >= 0.0f) || !std::isfinite(c->fov) || !std::isfinite(c->autofovsize))
            abort();
    }
    for (int g : g_gate_cameras)
        if (g < -1 || g > g_track_cameras.count)
            abort();
    grow_array_free(&g_track_cameras);
    return 0;
}
