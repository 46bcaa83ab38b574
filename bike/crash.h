// Crashes and bike collisions: the ground pass of a bike, the empty pass of replayed riders, one
// foreign shape against all parts of a bike (statues, other bikes), the bike-to-bike pass, the three
// crash triggers, the rope and tether that bring a thrown rider back, and the loose feet of a crashed
// rider. Main thread only, inside the race tick; every joint made here goes into the contact group of
// g_physics and lasts one world step.
#pragma once
#include <ode/ode.h>

#include "bike/bike.h"

struct CollisionShape;

// Part masks of the collision results.
enum {
    BIKE_PART_FRAME = 1,
    BIKE_PART_FRONT_WHEEL = 2,
    BIKE_PART_REAR_WHEEL = 4,
    BIKE_PART_FORK_UPPER = 8,
    BIKE_PART_FORK_LOWER = 16,
    BIKE_PART_SWINGARM = 32,
    BIKE_PART_RIDER = 64,
    BIKE_PART_FRONT_END = BIKE_PART_FRONT_WHEEL | BIKE_PART_FORK_LOWER,
    BIKE_CRASH_DELAYS = 16,
    // The longest recovery delay taken from the table: a bit over two hours of resting ticks.
    BIKE_CRASH_DELAY_MAX = 1000000,
};

// Extra resting ticks before the recovery after crash number k (0..15; later crashes use entry 15).
// All 0 at program start; the race server's "knockout" command fills it. A crash clamps the entry it
// uses to 0..BIKE_CRASH_DELAY_MAX, so a negative or huge entry from the server never leaves the rider
// detached for ever.
extern int g_crash_delays[BIKE_CRASH_DELAYS];
// The crash timer a crash starts with: 512 plus the clamped delay entry of crash number crash_count.
int crash_start_timer(int crash_count);

// Starts a crash: the rider joint detached, the feet loosened with the rider's velocity at them, the
// crash timer set and the crash counted.
void bike_start_crash(Bike *bike);

// The ground pass: tyres, then the part shapes; non-zero when anything touches. Starts a crash when the
// rider lands upside down faster than 5 ft/s; sets the stop marker when a part other than the tyres and
// frame touches.
int bike_collide_ground(Bike *bike);
// The pass of a rider moved by received or recorded states: nothing, 0.
int bike_collide_none(Bike *bike);
// A foreign shape (body null for a static object; pose as floats, rotation row by row) against every
// part of bike with mode (SHAPE_MODE_*); the front wheel and fork parts only test when test_front is
// set. The mask of bike's parts touched.
int collide_bike_with_part(Bike *bike, CollisionShape *shape, dBodyID body, const float position[3],
                           const float rotation[9], int mode, int test_front);
// The same with contact joints, and a crash when the rider is struck faster than 20 ft/s.
int bike_collide_object(Bike *bike, CollisionShape *shape, dBodyID body, const float position[3],
                        const float rotation[9]);
// Every part of a against every part of b (remote: b is a network rider, so b's front end only tests
// against a's rear parts); sets the collision timers of a ram or a head-on contact. The mask of b's
// parts touched by a. A whole-bike bounding test runs first; it changes no result.
int bike_collide_bikes(Bike *a, Bike *b, int remote);
// The same without the bounding test (for comparing the two).
int bike_collide_bikes_unbounded(Bike *a, Bike *b, int remote);
// A sphere about the frame's position that holds every part shape and tyre of the bike.
float bike_bounding_radius(const Bike *bike);

// A soft one-step rope between two body points (body-relative) that pulls them to within length of
// each other; nothing when they are that close already.
void rope_constraint(dBodyID a, const float point_a[3], dBodyID b, const float point_b[3], float length);
// The three ropes from the seat to the crashed rider, shortening with the crash timer, and the upper
// foot steered to its peg late in the recovery.
void tether_rider(Bike *bike);
// Starts a crash when the rider is thrown off the bike (31 ft/s relative) or crushed (1376 ft/s^2).
void detect_rider_ejection(Bike *bike);
// The dab blend falls; while crashed the loose feet move under gravity, held above the ground and
// within the legs' reach of the hips.
void loose_feet_step(Bike *bike);
// Constraints on one loose foot, changing position and velocity in place.
void foot_clamp_to_sphere(dBodyID body, const float centre[3], float radius, float position[3], float velocity[3]);
void foot_clamp_to_plane(dBodyID body, const float point[3], const float normal[3], float position[3],
                         float velocity[3]);
