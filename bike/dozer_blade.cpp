// The earth-moving vehicle at work: the blade level's travel, the wheels' ground contacts, and the
// blade cutting, pushing, filling or smoothing the height samples along its edge.
#include "bike/dozer.h"

#include "bike/terrain_contact_internal.h"
#include "bike/vec3.h"
#include "core/globals.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

#include <cmath>

namespace {

const float k_blade_drop = 2.0f;   // the blade's base point below the chassis centre
const float k_blade_reach = 7.0f;
const float k_blade_half_width = 6.0f;
const float k_edge_reach2 = 0.25f; // fill and smooth: samples within half a foot of the edge
const int k_smooth_half = 10;      // smoothing takes the mean of 21 x 21 samples
const float k_min_heading = 1e-6f; // horizontal length of the forward axis below which it has none

struct Blade {
    V3 e1, e2; // the ends of its edge
};

int clamp_index(int v, int top)
{
    return v < 0 ? 0 : v > top ? top : v;
}

float height_clamped(const Terrain *t, int i, int k)
{
    int top = t->size - 1;
    return t->heights[(size_t)clamp_index(i, top) + (size_t)t->size * (size_t)clamp_index(k, top)];
}

// A sample index of a world coordinate for the work area, kept within S samples of the grid so that
// a vehicle far outside it (or not finite) makes a small, harmless area.
int area_index(double v, int size)
{
    if (!(v > -(double)size))
        return -size;
    if (!(v < 2.0 * size))
        return 2 * size;
    return (int)v;
}

void wheel_contacts(const Dozer *d, const Terrain *t)
{
    for (dBodyID w : d->wheels) {
        const dReal *p = dBodyGetPosition(w);
        const dReal *R = dBodyGetRotation(w);
        const float centre[3] = {(float)p[0], (float)p[1], (float)p[2]};
        const float axle[3] = {-(float)R[0], -(float)R[4], -(float)R[8]};
        sphere_ground_contact_dir(t, centre, 1.0f, 1.0f, 0.25f, axle, w);
    }
}

// The blade's edge from the chassis pose and the level; 0 when the chassis points (all but) straight up
// or down, so that it has no heading, or its pose is not finite.
int blade_edge(const Dozer *d, Blade *out)
{
    const dReal *R = dBodyGetRotation(d->chassis);
    float hx = -(float)R[2], hz = -(float)R[10];
    float len = std::sqrt(hx * hx + hz * hz);
    if (!(len > k_min_heading) || !std::isfinite(len))
        return 0;
    hx /= len;
    hz /= len;
    float level = d->blade_level;
    float n = 1.0f / std::sqrt(1.0f + level * level);
    V3 reach{n * hx, n * level, n * hz};
    V3 side{n * hz, 0.0f, n * -hx};
    dVector3 base;
    dBodyGetRelPointPos(d->chassis, 0, -k_blade_drop, 0, base);
    V3 centre = V3{(float)base[0], (float)base[1], (float)base[2]} + reach * k_blade_reach;
    out->e1 = centre + side * k_blade_half_width;
    out->e2 = centre - side * k_blade_half_width;
    return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
}

// The point of the edge nearest to p.
V3 nearest_on_edge(const Blade &b, V3 p)
{
    V3 e = b.e2 - b.e1;
    float f = bike_dot(p - b.e1, e) / bike_dot(e, e);
    f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
    return b.e1 + e * f;
}

void paint_cell(Terrain *t, int i, int k)
{
    int ci = i / 2, ck = k / 2;
    int side = terrain_tiles_side(t->detail_level);
    if (ci >= 0 && ck >= 0 && ci < side && ck < side)
        tile_paint(t, ci, ck, 0);
}

float smoothed(const Terrain *t, int i, int k)
{
    float sum = 0.0f;
    for (int dk = -k_smooth_half; dk <= k_smooth_half; dk++)
        for (int di = -k_smooth_half; di <= k_smooth_half; di++)
            sum += height_clamped(t, i + di, k + dk);
    const int n = 2 * k_smooth_half + 1;
    return sum / (float)(n * n);
}

// The blade's work on sample (i, k); 1 when the sample was worked.
int work_sample(Terrain *t, const Blade &b, int mode, int i, int k)
{
    const float s = t->spacing, r = t->double_spacing;
    float ground = height_clamped(t, i, k);
    V3 P{(float)i * s, ground - r, (float)k * s};
    V3 Q = nearest_on_edge(b, P);
    float dx = P.x - Q.x, dz = P.z - Q.z;
    float d2 = dx * dx + dz * dz;
    if (mode == DOZER_MODE_FILL) {
        if (!(d2 <= k_edge_reach2) || !(Q.y >= ground))
            return 0;
        float towards[3];
        v3_store(towards, Q - P);
        terrain_settle(t, i, k, towards, Q.y - ground, 0);
        paint_cell(t, i, k);
        return 1;
    }
    if (mode == DOZER_MODE_SMOOTH) {
        if (!(d2 <= k_edge_reach2))
            return 0;
        terrain_write_height(t, i, k, smoothed(t, i, k));
        return 1;
    }
    if (!(r * r - d2 > 0.0f))
        return 0;
    float depth = std::sqrt(r * r - d2) - (Q.y - P.y);
    if (!(depth > 0.0f))
        return 0;
    terrain_write_height(t, i, k, ground - depth);
    paint_cell(t, i, k);
    if (mode == DOZER_MODE_PUSH) {
        float away[3];
        v3_store(away, P - Q);
        terrain_settle(t, i, k, away, depth, 1);
    }
    return 1;
}

} // namespace

