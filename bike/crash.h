// Crashes and bike collisions as the race tick calls them: the ground pass of a bike, the empty pass of
// replayed riders, the bike-to-bike pass, and the crash delays the race server sets. The crash triggers,
// one foreign shape against the parts of a bike, the rope and tether that bring a thrown rider back and
// the loose feet of a crashed rider are in bike/crash_internal.h. Main thread only, inside the race
// tick; every joint made here goes into the contact group of g_physics and lasts one world step.
#pragma once
#include <ode/ode.h>

#include "bike/bike.h"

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

// The ground pass: tyres, then the part shapes; non-zero when anything touches. Starts a crash when the
// rider lands upside down faster than 5 ft/s; sets the stop marker when a part other than the tyres and
// frame touches.
int bike_collide_ground(Bike *bike);
// The pass of a rider moved by received or recorded states: nothing, 0.
int bike_collide_none(Bike *bike);
// Every part of a against every part of b (remote: b is a network rider, so b's front end only tests
// against a's rear parts); sets the collision timers of a ram or a head-on contact. The mask of b's
// parts touched by a. A whole-bike bounding test runs first; it changes no result.
int bike_collide_bikes(Bike *a, Bike *b, int remote);
