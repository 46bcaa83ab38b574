// Inside the crashes and bike collisions: the crash start and its timer, one foreign shape against the
// parts of a bike, the whole-bike bounding sphere, and the ropes, the tether and the loose feet of a
// crashed rider. Only the bike folder, its tests and benchmarks call these.
//
// Main thread only, inside the race tick.
#pragma once
#include "bike/crash.h"

// The crash timer a crash starts with: 512 plus the clamped delay entry of crash number crash_count.
int crash_start_timer(int crash_count);
// Starts a crash: the rider joint detached, the feet loosened with the rider's velocity at them, the
// crash timer set and the crash counted.
void bike_start_crash(Bike *bike);
// A foreign shape (body null for a static object; pose as floats, rotation row by row) against every
// part of bike with mode (SHAPE_MODE_*); the front wheel and fork parts only test when test_front is
// set. The mask of bike's parts touched.
int collide_bike_with_part(Bike *bike, CollisionShape *shape, dBodyID body, const float position[3],
                           const float rotation[9], int mode, int test_front);
// The same with contact joints, and a crash when the rider is struck faster than 20 ft/s.
int bike_collide_object(Bike *bike, CollisionShape *shape, dBodyID body, const float position[3],
                        const float rotation[9]);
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
