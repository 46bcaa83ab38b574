// Inside the body-set operations: the model position of a body and the quaternion helpers that turn
// two orientations into an angular velocity. Only the bike folder and its tests call these.
//
// Main thread only.
#pragma once
#include "bike/body_set.h"

// The model position of body b (BikeBody) from the record: the frame, wheel, fork, swingarm and rider
// positions of the model's own frame.
void bike_model_position(const BikeInfo *info, int b, float out[3]);
// The row-major rotation matrix of a unit quaternion (w, x, y, z).
void quat_to_matrix(const float q[4], float m[9]);
// The rotation vector (axis times angle) about axis that carries v to v + dv.
void rotation_axis_angle(const float axis[3], const float v[3], const float dv[3], float out[3]);
// The angular velocity (rad/s) that turns q1 into q2 in one step of g_sim_step; (0, 0, 0) for no turn.
void angular_velocity_between(const float q1[4], const float q2[4], float out[3]);
