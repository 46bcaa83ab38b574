// Inside the wheel effects: the spray's random source (a test seam), the throw of one particle and of one
// wheel, the slip marks and the ramp of the tile values. Only the bike folder and its tests call
// these.
//
// Main thread only, inside the race tick.
#pragma once
#include "bike/roost.h"

// The spray's random source: 32 random bits a call. mt_next by default.
extern uint32_t (*g_roost_random)();
// Takes the first free particle for a throw of type: 1, or 0 when the pool has none free (nothing
// changes then), and also 0 when type is null or the position or velocity is not finite. Its billboard
// gets the position, the type's size, texture and colour.
int spawn_roost_particle(const float position[3], const float velocity[3], const RoostType *type);
// The spray of one wheel: at most max_count particles of each of its tile's spray types.
void spawn_wheel_roost(WheelContact *contact, int contacts_fresh, int max_count, float max_angle);
// One slip mark for a touching wheel: its contact point and the horizontal force of the last world step
// on it, scaled by the tile's speed ramp. The mark is kept only when its force is above the tile's
// erode_lower and 1/32; nothing while the ring is full.
void record_wheel_slip(Bike *bike, const WheelContact *contact);
// The ramp of the tile values: clamp((v - lo) / (hi - lo), 0, 1), a step at hi when hi equals lo, 0 for
// a value that is not a number.
float roost_ramp(float v, float lo, float hi);
