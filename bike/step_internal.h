// Pieces shared by the physics step, the assists and the crash code: body reads as floats, the
// frame's axes, one-step joints in the contact group.
#pragma once
#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/body_vectors.h"
#include "bike/vec3.h"

inline float bike_absf(float x)
{
    return x < 0 ? -x : x;
}
inline float bike_minf(float a, float b)
{
    return b < a ? b : a;
}
inline float bike_maxf(float a, float b)
{
    return b > a ? b : a;
}

// The body's pose as floats: position and the rotation row by row.
void body_pose(dBodyID b, float position[3], float rotation[9]);
// The steering axis in bike coordinates: from the fork lower point to the fork upper point, unit.
V3 bike_steering_axis(const Bike *bike);
// A one-step angular motor (in the contact group) between body and the world with one global axis.
void one_step_angular_motor(dBodyID body, V3 axis, float velocity, float max_torque);
// A one-step soft contact (mode soft ERP | soft CFM, no friction) between b1 (first) and b2.
void one_step_soft_contact(dBodyID b1, dBodyID b2, V3 point, V3 normal, float depth, double erp, double cfm);
// The ground height under (x, z) on g_terrain, 0 without a terrain.
float ground_height(float x, float z);
// Above 0 when the wheel touched the ground in this tick's contact pass.
inline int wheel_down(const WheelContact &c)
{
    return c.state.depth > 0;
}
