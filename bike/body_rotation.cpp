// Quaternions to matrices, and the angular velocity that turns one orientation into another in one
// simulation step (for poses received without velocities).
#include "bike/body_set.h"
#include "bike/vec3.h"

#include "core/globals.h"

#include <cmath>

// The input is not normalised, so a quaternion that is not of unit length gives a matrix that is
// no rotation: (0, 2, 0, 0) makes m[4] equal to -7.
void quat_to_matrix(const float q[4], float m[9])
{
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y);
    m[7] = 2 * (y * z + w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

void rotation_axis_angle(const float axis_in[3], const float v_in[3], const float dv_in[3], float out[3])
{
    const V3 axis = v3(axis_in), v = v3(v_in), dv = v3(dv_in);
    const float axis_sq = bike_dot(axis, axis);
    out[0] = out[1] = out[2] = 0;
    if (!(axis_sq > 0))
        return;
    // Only the part of v square to the axis turns, so the part along it is removed before the
    // angle is measured.
    const V3 vp = v - axis * (bike_dot(v, axis) / axis_sq);
    V3 a = axis * (1 / std::sqrt(axis_sq));
    // acos gives angles from 0 to pi without a sign, so the direction of the turn is carried by
    // flipping the axis.
    if (bike_dot(bike_cross(axis, vp), dv) < 0)
        a = -a;
    const V3 moved = vp + dv;
    const float l1 = bike_length(vp), l2 = bike_length(moved);
    // A vector on the axis itself does not turn: no angle can be read from it.
    if (!(l1 > 0) || !(l2 > 0))
        return;
    float c = bike_dot(vp * (1 / l1), moved * (1 / l2));
    // Rounding can push the cosine just past 1, where acos would return NaN.
    c = c < -1 ? -1 : c > 1 ? 1 : c;
    v3_store(out, a * std::acos(c));
}

// The columns of each matrix are the body's axes in the world. A turn moves every one of them
// square to the rotation axis, so the cross product of two of the changes lies along that axis.
void angular_velocity_between(const float q1[4], const float q2[4], float out[3])
{
    float m1[9], m2[9];
    quat_to_matrix(q1, m1);
    quat_to_matrix(q2, m2);
    V3 e1[3], d[3];
    for (int k = 0; k < 3; k++) {
        e1[k] = V3{m1[k], m1[3 + k], m1[6 + k]};
        d[k] = V3{m2[k], m2[3 + k], m2[6 + k]} - e1[k];
    }
    const V3 x0 = bike_cross(d[0], d[1]), x1 = bike_cross(d[1], d[2]), x2 = bike_cross(d[2], d[0]);
    const float s0 = bike_dot(x0, x0), s1 = bike_dot(x1, x1), s2 = bike_dot(x2, x2);
    out[0] = out[1] = out[2] = 0;
    if (s0 == 0 && s1 == 0 && s2 == 0)
        return;
    float axis[3], v[3], dv[3], r[3];
    int k;
    V3 x;
    // The largest cross product gives the best-conditioned axis. Its index k also names a column
    // whose change is not zero, so that column is off the axis and its angle can be read.
    if (s0 >= s1 && s0 >= s2) {
        k = 0;
        x = x0;
    } else if (s0 > s1 || s1 < s2) {
        k = 2;
        x = x2;
    } else {
        k = 1;
        x = x1;
    }
    v3_store(axis, x);
    v3_store(v, e1[k]);
    v3_store(dv, d[k]);
    rotation_axis_angle(axis, v, dv, r);
    for (int i = 0; i < 3; i++)
        out[i] = (float)(r[i] / g_sim_step);
}
