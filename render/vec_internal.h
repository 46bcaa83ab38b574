// Small single-precision vector helpers of the presentation's pose and camera code: 3-vectors with
// component-wise arithmetic in the order written, and normalising that never divides by zero (a
// vector too short to scale gives the fallback the caller names). Any thread; no state.
#pragma once
#include <cmath>

struct Vec3 {
    float x, y, z;
};

inline Vec3 vec3_of(const float *p)
{
    return Vec3{p[0], p[1], p[2]};
}
inline void vec3_put(float *out, Vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a)
{
    return Vec3{-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, float s)
{
    return Vec3{a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(float s, Vec3 a)
{
    return Vec3{s * a.x, s * a.y, s * a.z};
}
inline float vec3_dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 vec3_cross(Vec3 a, Vec3 b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float vec3_length(Vec3 a)
{
    return std::sqrt(vec3_dot(a, a));
}

// The squared length below which a vector has no usable direction.
constexpr float k_vec3_tiny = 1.0e-20f;

// A unit vector at right angles to u (u need not be unit length; (1, 0, 0) for a zero u).
inline Vec3 vec3_perpendicular(Vec3 u)
{
    const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    // Cross with the axis u leans on least, which is never parallel to it.
    const Vec3 axis = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    const Vec3 p = vec3_cross(u, axis);
    const float len2 = vec3_dot(p, p);
    if (!(len2 > k_vec3_tiny))
        return Vec3{1, 0, 0};
    return p * (1.0f / std::sqrt(len2));
}

// a scaled to unit length, or fallback (returned as given) when a has no direction or is not finite.
inline Vec3 vec3_unit_or(Vec3 a, Vec3 fallback)
{
    const float len2 = vec3_dot(a, a);
    if (!(len2 > k_vec3_tiny) || !std::isfinite(len2))
        return fallback;
    return a * (1.0f / std::sqrt(len2));
}
