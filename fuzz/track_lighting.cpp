// The "lighting" reader over arbitrary bytes: whatever the file says, the planes end within their
// ranges (near 2^-10 .. 0.875, far near .. 2^20), the sun vector is of unit length, every flare holds
// at most 8 elements and the fog density is finite and not negative.
#include "fuzz/fuzz_support.h"
#include "track/lighting.h"
#include "track/track_load.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_path(data, size);
    if (!name)
        return 0;
    track_read_lighting(name);
    const TrackLighting &l = g_track_lighting;
    if (!(l.near_plane >= 0.0009765625f && l.near_plane <= 0.875f) || !(l.far_plane >= l.near_plane && l.far_plane <= 1048576.0f))
        abort();
    float length = sqrtf(l.sun_vector[0] * l.sun_vector[0] + l.sun_vector[1] * l.sun_vector[1] + l.sun_vector[2] * l.sun_vector[2]);
    if (!(fabsf(length - 1.0f) < 1e-4f) || (l.dynamic_lighting != 0 && l.dynamic_lighting != 1))
        abort();
    for (int i = 0; i < g_lens_flares.count; i++) {
        const LensFlare *f = (const LensFlare *)grow_array_at(&g_lens_flares, i);
        if (f->element_count < 0 || f->element_count > LENS_FLARE_ELEMENTS || (f->kind != 0 && f->kind != 1))
            abort();
    }
    if (!std::isfinite(g_track_sky.fog_density) || g_track_sky.fog_density < 0.0f)
        abort();
    grow_array_free(&g_lens_flares);
    return 0;
}
