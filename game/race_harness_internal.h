// The headless race: a sample track loaded without a window (textures left out, models and collision
// shapes read as the game reads them), a race started on it with restart_race from a lineup, and
// race_step run tick by tick, optionally checking every body of every rider after each tick. The
// tests, the benchmarks, the data builder and the fuzz targets share it, as will the computer riders'
// and the demos' tests and the program's end-to-end tests.
//
// Before use: the data folder found by the file layer (KV_HOME, as the tests set it), ODE initialised,
// track_startup and bike_startup (docs/HACKING.md). Main thread only.
#pragma once
#include "game/shell.h"

enum {
    RACE_HARNESS_CHECK_FINITE = 1, // every body of every rider finite after each tick
};

// Chooses the track folder in the "Track" setting, finding the tracks first when no list exists:
// 1 when folder is one of them, else 0 with a message.
int race_harness_choose_track(const char *folder);
// A lineup whose first riders slots hold code and whose other slots are empty.
void race_harness_lineup(int lineup[RIDER_SLOTS], int riders, int code);
// restart_race (lineup; playback and recording off; timed_length, laps; skill 0) with the race tick
// at seed_tick before it (the roster shuffle and the gate drop follow from it, so equal seeds give
// equal races) on the chosen track, headless. 1 when the track is loaded; 0 with a message before
// bike_startup, or when the track does not load.
int race_harness_start(const int *lineup, int timed_length, int laps, int seed_tick);
// The same with restart_race's playback and record flags (a null lineup is a time trial).
int race_harness_restart(const int *lineup, int playback, int record, int timed_length, int laps, int seed_tick);
// The same with the robot skill whose lines file the computer riders ride (0 novice .. 2 expert).
int race_harness_start_skill(const int *lineup, int timed_length, int laps, int seed_tick, int skill);
// Both: playback and record flags and the robot skill.
int race_harness_restart_skill(const int *lineup, int playback, int record, int timed_length, int laps, int seed_tick,
                               int skill);
// race_step ticks times. With RACE_HARNESS_CHECK_FINITE: 0 with a message naming the tick, slot and
// body at the first body whose pose or velocity is not finite; else 1.
int race_harness_run(int ticks, int flags);
// Every rider freed and the track freed; the track list stays.
void race_harness_end();
// A quick way round the track for races that need timing but not riding (demo tests, their seeds and
// benchmark: a race in seconds instead of minutes): the bike's front wheel is put 1.5 ft past the
// checkpoint of its next position (of lap-sequence position p), on the ground there (lifted where the
// ground would hold a body under it), its pose kept and its bodies stopped, so the next race tick
// times it there. Its timing and recordings stay as they were.
struct Bike;
void race_harness_hop(Bike *bike);
void race_harness_hop_to(Bike *bike, int position);
// race_harness_run where, once the gate has dropped, every computer rider hops to its next checkpoint
// every period ticks (slot s at the ticks where (tick + 7 s) mod period is 0).
int race_harness_run_hopping(int ticks, int period, int flags);
