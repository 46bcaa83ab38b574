// The race start: restart_race turns a lineup into a race on the chosen track (loading the track when
// it changed), and reset_local_rider restarts a time-trial attempt. Beside them the race globals that
// the race start sets and the race tick reads. Main thread only, between frames.
#pragma once
#include "game/race.h"

struct Bike;

// Lineup codes, one per rider slot.
enum LineupCode {
    LINEUP_EMPTY = 0,              // the next demo rider while the playback demo has riders left
    LINEUP_HUMAN = 1,              // this computer's player (the first one only)
    LINEUP_ROBOT = 2,              // the next computer rider of the shuffled roster
    LINEUP_ROBOT_TWO_STROKE = 3,
    LINEUP_ROBOT_FOUR_STROKE = 4,
    LINEUP_SERVER = 5,             // a rider the race server described
    LINEUP_NUMBERED = 1000,        // 1000 + N: the computer rider numbered N, showing N
};

extern float start_spot[3];     // the local rider's frame position on the start
extern int false_start_hold;    // ticks of false-start penalty left
extern int best_lap_ticks;      // time trial: the best lap so far, 0 = none
extern int last_lap_ticks;      // time trial: the last lap, 0 = none
extern int g_lines_skill;       // the robot skill whose lines the store holds, -1 = none loaded
extern int g_force_reload;      // the console's "forcereload": the next race start loads the track again

// Starts a race. lineup: RIDER_SLOTS codes, or null for a time trial (the player alone in slot 0,
// from tick TIME_TRIAL_START_TICK); g_net_link.lineup makes it the race server's race (its track,
// gate drop, start places and riders). playback: ride against the demo chosen for playback; record:
// record a demo; timed_length: ticks of racing before the laps (0 = laps only); laps; skill: the
// robot skill 0 .. 2 whose lines file the computer riders learn from. The track is the "Track"
// setting's unless the demo or the server gives one; a track that does not load leaves no race.
void restart_race(const int *lineup, int playback, int record, int timed_length, int laps, int skill);
// A new time-trial attempt: every rider but slot 0 freed, slot 0 put on the track at the lap-sequence
// position two before the first lap line, its gates rewound to it.
void reset_local_rider();
// Frees every rider with its engine sound ("Deallocating bikes", "Finished deallocating bikes" in the
// log); the running order empties. Shutdown calls it too.
void race_free_riders();
// Frees the rider of one slot with its engine sound; the slot is empty (kind RIDER_REPLAYED).
void race_free_rider(int slot);
// Makes the rider of a slot from its description (the model through race_model_alias) with its
// engine sound: the bike, or null when it cannot be made (the slot stays empty).
Bike *race_make_rider(int slot, const RiderDescription &d);
