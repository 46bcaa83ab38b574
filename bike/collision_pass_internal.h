// The collision pass with its switches for the tests and benchmarks that take it apart.
#pragma once
#include "bike/collision_pass.h"

enum {
    BIKE_PASS_NO_BOUNDING = 2, // the bike pairs without their whole-bike bounding test
    BIKE_PASS_NO_PAIRS = 4,    // no bike-to-bike pass
};

// bike_collision_pass with flags (BIKE_PASS_*; other bits are ignored).
int bike_collision_pass_flags(Bike *const *bikes, int count, int flags);
