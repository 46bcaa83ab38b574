// Lighting of the height samples from the sun, and the ground deformation of the wheels' dirt
// displacement, which relights what it changed.
#include "track/lighting.h"
#include "track/terrain_lod.h"

#include <cmath>

namespace {

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// truncate(v) held to 0..255 before the conversion (NaN gives 0).
uint8_t byte_of(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (uint8_t)(int)v;
}

// clamp(truncate(v), -127, 127) + 128 (NaN gives 128).
uint8_t signed_byte_of(float v)
{
    if (!(v > -127.0f) && !(v <= -127.0f))
        return 128;
    if (v <= -127.0f)
        return 1;
    if (v >= 127.0f)
        return 255;
    return (uint8_t)((int)v + 128);
}

} // namespace

void terrain_shade_sample(const float n[3], int shadow, uint8_t rgb[3])
{
    const TrackLighting &l = g_track_lighting;
    float w = l.sun_vector[0] * n[0] + l.sun_vector[1] * n[1] + l.sun_vector[2] * n[2];
    if (!(w > 0.0f))
        w = 0.0f;
    if (w > 1.0f)
        w = 1.0f;
    w = w * (1.0f - (float)shadow * (1.0f / 255.0f));
    for (int c = 0; c < 3; c++) {
        float v = (l.sun_colour[c] * w + l.ambient[c]) * 0.5f;
        rgb[c] = byte_of(v * 255.0f);
    }
}

void terrain_normal_map_sample(const float n[3], int shadow, uint8_t rgb[3])
{
    rgb[0] = signed_byte_of(n[0] * 127.0f);
    rgb[1] = (uint8_t)(255 - clamp_int(shadow, 0, 255));
    rgb[2] = signed_byte_of(n[2] * 127.0f);
}

void terrain_relight_cells(Terrain *t, int x0, int z0, int x1, int z1)
{
    if (!t->heights || !t->shading)
        return;
    int top = t->size - 1;
    x0 = clamp_int(x0, 0, top);
    z0 = clamp_int(z0, 0, top);
    x1 = clamp_int(x1, 0, top);
    z1 = clamp_int(z1, 0, top);
    const int normals = t->has_normal_map && t->normal_map;
    enum { PIECE = 256 };
    float n[PIECE][3];
    for (int z = z0; z <= z1; z++) {
        for (int xs = x0; xs <= x1; xs += PIECE) {
            int count = x1 - xs + 1 < PIECE ? x1 - xs + 1 : PIECE;
            terrain_vertex_normals(t, xs, z, count, n);
            for (int j = 0; j < count; j++) {
                size_t at = (size_t)(xs + j) + (size_t)t->size * (size_t)z;
                int shadow = t->shadows ? t->shadows[at] : 0;
                terrain_shade_sample(n[j], shadow, t->shading + 3 * at);
                if (normals)
                    terrain_normal_map_sample(n[j], shadow, t->normal_map + 3 * at);
            }
        }
    }
    terrain_mark_dirty(t, x0, z0, x1, z1);
}

namespace {

// v held to lo..hi in double (NaN gives lo), for loop bounds taken from floats.
int bound_of(double v, int lo, int hi)
{
    if (!(v > (double)lo))
        return lo;
    if (v > (double)hi)
        return hi;
    return (int)v;
}

} // namespace

int terrain_relight_area(Terrain *t, float x, float z, float radius, float amount)
{
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius) || !std::isfinite(amount) ||
        radius < 0.0f)
        return 0;
    if (amount == 0.0f || !t->heights)
        return 1;
    const float s = t->spacing;
    const float rc = radius / s;
    const float px = x / s, pz = z / s;
    // Cell bounds in double: the centre and the half width may lie far beyond int.
    const double half = std::ceil((double)rc);
    const double cx = std::floor((double)px), cz = std::floor((double)pz);
    const int top = t->size - 1;
    const double lo_x = cx - half + 1.0, hi_x = cx + half;
    const double lo_z = cz - half + 1.0, hi_z = cz + half;
    if (hi_x >= 0.0 && lo_x <= (double)top && hi_z >= 0.0 && lo_z <= (double)top && half > 0.0) {
        int ix0 = bound_of(lo_x, 0, top), ix1 = bound_of(hi_x, 0, top);
        int iz0 = bound_of(lo_z, 0, top), iz1 = bound_of(hi_z, 0, top);
        for (int k = iz0; k <= iz1; k++) {
            for (int i = ix0; i <= ix1; i++) {
                float dx = px - (float)i, dz = pz - (float)k;
                float d = std::sqrt(dx * dx + dz * dz);
                float weight = 0.0f;
                if (!(d > rc)) {
                    float u = d / rc;
                    weight = 2.0f * u * u * u - 3.0f * u * u + 1.0f;
                }
                size_t at = (size_t)i + (size_t)t->size * (size_t)k;
                terrain_write_height(t, i, k, t->heights[at] + amount * weight);
            }
        }
    }
    // The relit square reaches one cell further on the low sides; a square wholly off the grid has
    // nothing to relight.
    if (hi_x >= 0.0 && lo_x - 1.0 <= (double)top && hi_z >= 0.0 && lo_z - 1.0 <= (double)top)
        terrain_relight_cells(t, bound_of(lo_x - 1.0, 0, top), bound_of(lo_z - 1.0, 0, top), bound_of(hi_x, 0, top),
                              bound_of(hi_z, 0, top));
    terrain_lod_raise_restart(t);
    return 1;
}
