// Seeds of the demo playback fuzz target, recorded by the program itself: a short race of four riders
// on the practice track through the headless race harness (the riders hop from checkpoint to
// checkpoint), a time-trial lap, the race in the older frame format, and a cut recording. The races run
// on the data folder written by the steps before, with a home folder of their own that is removed
// afterwards; a fixed seed makes them the same every time.
#include "tools/builder/builder.h"

#include "bike/bike_startup.h"
#include "bike/packed_state.h"
#include "core/stream.h"
#include "game/demo.h"
#include "game/lap_timing.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "game/race_tick.h"
#include "game/standings.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

#include <ode/ode.h>

#include <cstdlib>
#include <string>

namespace {

std::string home_file(const std::string &home, const char *name)
{
    std::string bytes;
    read_whole_file(home + "/Kelvarro/" + name, &bytes);
    return bytes;
}

// The short race: four riders, 17 s from the start (the gate drops after 13 to 15 s).
std::string short_race(const std::string &home)
{
    std::vector<int> lineup(RIDER_SLOTS, 0);
    race_harness_lineup(lineup.data(), 4, 2);
    if (!race_harness_restart(lineup.data(), 0, 1, 0, 3, 13))
        return "";
    race_harness_run_hopping(17 * 128, 96, 0);
    stop_demo_recording();
    return home_file(home, "demos/default.kvdemo");
}

// A time-trial lap: the player hops round once from the lap line; the fastest lap is that lap.
std::string time_trial_lap(const std::string &home)
{
    if (!race_harness_restart(nullptr, 0, 0, 0, 1000, 17))
        return "";
    int laps = 0;
    for (int hops = 0; hops < 64 && g_riders[0] && laps < 2; hops++) {
        race_harness_run(40, 0);
        int before = bike_laps_completed(g_riders[0]);
        race_harness_hop(g_riders[0]);
        race_step();
        laps += g_riders[0] && bike_laps_completed(g_riders[0]) != before;
    }
    stop_demo_recording();
    return home_file(home, "practice/fastlap.kvdemo");
}

// The same race in the 26-byte frames of version 4: the rider's slide at the middle of its range.
std::string older_format(const std::string &demo, int riders)
{
    size_t at = 0;
    for (int line = 0; line < 2 + 2 * riders; line++) {
        at = demo.find('\n', at);
        if (at == std::string::npos)
            return "";
        at++;
    }
    std::string out = "KV04" + demo.substr(4, at - 4);
    for (size_t f = at; f + PACKED_STATE_BYTES <= demo.size(); f += PACKED_STATE_BYTES) {
        out += demo.substr(f, 20);
        out += (char)127;
        out += demo.substr(f + 34, 5);
    }
    return out;
}

bool seed(const BuilderContext &ctx, const char *name, const std::string &bytes)
{
    if (bytes.empty()) {
        fprintf(stderr, "demos: the %s seed was not recorded\n", name);
        return false;
    }
    return builder_write_seed(ctx, "demo_playback", name, bytes.data(), bytes.size());
}

} // namespace

bool build_demos(const BuilderContext &ctx)
{
    const std::string &home = temp_folder("builder-demos");
    setenv("KV_HOME", ctx.game_dir.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    vfs_reset_for_tests();
    dInitODE2(0);
    bool ok = bike_startup() && race_harness_choose_track("practice");
    std::string race = ok ? short_race(home) : "", lap = ok ? time_trial_lap(home) : "";
    race_harness_end();
    bike_shutdown();
    dCloseODE();
    vfs_reset_for_tests();
    return ok && seed(ctx, "short_race", race) && seed(ctx, "time_trial_lap", lap) &&
           seed(ctx, "short_race_v4", older_format(race, 4)) &&
           seed(ctx, "short_race_cut", race.substr(0, race.size() * 2 / 3 + 7));
}
