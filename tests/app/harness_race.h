// A whole race run by the headless race harness in the test's own process, for the program's
// end-to-end runs: computer riders on "practice" that hop from checkpoint to checkpoint (the harness's
// stand-in for riding) until the race's classification is done, recorded as a demo. What the race
// wrote in the test's home is handed back: the demo and its "@results.txt".
//
// Needs ODE initialised (the test main does it); starts and stops the track and bike folders itself.
#pragma once
#include "bike/bike_startup.h"
#include "core/globals.h"
#include "game/demo.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "game/standings.h"
#include "tests/support/test_util.h"
#include "track/track_startup.h"

#include <string>
#include <vector>

struct HarnessRace {
    std::string demo;    // the ".kvdemo" recording
    std::string results; // the "@results.txt" the race wrote at its end
    int ticks = 0;       // race ticks from the start to the classification
};

// Races riders computer riders over laps, hopping every hop_ticks, from the seed tick. False when a
// folder does not start, the race does not start or does not end within tick_limit ticks.
inline bool harness_race_record(int riders, int laps, int hop_ticks, int seed, int tick_limit, HarnessRace *out)
{
    if (!track_startup(0) || !bike_startup())
        return false;
    bool ok = race_harness_choose_track("practice");
    std::vector<int> lineup(RIDER_SLOTS, 0);
    race_harness_lineup(lineup.data(), riders, LINEUP_ROBOT);
    ok = ok && race_harness_restart(lineup.data(), 0, 1, 0, laps, seed);
    int start = g_tick;
    while (ok && !results_final && g_tick - start < tick_limit)
        ok = race_harness_run_hopping(1, hop_ticks, 0);
    ok = ok && results_final;
    out->ticks = g_tick - start;
    stop_demo_recording();
    race_harness_end();
    bike_shutdown();
    track_shutdown();
    std::string home = std::string(test_home_dir()) + "/Kelvarro/";
    ok = test_read_file(home + "demos/default.kvdemo", &out->demo) && ok;
    ok = test_read_file(home + "results.txt", &out->results) && ok;
    return ok;
}
