// Single-precision 3-vectors of the bike code (its contacts, assists and feet) and of the presentation's
// pose and cameras: every operation is one float operation per component, in the order written, so
// results are the same on every build. Any thread; no state.
#pragma once
#include <cmath>

struct V3 {
    float x, y, z;
};

inline V3 v3(const float *p)
{
    return V3{p[0], p[1], p[2]};
}
inline void v3_store(float *out, V3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline V3 operator+(V3 a, V3 b)
{
    return V3{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b)
{
    return V3{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator-(V3 a)
{
    return V3{-a.x, -a.y, -a.z};
}
// Vector times scalar, and scalar times vector: s * v multiplies s into each component.
inline V3 operator*(V3 a, float s)
{
    return V3{a.x * s, a.y * s, a.z * s};
}
inline V3 operator*(float s, V3 a)
{
    return V3{s * a.x, s * a.y, s * a.z};
}
inline float bike_dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 bike_cross(V3 a, V3 b)
{
    return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float bike_length(V3 a)
{
    return std::sqrt(bike_dot(a, a));
}
// a scaled to unit length, the reciprocal length rounded to float first.
inline V3 bike_unit(V3 a)
{
    float inv = 1.0f / bike_length(a);
    return a * inv;
}
