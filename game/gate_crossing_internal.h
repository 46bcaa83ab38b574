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
