// Lap timing against the track's lap sequence, the finish rule, the expected time of a stretch, the
// off-course rule and the running-order comparison.
//
// A rider's progress is counted in lap-sequence positions 0, 1, 2, ... without end: position i uses
// entry i of the first lap while i < F, then the normal-lap entries over and over (F and N are the
// track's first-lap and normal-lap entry counts, g_track_timing). Lap 1 is positions 0 .. F - 1,
// lap m >= 2 is F + (m - 2)N .. F + (m - 1)N - 1; the last position of each lap is its lap line. Each
// Bike keeps its positions passed and the tick of each (-1 = missed or not known); only these
// operations and the gate crossing change them. A track without checkpoints has no timing: laps and
// lap times read 0. A normal lap of no entries (the editor can make one) counts as a lap that never
// ends. Main thread only.
#pragma once

struct Bike;
struct RunningOrderEntry;

enum {
    // The highest position a gate tick is kept for, plus one: more than a race of 1000 laps reaches
    // over the longest lap lists a track may have. Positions from outside (server lap records) beyond it
    // are refused.
    GATE_TICK_POSITIONS = 1 << 18,
};

int bike_gates_passed(const Bike *bike);
// The tick of position i, -1 when i is negative, past the list, or the position was missed.
int bike_gate_tick(const Bike *bike, int i);
// Stores the tick of position i, growing the list with -1 entries as needed. Positions below 0 or at
// GATE_TICK_POSITIONS and beyond, and a list that cannot grow, change nothing.
void bike_set_gate_tick(Bike *bike, int i, int tick);
// Makes n (at least 0) the positions passed: keeps the ticks of positions below n, clears the finished
// flag when it goes back, and clears the stop marker.
void bike_rewind_gates(Bike *bike, int n);
// Laps completed: 0 with no timing or before the first lap line, else (passed - F) / N + 1.
int bike_laps_completed(const Bike *bike);
// The position within the current lap: passed in the first lap, then 1 .. N (1 right after a lap line).
int bike_gate_in_lap(const Bike *bike);
// The time of lap n (the last completed lap when n < 0) in seconds: from the gate drop (lap 1) or the
// previous lap line to this lap's line; 0 for a lap not completed or a lap line without a tick.
float bike_lap_time(const Bike *bike, int n);
// 1 when the rider has finished, and from then on: once the leader (the first of the running order)
// has crossed the final lap's line, a rider finishes at its next lap line crossed at or after the
// leader's tick there. Sets the rider's finished flag.
int check_finished(Bike *bike);
// The same rule without marking the rider: for drawing, which must not change the race.
int finish_rule_holds(const Bike *bike);
// The number of timing entries among positions 0 .. n - 1.
int timed_gate_count(int n);
// The ticks the field took from position a to position b: the mean over the running order of each
// rider's time (its mean over the normal laps past a, for a >= F), counting only complete stretches;
// DEFAULT_SPAN_TICKS when nobody has one.
int expected_span_time(int a, int b);
// 1 when the rider is off course at position i: it has taken longer from its last known position
// before i than off_course_bias seconds plus off_course_scale times the reference rider's time from
// i - 1 to i (the first rider of the running order past i with both ticks). 0 without a reference.
int is_off_course(const Bike *bike, int i);
// The ghost rule of a server race: 1 when rider passes through the local rider (the local rider is
// racing on course: not finished, past its first position and not off course at any of its last four
// positions, while the running order holds more than one rider and off_course_bias seconds have run
// since the gate drop; the other is finished, has passed no position, or is off course at one of its
// last four). May mark either rider finished (check_finished).
int rider_is_ghost(Bike *local, Bike *rider);
// The running order: more positions passed first, then the earlier tick, then the lower slot. A
// heap_sort compare function over RunningOrderEntry.
int compare_running_order(const void *x, const void *y);
// Sorts entries into that order. The order is total (slots differ), so this gives what heap_sort with
// compare_running_order gives, in a tenth of its time.
void sort_running_order(RunningOrderEntry *entries, int count);

// The laps completed by a count of positions passed: 0 below F, else (p - F) / N + 1. The same number
// is the lap a position p belongs to after the first (0 in the first lap).
int laps_of_positions(int p);
// The lap line of lap k: position (k - 1)N + F - 1, and 0 for k = 0; -1 when it does not exist
// (k < 0, a lap after the first on a track whose normal lap is empty, or beyond what an int counts).
int lap_line_position(int k);
