// Roll angle of a body about its forward axis.
#include "bike/lean_angle.h"

#include <cmath>

float bike_lean_angle_of(const float m[9])
{
    // Columns of the rotation are the body's axes in world coordinates.
    const float up_x = m[1], up_z = m[7]; // up axis; its y meets no horizontal direction
    float hx = -m[2], hz = -m[8]; // forward (-z axis) made horizontal
    float len = std::sqrt(hx * hx + hz * hz);
    float rx, rz;
    if (len > 1e-6f) {
        hx = hx / len;
        hz = hz / len;
        rx = -hz; // (hx, 0, hz) x (0, 1, 0)
        rz = hx;
    } else {
        // Forward points straight up or down: the body's own right axis is horizontal then.
        rx = m[0];
        rz = m[6];
        len = std::sqrt(rx * rx + rz * rz);
        if (!(len > 1e-6f))
            return 0.0f;
        rx = rx / len;
        rz = rz / len;
    }
    float d = up_x * rx + up_z * rz;
    if (d != d)
        return 0.0f;
    d = d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d;
    return -std::asin(d);
}

float bike_lean_angle(dBodyID body)
{
    const dReal *r = dBodyGetRotation(body);
    const float m[9] = {(float)r[0], (float)r[1], (float)r[2], (float)r[4], (float)r[5],
                        (float)r[6], (float)r[8], (float)r[9], (float)r[10]};
    return bike_lean_angle_of(m);
}
