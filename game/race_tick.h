// The race tick: race_step advances the race by one tick of 1/128 s. Network riders are brought up to
// date, riders collide with the track and each other (the bike folder's collision pass, fastest
// first), dirt is thrown, the world takes its step, every rider drives (computer riders decide, the
// local rider of a server race is held after a false start), runs its physics and has its gates timed;
// then particles move, the start gates fall, the tick counter advances, and the time trial's laps are
// settled. The frame loop calls it once per simulated tick with a track loaded. Main thread only.
#pragma once

struct Bike;

void race_step();
// heap_sort order of Bike pointers, fastest frame body first: 1 when the first is slower, -1 when
// faster, 0 when equal.
int compare_rider_speed(const void *a, const void *b);
