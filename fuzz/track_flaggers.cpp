// The "flaggers" reader over arbitrary bytes, against three checkpoints: the boards and flaggers it
// makes name billboards that exist, every checkpoint number is -1..2, the travel time is above 0.
#include "fuzz/fuzz_support.h"
#include "track/objects.h"
#include "track/track_load.h"
#include "track/objects_internal.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_path(data, size);
    if (!name)
        return 0;
    track_objects_init();
    g_track_timing.checkpoint_count = 3;
    track_read_flaggers(name);
    auto billboard_ok = [](int b) { return b >= 0 && b < g_billboards.count; };
    if ((g_starter_board.billboard != -1 && !billboard_ok(g_starter_board.billboard)) ||
        (g_lap_board.billboard != -1 && !billboard_ok(g_lap_board.billboard)) || !(g_starter_board.travel_time > 0.0f))
        abort();
    for (int i = 0; i < g_flaggers.count; i++) {
        const Flagger *f = (const Flagger *)grow_array_at(&g_flaggers, i);
        if (!billboard_ok(f->billboard))
            abort();
        for (int c : f->checkpoints)
            if (c < -1 || c > 2)
                abort();
    }
    g_track_timing.checkpoint_count = 0;
    track_objects_free();
    grow_array_free(&g_flaggers);
    return 0;
}
