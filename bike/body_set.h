// Operations on a bike's seven bodies as one set: the reset to the model pose, moving and turning,
// switching the set out of and into the world step, keeping velocities across a step, carrying a
// received pose forward; the quaternion helpers that turn two orientations into an angular velocity;
// and the rider's feet. Main thread only.
#pragma once
#include "bike/bike.h"

// The model position of body b (BikeBody) from the record: the frame, wheel, fork, swingarm and rider
// positions of the model's own frame.
void bike_model_position(const BikeInfo *info, int b, float out[3]);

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

// The row-major rotation matrix of a unit quaternion (w, x, y, z).
void quat_to_matrix(const float q[4], float m[9]);
// The rotation vector (axis times angle) about axis that carries v to v + dv.
void rotation_axis_angle(const float axis[3], const float v[3], const float dv[3], float out[3]);
// The angular velocity (rad/s) that turns q1 into q2 in one step of g_sim_step; (0, 0, 0) for no turn.
void angular_velocity_between(const float q1[4], const float q2[4], float out[3]);

// World positions of the left and right foot (on the pegs, dabbing on g_terrain, or loose after a
// crash); the blend weights (0..1, how far each foot has left its peg) are written when not null.
void rider_feet_positions(const Bike *bike, float left[3], float *left_weight, float right[3],
                          float *right_weight);
