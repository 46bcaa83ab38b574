// The race record and the race rules' settings.
#include "game/race.h"

#include "bike/race_link.h"
#include "game/autopilot.h"
#include "game/lap_timing.h"

// Holds the race's state and its rule settings as globals and puts them back to their starting
// values. race_reset clears the length and lap targets, so race_set_length has to come after it.
RaceState g_race;
int g_time_trial, g_view_slot;
float g_off_course_bias = 10, g_off_course_scale = 1.5f;

void race_rules_reset()
{
    g_off_course_bias = 10;
    g_off_course_scale = 1.5f;
}

void race_reset()
{
    g_race.timed_length = 0;
    g_race.laps = 0;
    g_race.halfway_lap = NOT_FIXED;
    g_race.start_procedure_tick = START_PROCEDURE_TICK;
    for (float &fall : g_race.start_gate_fall)
        fall = 1.0f;
    for (int &kind : g_race.kinds)
        kind = RIDER_REPLAYED;
    g_race.running_order_count = 0;
    g_race.final_lap = NOT_FIXED;
    g_bike_race.check_finished = check_finished;
    g_bike_race.find_line_target = find_line_target;
}

void race_set_length(int timed_length, int laps)
{
    g_race.timed_length = timed_length;
    g_race.laps = laps;
    if (timed_length == 0) {
        // Rounds up: 5 laps give 6 / 2 = 3, 4 laps give 5 / 2 = 2.
        g_race.halfway_lap = (laps + 1) / 2;
        g_race.final_lap = laps;
    } else {
        g_race.halfway_lap = NOT_FIXED;
        g_race.final_lap = NOT_FIXED;
    }
}

// Runs race_reset during static initialisation, since a zero-filled g_race would mean fallen gates
// and every slot RIDER_LOCAL.
static const int s_race_ready = (race_reset(), 1);
