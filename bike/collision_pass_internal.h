// The collision pass with its switches for the tests and benchmarks that take it apart.
#pragma once
#include "bike/collision_pass.h"

enum {
    BIKE_PASS_NO_BOUNDING = 2, // the bike pairs without their whole-bike bounding test
    BIKE_PASS_NO_PAIRS = 4,    // no bike-to-bike pass
};

// A bike's whole-body sphere for the bike-to-bike pass: its frame's position and bounding radius.
struct BikeSphere {
    float x, y, z, radius;
};
// The pairs (i, k), i < k, of the first n spheres (at most BIKE_PASS_MAX_BIKES) that are not apart
// (their squared distance below their radii together squared, or not a finite number), in the order
// i, then k, as i * BIKE_PASS_MAX_BIKES + k into out (room for n (n - 1) / 2). Found by a sweep along
// x: the pairs and their order are those of testing every pair. The number of pairs.
int bike_pass_meeting_pairs(const BikeSphere *spheres, int n, int *out);
// bike_collision_pass with flags (BIKE_PASS_*; other bits are ignored).
int bike_collision_pass_flags(Bike *const *bikes, int count, int flags);
