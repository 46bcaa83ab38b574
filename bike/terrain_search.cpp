// The searches of the height-field cells under a wheel or a sphere: the deepest contact over every
// covered cell, and the first contact met from the middle outwards.
#include "bike/terrain_contact_internal.h"

#include <cmath>

#include "bike/contact_geometry.h"
#include "bike/vec3_internal.h"
#include "track/terrain.h"

namespace {

// Cells lo .. hi of one axis; empty (count 0) when the search is not to run.
struct CellRange {
    int lo, count;
};

CellRange cell_range(const Terrain *t, float centre, float reach)
{
    float lo = std::floor((centre - reach) / t->spacing);
    float hi = std::ceil((centre + reach) / t->spacing) - 1;
    // Finite, within a grid's width of the field and of a sane size; anything else is no ground.
    float limit = (float)t->size;
    if (!(lo >= -limit && hi <= 2 * limit && hi - lo < (float)BIKE_MAX_SEARCH_CELLS))
        return CellRange{0, 0};
    int first = (int)lo, last = (int)hi;
    return CellRange{first, last >= first ? last - first + 1 : 0};
}

void sample(const Terrain *t, int i, int k, float *out)
{
    int s = t->size;
    int ic = i < 0 ? 0 : i > s - 1 ? s - 1 : i;
    int kc = k < 0 ? 0 : k > s - 1 ? s - 1 : k;
    out[0] = (float)i * t->spacing;
    out[1] = t->heights[(size_t)ic + (size_t)s * (size_t)kc];
    out[2] = (float)k * t->spacing;
}

// The two triangles of cell (x, z), split along the diagonal that terrain_height_at uses.
void cell_triangles(const Terrain *t, int x, int z, float first[9], float second[9])
{
    int q = ((x ^ z) & 1) == 0;
    sample(t, x, z, first);
    sample(t, x, z + 1, first + 3);
    sample(t, x + 1, z + q, first + 6);
    sample(t, x + 1, z + 1, second);
    sample(t, x + 1, z, second + 3);
    sample(t, x, z + 1 - q, second + 6);
}

} // namespace

void terrain_contact_repair_normal(float *n)
{
    if (n[1] < 0) {
        if (n[0] * n[0] + n[2] * n[2] >= 0.0009765625f)
            n[1] = 0;
        else {
            n[0] = 0;
            n[1] = 1;
            n[2] = 0;
        }
    }
    V3 v = v3(n);
    float len = length(v);
    v3_store(n, len > 0 ? v * (1.0f / len) : V3{0, 1, 0});
}

namespace {

struct Probe {
    float O[3];
    float A[3];
    float R, r;     // ring and tube radius for a wheel; r alone for a sphere
    int wheel;
};

float probe_depth(const Probe &p, float *point, float *normal, const float *tri, int face_only)
{
    if (!p.wheel)
        return sphere_triangle_depth(point, normal, p.O, p.r, tri);
    if (face_only)
        return torus_triangle_depth_b(point, normal, p.O, p.A, p.R, p.r, tri);
    return torus_triangle_depth(point, normal, p.O, p.A, p.R, p.r, tri);
}

int probe_finite(const Probe &p)
{
    for (int c = 0; c < 3; c++)
        if (!std::isfinite(p.O[c]) || !std::isfinite(p.A[c]))
            return 0;
    return std::isfinite(p.R) && std::isfinite(p.r);
}

Probe wheel_probe(const WheelContact *w)
{
    Probe p;
    const dReal *pos = dBodyGetPosition(w->body);
    dVector3 rel;
    dBodyGetRelPointPos(w->body, w->axle[0], w->axle[1], w->axle[2], rel);
    for (int c = 0; c < 3; c++) {
        p.O[c] = (float)pos[c];
        p.A[c] = (float)rel[c] - p.O[c];
    }
    p.R = w->ring_radius;
    p.r = w->tube_radius;
    p.wheel = 1;
    return p;
}

int search_deepest(const Terrain *t, const Probe &p, float *point_out, float *normal_out, float *depth_out)
{
    if (!probe_finite(p))
        return 0;
    float reach = p.wheel ? p.R + p.r : p.r;
    CellRange xs = cell_range(t, p.O[0], reach), zs = cell_range(t, p.O[2], reach);
    float best = 0, best_point[3] = {0, 0, 0}, best_normal[3] = {0, 0, 0};
    for (int z = zs.lo; z < zs.lo + zs.count; z++)
        for (int x = xs.lo; x < xs.lo + xs.count; x++) {
            float tris[2][9];
            cell_triangles(t, x, z, tris[0], tris[1]);
            for (const float *tri : tris) {
                float point[3], normal[3];
                float depth = probe_depth(p, point, normal, tri, 0);
                if (depth > best) {
                    best = depth;
                    v3_store(best_point, v3(point));
                    v3_store(best_normal, v3(normal));
                }
            }
        }
    if (!(best > 0))
        return 0;
    terrain_contact_repair_normal(best_normal);
    v3_store(point_out, v3(best_point));
    v3_store(normal_out, v3(best_normal));
    *depth_out = best;
    return 1;
}

// The i-th cell of a range visited from its middle outwards: m, m+1, m-1, m+2, m-2, ...
int middle_out(const CellRange &r, int i)
{
    int m = (r.count - 1) / 2;
    return i % 2 == 0 ? r.lo + m - i / 2 : r.lo + m + (i + 1) / 2;
}

int search_first(const Terrain *t, const Probe &p, float *point_out, float *normal_out, float *depth_out)
{
    if (!probe_finite(p))
        return 0;
    float reach = p.R + p.r;
    CellRange xs = cell_range(t, p.O[0], reach), zs = cell_range(t, p.O[2], reach);
    for (int iz = 0; iz < zs.count; iz++)
        for (int ix = 0; ix < xs.count; ix++) {
            float tris[2][9];
            cell_triangles(t, middle_out(xs, ix), middle_out(zs, iz), tris[0], tris[1]);
            for (const float *tri : tris) {
                float point[3], normal[3];
                float depth = probe_depth(p, point, normal, tri, 1);
                if (depth > 0) {
                    terrain_contact_repair_normal(normal);
                    v3_store(point_out, v3(point));
                    v3_store(normal_out, v3(normal));
                    *depth_out = depth;
                    return 1;
                }
            }
        }
    return 0;
}

} // namespace

int collide_wheel_terrain_b(const Terrain *terrain, const WheelContact *wheel, float point_out[3],
                            float normal_out[3], float *depth_out)
{
    return search_deepest(terrain, wheel_probe(wheel), point_out, normal_out, depth_out);
}

int collide_wheel_terrain(const Terrain *terrain, const WheelContact *wheel, float point_out[3],
                          float normal_out[3], float *depth_out)
{
    return search_first(terrain, wheel_probe(wheel), point_out, normal_out, depth_out);
}

int collide_sphere_terrain(const Terrain *terrain, const float O[3], float r, float point_out[3],
                           float normal_out[3], float *depth_out)
{
    Probe p;
    for (int c = 0; c < 3; c++) {
        p.O[c] = O[c];
        p.A[c] = 0;
    }
    p.R = 0;
    p.r = r;
    p.wheel = 0;
    return search_deepest(terrain, p, point_out, normal_out, depth_out);
}