void dozer_update_blade(Dozer *d)
{
    if (!d)
        return;
    const float dt = (float)g_sim_step;
    const dReal *v = dBodyGetLinearVel(d->chassis);
    float speed = std::sqrt((float)v[0] * (float)v[0] + (float)v[1] * (float)v[1] + (float)v[2] * (float)v[2]);
    float g = speed * dt * d->blade_target / 7.0f;
    float m = d->blade_level + 0.5f * g;
    if (g >= 0.0f)
        d->blade_level = m < d->blade_target ? m : d->blade_target;
    else
        d->blade_level = m > d->blade_target ? m : d->blade_target;
    if (d->blade_rate != 0.0f) {
        float level = d->blade_level + dt * d->blade_rate;
        d->blade_level = level < -1.0f ? -1.0f : level > 1.0f ? 1.0f : level;
    }
}

void dozer_step(Dozer *d)
{
    Terrain *t = g_terrain;
    if (!d || !t || !t->heights || !t->tilemap)
        return;
    wheel_contacts(d, t);
    Blade b;
    if (!blade_edge(d, &b))
        return;
    const float s = t->spacing, r = t->double_spacing;
    float lo_x = b.e1.x < b.e2.x ? b.e1.x : b.e2.x, hi_x = b.e1.x < b.e2.x ? b.e2.x : b.e1.x;
    float lo_z = b.e1.z < b.e2.z ? b.e1.z : b.e2.z, hi_z = b.e1.z < b.e2.z ? b.e2.z : b.e1.z;
    int i0 = area_index(std::floor((lo_x - r) / s), t->size), i1 = area_index(std::ceil((hi_x + r) / s), t->size);
    int k0 = area_index(std::floor((lo_z - r) / s), t->size), k1 = area_index(std::ceil((hi_z + r) / s), t->size);
    int mode = d->blade_mode;
    if (mode != DOZER_MODE_PUSH && mode != DOZER_MODE_FILL && mode != DOZER_MODE_SMOOTH)
        mode = DOZER_MODE_CUT;
    int worked = 0;
    for (int k = k0; k <= k1; k++)
        for (int i = i0; i <= i1; i++)
            worked |= work_sample(t, b, mode, i, k);
    if (worked) {
        terrain_relight_cells(t, i0, k0, i1, k1);
        terrain_lod_raise_restart(t);
    }
}
