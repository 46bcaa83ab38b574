// What the presentation's pose and camera code adds to the bike's 3-vectors (bike/vec3.h): normalising
// that never divides by zero (a vector too short to scale gives the fallback the caller names) and a
// direction at right angles to another. Any thread; no state.
#pragma once
#include "bike/vec3.h"

#include <cmath>

// The squared length below which a vector has no usable direction.
constexpr float k_v3_tiny = 1.0e-20f;

// A unit vector at right angles to u (u need not be unit length; (1, 0, 0) for a zero u).
inline V3 v3_perpendicular(V3 u)
{
    const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    // Cross with the axis u leans on least, which is never parallel to it.
    const V3 axis = ax <= ay && ax <= az ? V3{1, 0, 0} : ay <= az ? V3{0, 1, 0} : V3{0, 0, 1};
    const V3 p = bike_cross(u, axis);
    const float len2 = bike_dot(p, p);
    if (!(len2 > k_v3_tiny))
        return V3{1, 0, 0};
    return p * (1.0f / std::sqrt(len2));
}

// a scaled to unit length, or fallback (returned as given) when a has no direction or is not finite.
inline V3 v3_unit_or(V3 a, V3 fallback)
{
    const float len2 = bike_dot(a, a);
    if (!(len2 > k_v3_tiny) || !std::isfinite(len2))
        return fallback;
    return a * (1.0f / std::sqrt(len2));
}
