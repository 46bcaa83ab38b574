// Gate crossing and racing-line recording: once a tick after a rider's physics step, a human rider's
// line is recorded, a fall charges a computer rider's lines, the crossing of the next checkpoint of
// the lap sequence is timed, and at each timing checkpoint the racing lines are settled (a human's
// recording offered to the store, a computer rider's test run credited or charged); at a lap line the
// rider may finish (check_finished), and every crossing brings the standings up to date. Main thread
// only, inside the race tick.
#pragma once

struct Bike;

// One tick of gate timing and line recording for the rider; nothing on a track without checkpoints or
// for a rider who has finished.
void track_gates_and_lines(Bike *bike);
// 1 when b1 and b2 lie on different sides of the line through a1 and a2 (x and z only; a point on the
// line counts as the non-negative side). The segments a1a2 and b1b2 cross when this holds both ways.
int segments_cross(const float a1[3], const float a2[3], const float b1[3], const float b2[3]);
