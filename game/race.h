// The race that race management runs: the rider kinds, the race length and its lap targets, the start
// procedure and the fall of the start gates, the running order, and the race rules' two settings. The
// rest of the race lives with the folders that read it: the tick in g_tick (core/globals.h), the riders
// in g_riders (bike/packed_state.h), the gate drop tick in g_bike_race (bike/race_link.h), the
// starting gate's places in g_track_timing (track/objects.h). The race start sets them; the race tick,
// the standings, drawing and the network client read them. Main thread only.
#pragma once
#include "game/shell.h"

enum {
    NOT_FIXED = 1000000,          // a lap target or time that is not fixed yet
    NEVER_TICK = -1000000,        // a tick that never happened
    TICKS_PER_SECOND = 128,
    START_PROCEDURE_TICK = 640,   // 5 s: the start procedure begins
    TIME_TRIAL_START_TICK = 38400, // 300 s: a time trial starts past the start procedure and the drop
    DEFAULT_SPAN_TICKS = 7680,    // 60 s: the expected time of a stretch nobody has ridden
};
// The length of a race tick in seconds.
constexpr double RACE_TICK_SECONDS = 1.0 / TICKS_PER_SECOND;

// Who drives a rider slot.
enum RiderKind {
    RIDER_LOCAL = 0,    // this computer's controls (one slot at most)
    RIDER_REPLAYED = 1, // network states, demo frames, or an empty slot
    RIDER_COMPUTER = 2,
};

// One rider of the running order: its slot, the lap-sequence positions it has passed, and the tick of
// the last position passed that has one (0 when none has).
struct RunningOrderEntry {
    int slot;
    int passed;
    int tick;
};

struct RaceState {
    int timed_length; // race length in ticks; 0 = a race of laps only
    int laps;         // laps to ride (after the timed length)
    int halfway_lap;  // NOT_FIXED until known
    int final_lap;    // the last lap; NOT_FIXED until known
    int start_procedure_tick;           // START_PROCEDURE_TICK: the start board and the riders key off it
    float start_gate_fall[RIDER_SLOTS]; // per start place: 1 standing .. 0 fallen
    int kinds[RIDER_SLOTS];
    RunningOrderEntry running_order[RIDER_SLOTS];
    int running_order_count;
};
extern RaceState g_race;

extern int g_time_trial; // 1 while the race is a time trial
extern int g_view_slot;  // the rider the cameras and the HUD follow and the controls drive

// The race rules the race server may change: a rider is off course when it takes longer than
// off_course_bias seconds plus off_course_scale times the reference rider's time between two positions.
extern float g_off_course_bias;  // 10
extern float g_off_course_scale; // 1.5
// Puts both back to their defaults (at disconnect).
void race_rules_reset();

// Empties the race: every kind RIDER_REPLAYED, no running order, no length, the lap targets not fixed,
// every start gate standing; and links the bike code's race hooks (g_bike_race) to check_finished and
// find_line_target. The riders themselves are not touched. The race starts so.
void race_reset();
// The race length of a new race: timed length and laps; a race of laps only (timed length 0) fixes its
// halfway lap at (laps + 1) / 2 and its final lap at laps, a timed race leaves both NOT_FIXED.
void race_set_length(int timed_length, int laps);
