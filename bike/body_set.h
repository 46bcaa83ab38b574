// Operations on a bike's seven bodies as one set: the reset to the model pose, moving and turning,
// switching the set out of and into the world step, keeping velocities across a step, carrying a
// received pose forward; the quaternion helpers that turn two orientations into an angular velocity;
// and the rider's feet. Main thread only.
#pragma once
#include "bike/bike.h"

// The bike at rest in its model pose (identity rotations, zero velocities, forces and torques) with
// its race, input, engine, crash and line state cleared; the rider joint attached again so that its
// angles read 0; prev_positions, joint feedback, reserved bytes and the slip-mark ring cleared. The
// crash feet, saved velocities, setup results, handling settings, options, number and slot stay.
void bike_reset(Bike *bike);
// Every body's position += (dx, dy, dz).
void bike_move(Bike *bike, float dx, float dy, float dz);
// Every body takes the rotation R of (ax, ay, az, angle) (the old orientation is dropped) and its
// position p becomes R p: a turn about the world origin, meant for a bike in its reset pose.
void bike_rotate(Bike *bike, float ax, float ay, float az, float angle);
void bike_disable(Bike *bike);
void bike_enable(Bike *bike);
// Linear velocities into saved_velocities[0..6], angular into [7..13] (as floats), and back.
void bike_save_velocities(Bike *bike);
void bike_restore_velocities(Bike *bike);
// Places the bodies ticks ticks ahead of prev_positions along the frame's linear velocity, lifted so
// that the lowest point of the rear tyre ring is not under g_terrain (no lift without a terrain).
void bike_extrapolate(Bike *bike, int ticks);
// 1 when every body of the bike has a finite position, rotation and velocity; else 0 with the first
// body that has not in bad_body (when not null).
int bike_bodies_finite(const Bike *bike, int *bad_body);

// World positions of the left and right foot (on the pegs, dabbing on g_terrain, or loose after a
// crash); the blend weights (0..1, how far each foot has left its peg) are written when not null.
void rider_feet_positions(const Bike *bike, float left[3], float *left_weight, float right[3],
                          float *right_weight);
