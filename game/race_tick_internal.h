// The steps of the race tick that its tests and benchmarks take apart, and the two calls of the tick
// they may replace (the dirt spray of one rider and the world step), which default to the real ones.
#pragma once
#include <ode/ode.h>

struct Bike;

extern void (*g_race_emit_roost)(Bike *bike, int contacts_fresh); // bike_emit_roost
extern void (*g_race_world_step)(dWorldID world, dReal step);     // dWorldStep

// The false-start rule of a server race for the local rider: a rider held by a penalty gets the
// brakes and the clutch out; one that leaves its start spot by 3 ft or more before the drop is held
// until 15 s after it, with a message.
void race_false_start_rule(Bike *bike);
// The start gates of one tick: after the (reference) drop each standing gate falls by 8 ticks' worth
// a second, a gate struck this tick waits; every gate still up shows its fall.
void race_step_start_gates();
// Every start place's gate stands (fall 1) and its statue shows it.
void race_raise_start_gates();
// The statue of start place g turned to its fall value.
void race_pose_start_gate(int g);
// The time trial's lap logic, after everything else of the tick; laps_before: the laps completed by
// slot 0 and slot 1 before the tick.
void race_time_trial_laps(const int laps_before[2]);
