// The collision pass of a race tick: every rider against the ground and the statues near it, then every
// pair of riders, fastest first. The race tick calls it before the world step (offline, for every rider
// not driven by demo frames; replayed riders get bike_collide_none instead), and so do the tick
// harness of the tests and tools, so there is one tick order. Every joint made goes into the contact
// group of g_physics and lasts one world step.
//
// Threads: main thread only, inside the race tick.
#pragma once

struct Bike;

enum {
    BIKE_PASS_MAX_BIKES = 160, // one per rider slot
};

// track_collide_rider for each bike (bike_collide_ground, then the statues of the grid cells near it),
// then bike_collide_bikes (a, b, 0) for every pair with a before b, the bikes sorted by the squared
// speed of their frame bodies, fastest first (ties in list order). Null entries are skipped; at most
// BIKE_PASS_MAX_BIKES count. The number of pairs that touched; 0 with a message before bike_startup.
int bike_collision_pass(Bike *const *bikes, int count);
