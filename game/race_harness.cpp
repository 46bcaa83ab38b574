// The headless race harness.
#include "game/race_harness_internal.h"

#include "bike/bike_startup.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "core/core.h"
#include "core/globals.h"
#include "game/race_start.h"
#include "game/race_tick.h"
#include "game/settings.h"
#include "track/objects.h"
#include "track/track_load.h"

// Runs a race without a window: a track is chosen, a lineup filled, the race started and then
// stepped until race_harness_end frees it. The start functions differ only in the arguments they
// fill in; all of them end in race_harness_restart_skill. The track is not an argument but is kept
// in g_settings.track.index, so it has to be chosen before the start.
int race_harness_choose_track(const char *folder)
{
    if (!g_track_folders || g_track_count == 0) {
        track_discover();
        settings_set_track_options();
    }
    int i = track_folder_index(folder);
    if (i < 0) {
        print_messagef("race harness: no track '%.100s' in the data folder", folder ? folder : "");
        return 0;
    }
    g_settings.track.index = i;
    return 1;
}

void race_harness_lineup(int lineup[RIDER_SLOTS], int riders, int code)
{
    // With riders = 3, slots 0 to 2 get code; a count above RIDER_SLOTS fills every slot, and 0 or
    // less leaves all empty.
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        lineup[slot] = slot < riders ? code : 0;
}

int race_harness_start(const int *lineup, int timed_length, int laps, int seed_tick)
{
    return race_harness_start_skill(lineup, timed_length, laps, seed_tick, 0);
}

int race_harness_restart(const int *lineup, int playback, int record, int timed_length, int laps, int seed_tick)
{
    return race_harness_restart_skill(lineup, playback, record, timed_length, laps, seed_tick, 0);
}

int race_harness_start_skill(const int *lineup, int timed_length, int laps, int seed_tick, int skill)
{
    return race_harness_restart_skill(lineup, 0, 0, timed_length, laps, seed_tick, skill);
}

int race_harness_restart_skill(const int *lineup, int playback, int record, int timed_length, int laps, int seed_tick,
                               int skill)
{
    if (!bike_started()) {
        print_message("race harness: bike_startup has not run");
        return 0;
    }
    // Both globals are set before restart_race so that they are in force while it runs.
    g_track_render_mode = 1;
    g_tick = seed_tick;
    restart_race(lineup, playback, record, timed_length, laps, skill);
    // Success is read from g_track_path, which stays null when no track is loaded.
    return g_track_path != nullptr;
}

int race_harness_run(int ticks, int flags)
{
    for (int n = 0; n < ticks; n++) {
        race_step();
        if (!(flags & RACE_HARNESS_CHECK_FINITE))
            continue;
        // Scanning after each tick stops the run at the tick where a body first goes bad, before
        // later steps spread it.
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            int body = 0;
            if (g_riders[slot] && !bike_bodies_finite(g_riders[slot], &body)) {
                print_messagef("race harness: tick %d: rider %d body %d is not finite", g_tick, slot, body);
                return 0;
            }
        }
    }
    return 1;
}

void race_harness_end()
{
    race_free_riders();
    if (g_track_path)
        track_free();
    // Cleared so that a later start cannot take the old track for a loaded one, and a second call
    // skips track_free.
    g_track_path = nullptr;
}
