// The pieces of the gate crossing that its tests take apart.
#pragma once

struct Bike;

// The lap-sequence entry of position p (the first lap, then the normal lap over and over); -1 for a
// negative p or a position past a track's lap lists.
int lap_entry_of_position(int p);
// 1 when position p is the last of a lap (its lap line).
int position_is_lap_line(int p);
// The position whose checkpoint the front wheel at (wheel_x, wheel_z) crosses this tick: offsets -3,
// -2, 0, +1, +2 from the positions passed, the first accepted; a position behind counts only after
// a position without a tick, and no position is looked at past an unpassed lap line. -1 for none.
int gate_scan(const Bike *bike, float wheel_x, float wheel_z);

enum {
    // How far beyond a checkpoint's reach the packed position is looked at; the packed front wheel
    // lies within a hundredth of a foot of the bike's own, a few tenths in a crash.
    WHEEL_POSITION_MARGIN = 2,
};
// The front wheel position (x, z) the rider is timed at. A replayed rider's is its front wheel's, set
// from its packed state. Any other rider near a checkpoint the scan looks at is timed where its packed
// state would put the wheel (packed_state_front_wheel), so a replay of its demo, which puts it there,
// passes every gate at the same tick; away from them the two positions give the same answer.
void timed_wheel_position(const Bike *bike, float *x, float *z);
