// Demo playback over arbitrary bytes: the header read as open_demo_playback reads the chosen demo,
// then up to 96 ticks of its frames played onto four replayed riders on the practice track, tick by tick as the race
// tick plays them (demos of more riders skip the frames of the rest), with a seek back and one forward
// on the way. Every body must stay finite; nothing may be left open.
#include "bike/bike_startup.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "bike/tick_harness_internal.h"
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "fuzz/fuzz_support.h"
#include "game/demo.h"
#include "game/race.h"
#include "game/race_harness_internal.h"
#include "track/track_startup.h"

#include <ode/ode.h>

#include <cstdlib>
#include <vector>

namespace {

enum { RIDERS = 4, TICK_LIMIT = 96 };

void check_riders()
{
    for (int slot = 0; slot < RIDERS; slot++) {
        int body = 0;
        if (g_riders[slot] && !bike_bodies_finite(g_riders[slot], &body))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The data folder is the builder's (KV_HOME, as CTest sets it); writes go to a private home.
    setenv("XDG_DATA_HOME", temp_folder("fuzz-demo_playback").c_str(), 1);
    dInitODE2(0);
    if (!track_startup(0) || !bike_startup() || !race_harness_choose_track("practice"))
        abort();
    std::vector<int> lineup(RIDER_SLOTS, 0);
    race_harness_lineup(lineup.data(), RIDERS, 2);
    if (!race_harness_start(lineup.data(), 0, 3, 1))
        abort();
    for (int slot = 0; slot < RIDERS; slot++) {
        g_race.kinds[slot] = RIDER_REPLAYED;
        bike_disable(g_riders[slot]);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_demo_arg = fuzz_input_path(data, size);
    if (!g_demo_arg)
        return 0;
    g_tick = 0;
    if (open_demo_playback()) {
        if (demo_rider_count < 0 || demo_rider_count > RIDER_SLOTS || demo_frame_size(g_demo_version) == 0)
            abort();
        for (int t = 0; t < TICK_LIMIT && g_demo_play_stream && stream_remaining(g_demo_play_stream) > 0; t++) {
            demo_read_frames();
            g_tick++;
            if (t == 40)
                seek_replay(-0.25f);
            if (t == 60)
                seek_replay(0.5f);
            check_riders();
        }
    }
    close_demo_playback();
    demo_rider_count = 0;
    g_demo_arg = nullptr;
    return 0;
}
