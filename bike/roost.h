// Wheel effects: the dirt-spray particle pool with its per-tick motion, the spray that each wheel throws
// from the ground tile under it, the wheel-slip marks of a bike and the dirt they move in the height
// field.
//
// The pool: ROOST_POOL_SIZE particles on two singly linked lists, active and free. Particle i is bound
// to the billboard that the track loader made for it (g_roost_billboards[i]); a particle whose
// billboard index is not a valid index of g_billboards simply has no billboard. Until the first
// roost_pool_rebuild every list is empty, so nothing is thrown. A billboard shows its particle with
// width ratio 1, so its height is the particle's size.
//
// Random numbers: every draw of the spray goes through g_roost_random (bike/roost_internal.h), mt_next
// unless a test puts its own source there. Draws are taken in the order the formulas are written (x, y, z, then the scale).
//
// Outside data: the tile values (counts, angles, speeds, erosion values) come from the track's
// "tileinfo". A ramp whose two ends are equal (erode_on_speed = erode_off_speed, erode_upper =
// erode_lower, fast_speed = slow_speed) is a step: 0 below the end, 1 at or above it. Counts that are
// not finite or not above 0 throw nothing. A particle whose position or velocity is not finite is
// refused by spawn_roost_particle and retired by step_roost_particles.
//
// Main thread only, inside the race tick: bike_emit_roost before the world step, bike_displace_dirt
// after it, step_roost_particles once after every rider.
#pragma once
#include <cstdint>

#include "bike/bike.h"

struct RoostType;

enum {
    ROOST_POOL_SIZE = 2000,
    ROOST_DENSITY_MAX = 1000, // the roost density run option's range is 0..1000
    ROOST_DISPLACE_MARKS = 4, // marks consumed per bike per tick at most
};
// Marks closer than this (horizontal, feet) to the frame body wait until the bike has left them.
#define ROOST_MARK_CLEARANCE 10.0f
// The largest spread angle of the front wheel's spray (pi/8) and the rear's bound (2 pi).
#define ROOST_FRONT_MAX_ANGLE 0.3926991f
#define ROOST_REAR_MAX_ANGLE 6.2831855f

struct RoostParticle {
    float position[3];      // feet
    float velocity[3];      // ft/s
    int billboard;          // its own billboard in g_billboards
    const RoostType *type;  // the tile's spray type it was thrown with
    RoostParticle *next;    // list link
};

struct RoostPool {
    RoostParticle particles[ROOST_POOL_SIZE];
    RoostParticle *active;
    RoostParticle *free_list;
    int active_count;
};
extern RoostPool g_roost_pool;

// The race start: particle i bound to g_roost_billboards[i], every particle on the free list (particle 0
// first), the active list empty. The billboards of particles that were still in flight are hidden.
void roost_pool_rebuild();

// Moves every active particle one tick of g_sim_step under drag and gravity, grows and fades its
// billboard, and retires (billboard hidden, back on the free list) those falling below the ground and
// those whose position is no longer finite.
void step_roost_particles();

// This tick's spray of both wheels: density / 100 rounds (one more with probability (density mod 100) /
// 100) for each, the front's spread bounded by pi/8. contacts_fresh is 1 when the ground pass computed
// the wheel contacts this tick, 0 for riders moved by received states (their contacts are found here).
void bike_emit_roost(Bike *bike, int contacts_fresh);

// Slip marks of both wheels, then up to ROOST_DISPLACE_MARKS of the oldest marks that lie at least 10 ft
// from the frame body each move a little dirt from the mark to a point behind it (against its force),
// by the erosion amount run option, through terrain_relight_area (which changes no height while the
// ground is locked). A mark whose target is too steep uphill is consumed without moving dirt.
void bike_displace_dirt(Bike *bike);
