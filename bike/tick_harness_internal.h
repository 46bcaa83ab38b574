// A race tick without the game shell: the collision pass of the race tick (bike/collision_pass.h),
// one world step of g_sim_step, the contact group emptied, bike_step for every bike, and g_tick
// advanced. For tests, benchmarks and tools that ride bikes on g_terrain without a race. Main thread
// only, after bike_startup.
#pragma once
#include "bike/bike.h"
#include "bike/body_set.h"
#include "bike/collision_pass_internal.h"

enum {
    HARNESS_CHECK_FINITE = 1, // check every body's pose and velocities after the tick
};

// One whole tick; flags are HARNESS_CHECK_FINITE and the BIKE_PASS_* switches of the collision pass.
// With HARNESS_CHECK_FINITE: 1 when every body is finite afterwards, else 0 with a message naming the
// bike and body. Without it: 1. 0 with a message (nothing done) before bike_startup.
int harness_tick(Bike *const *bikes, int count, int flags);
// Places a bike in its reset pose on g_terrain at (x, z) facing heading (a turn about world y; 0 faces
// -z), its tyres just clear of the ground: lowered into it and then lifted in steps of 1/64 ft while
// bike_collide_ground reports a contact, and the contact group emptied, as a race start does.
void harness_place_bike(Bike *bike, float x, float z, float heading);
// The same rolled by lean about the bike's own long axis first (positive leans to the rider's left), so
// that the tyres meet the ground beside the line they stand on.
void harness_place_bike_leaning(Bike *bike, float x, float z, float heading, float lean);
// Every body's linear velocity becomes v, each wheel spins as if rolling at v along the bike, and the
// rider's velocity samples read v, as if it had moved so for a while.
void harness_set_velocity(Bike *bike, const float v[3]);
