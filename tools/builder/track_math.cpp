// Arithmetic of the track builder that gives the same bits on every machine: polynomials in place of
// the C library's trigonometry, and a lattice noise built on an integer hash.
#include "tools/builder/track_build_internal.h"

#include <cmath>

float track_clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

float track_smoothstep(float t)
{
    t = track_clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float track_mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

float track_sin(float a)
{
    const float two_pi = 2.0f * k_track_pi, half_pi = 0.5f * k_track_pi;
    float r = a - std::floor(a / two_pi + 0.5f) * two_pi; // -pi .. pi
    if (r > half_pi)
        r = k_track_pi - r;
    else if (r < -half_pi)
        r = -k_track_pi - r;
    const float r2 = r * r;
    // Taylor series to the 11th power: the error at pi/2 is below 4e-7.
    float p = -1.0f / 39916800.0f;
    p = p * r2 + 1.0f / 362880.0f;
    p = p * r2 - 1.0f / 5040.0f;
    p = p * r2 + 1.0f / 120.0f;
    p = p * r2 - 1.0f / 6.0f;
    p = p * r2 + 1.0f;
    return p * r;
}

float track_cos(float a)
{
    return track_sin(a + 0.5f * k_track_pi);
}

namespace {

// atan of |v| <= 1: shifted by pi/6 above tan(pi/12), then its series to the 11th power.
float atan_unit(float v)
{
    const float root3 = 1.7320508f;
    float offset = 0.0f;
    if (v > 0.26794919f) {
        v = (v * root3 - 1.0f) / (root3 + v);
        offset = k_track_pi / 6.0f;
    } else if (v < -0.26794919f) {
        v = (v * root3 + 1.0f) / (root3 - v);
        offset = -k_track_pi / 6.0f;
    }
    const float v2 = v * v;
    float p = -1.0f / 11.0f;
    p = p * v2 + 1.0f / 9.0f;
    p = p * v2 - 1.0f / 7.0f;
    p = p * v2 + 1.0f / 5.0f;
    p = p * v2 - 1.0f / 3.0f;
    p = p * v2 + 1.0f;
    return offset + p * v;
}

} // namespace

float track_atan2(float y, float x)
{
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    if (std::fabs(y) <= std::fabs(x)) {
        float a = atan_unit(y / x);
        if (x < 0.0f)
            a += y >= 0.0f ? k_track_pi : -k_track_pi;
        return a;
    }
    return (y > 0.0f ? 0.5f * k_track_pi : -0.5f * k_track_pi) - atan_unit(x / y);
}

float track_hash(int x, int z, unsigned salt)
{
    unsigned h = (unsigned)x * 374761393u + (unsigned)z * 668265263u + salt * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float)(h >> 8) * (1.0f / 16777216.0f);
}

float track_noise(float x, float z, float cell, unsigned salt)
{
    const float gx = x / cell, gz = z / cell;
    const float fx0 = std::floor(gx), fz0 = std::floor(gz);
    const int ix = (int)fx0, iz = (int)fz0;
    const float u = track_smoothstep(gx - fx0), v = track_smoothstep(gz - fz0);
    const float a = track_mix(track_hash(ix, iz, salt), track_hash(ix + 1, iz, salt), u);
    const float b = track_mix(track_hash(ix, iz + 1, salt), track_hash(ix + 1, iz + 1, salt), u);
    return track_mix(a, b, v);
}
