// The pieces of the ground contacts that the tests look into.
#pragma once
#include "bike/terrain_contact.h"

// A search result's normal made usable: one facing down keeps only its horizontal part when that is
// at least 1/32 long, else it becomes straight up; then unit length (straight up when it has none).
void terrain_contact_repair_normal(float n[3]);

// The tyre contact for the wheel's current contact state (point, point velocity, normal, depth): mode,
// friction from the tile under the point, soft parameters and the first friction direction. Gives the
// tile and the tube's compression (0..1) for the rolling resistance.
void tyre_contact_setup(const Terrain *terrain, const WheelContact *wheel, float friction_scale, dContact *c,
                        int *tile, float *compression);

// A sphere contact at a search result; with a direction, its friction direction and mu2 when normal x
// direction is not zero.
void sphere_contact_setup(const float point[3], const float normal[3], float depth, float mu, const float *mu2,
                          const float *direction, dContact *c);
