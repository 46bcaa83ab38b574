// Float vectors for the racing lines and the computer riders: points of lines, the bike folder's body
// reads, and the few operations the line code uses. Every function is a pure
// computation; any thread.
#pragma once
#include <cmath>
#include <ode/ode.h>

#include "bike/body_vectors.h"
#include "bike/vec3.h"
#include "track/objects.h"

// The bike folder's 3-vectors, under the names the line code uses.
typedef V3 Vec3f;

inline float dot(Vec3f a, Vec3f b)
{
    return bike_dot(a, b);
}
inline float length(Vec3f a)
{
    return bike_length(a);
}
// Horizontal (x and z) dot product and squared length.
inline float dot_xz(Vec3f a, Vec3f b)
{
    return a.x * b.x + a.z * b.z;
}
inline float length_squared_xz(Vec3f a)
{
    return a.x * a.x + a.z * a.z;
}
inline Vec3f flat(Vec3f a)
{
    return Vec3f{a.x, 0.0f, a.z};
}

inline Vec3f vec_of(const LinePoint &p)
{
    return Vec3f{p.x, p.y, p.z};
}
inline float squared_distance(const LinePoint &a, const LinePoint &b)
{
    Vec3f d = vec_of(a) - vec_of(b);
    return dot(d, d);
}
// The body's forward axis: its -z axis in the world.
inline Vec3f body_forward(dBodyID body)
{
    return -body_axis(body, 2);
}
// The body's angular velocity in its own frame (x pitch, z roll), turned in double precision and only
// then rounded to float.
inline Vec3f body_rates(dBodyID body)
{
    const dReal *w = dBodyGetAngularVel(body);
    dVector3 b;
    dBodyVectorFromWorld(body, w[0], w[1], w[2], b);
    return Vec3f{(float)b[0], (float)b[1], (float)b[2]};
}

inline float clampf(float v, float lo, float hi)
{
    return !(v >= lo) ? lo : v > hi ? hi : v; // NaN gives lo
}
