// The searches of the height-field cells under a wheel or a sphere: the deepest contact over every
// covered cell, and the first contact met from the middle outwards.
#include "bike/terrain_contact_internal.h"

#include <cmath>

#include "bike/contact_geometry_internal.h"
#include "bike/vec3.h"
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

// One cell's two triangles, split along the diagonal that terrain_height_at uses, with the cell's box:
// x and z of its sides and the lowest and highest of its four samples.
struct Cell {
    float tris[2][9];
    GroundBox box;
};

void load_cell(const Terrain *t, int x, int z, Cell *c)
{
    float c00[3], c01[3], c10[3], c11[3];
    sample(t, x, z, c00);
    sample(t, x, z + 1, c01);
    sample(t, x + 1, z, c10);
    sample(t, x + 1, z + 1, c11);
    int q = ((x ^ z) & 1) == 0;
    v3_store(c->tris[0], v3(c00));
    v3_store(c->tris[0] + 3, v3(c01));
    v3_store(c->tris[0] + 6, v3(q ? c11 : c10));
    v3_store(c->tris[1], v3(c11));
    v3_store(c->tris[1] + 3, v3(c10));
    v3_store(c->tris[1] + 6, v3(q ? c00 : c01));
    c->box.x0 = c00[0];
    c->box.x1 = c10[0];
    c->box.z0 = c00[2];
    c->box.z1 = c01[2];
    // Inline lesser and greater: a height that is not a number drops out or makes the box's margin
    // not a number, which passes nothing over.
    float lo01 = c01[1] < c00[1] ? c01[1] : c00[1], lo23 = c11[1] < c10[1] ? c11[1] : c10[1];
    float hi01 = c01[1] > c00[1] ? c01[1] : c00[1], hi23 = c11[1] > c10[1] ? c11[1] : c10[1];
    c->box.lo = lo23 < lo01 ? lo23 : lo01;
    c->box.hi = hi23 > hi01 ? hi23 : hi01;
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
    float len = bike_length(v);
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

// The deepest contact so far: the first triangle, in the order of the cells and of the two triangles
// in each, of the greatest depth above 0.
struct Deepest {
    float depth = 0;
    float point[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
    int index = 0;
};

void consider(const Probe &p, const float *tri, int index, Deepest *d)
{
    float point[3], normal[3];
    float depth = probe_depth(p, point, normal, tri, 0);
    if (depth > d->depth || (depth == d->depth && depth > 0 && index < d->index)) {
        d->depth = depth;
        d->index = index;
        v3_store(d->point, v3(point));
        v3_store(d->normal, v3(normal));
    }
}

// Every triangle of the cells in order; a sphere passes over the cells its clearance test clears.
void deepest_in_order(const Terrain *t, const Probe &p, const CellRange &xs, const CellRange &zs, float reach,
                      Deepest *d)
{
    const int plain = g_ground_search_plain || p.wheel;
    int index = 0;
    for (int z = zs.lo; z < zs.lo + zs.count; z++)
        for (int x = xs.lo; x < xs.lo + xs.count; x++, index += 2) {
            Cell c;
            load_cell(t, x, z, &c);
            if (!plain) {
                float m = ground_box_margin(c.box, p.O, reach, t->spacing);
                if (m > 0 && ground_box_distance(c.box, p.O, m) > p.r + m)
                    continue;
            }
            consider(p, c.tris[0], index, d);
            consider(p, c.tris[1], index + 1, d);
        }
}

const int k_bounded_most = 64; // triangles a wheel search takes by their depth bounds

// A wheel's triangles from the highest depth bound down, until the bound falls below the deepest
// contact found: the triangles passed over could not have been deeper, nor as deep and earlier.
void deepest_by_bounds(const Terrain *t, const Probe &p, const CellRange &xs, const CellRange &zs, float reach,
                       Deepest *d)
{
    float tris[k_bounded_most][9], bound[k_bounded_most];
    int order[k_bounded_most], n = 0;
    float aa = p.A[0] * p.A[0] + p.A[1] * p.A[1] + p.A[2] * p.A[2];
    float inv = 1 / std::sqrt(aa);
    const float U[3] = {p.A[0] * inv, p.A[1] * inv, p.A[2] * inv};
    // Without a usable axle every triangle goes to the kernel (which finds nothing).
    const int bounded = aa > 0 && std::isfinite(inv);
    for (int z = zs.lo; z < zs.lo + zs.count; z++)
        for (int x = xs.lo; x < xs.lo + xs.count; x++) {
            Cell c;
            load_cell(t, x, z, &c);
            float m = ground_box_margin(c.box, p.O, reach, t->spacing);
            for (const float *tri : c.tris) {
                for (int k = 0; k < 9; k++)
                    tris[n][k] = tri[k];
                float b = bounded && m > 0 ? ground_wheel_depth_bound(tri, p.O, p.A, U, p.R, p.r, m) : INFINITY;
                bound[n] = b == b ? b : INFINITY; // a bound that is not a number bounds nothing
                // Insertion by falling bound, equal bounds in their order.
                int i = n;
                while (i > 0 && bound[order[i - 1]] < bound[n]) {
                    order[i] = order[i - 1];
                    i--;
                }
                order[i] = n++;
            }
        }
    for (int i = 0; i < n; i++) {
        float b = bound[order[i]];
        if (b <= 0 || b < d->depth)
            break;
        consider(p, tris[order[i]], order[i], d);
    }
}

int search_deepest(const Terrain *t, const Probe &p, float *point_out, float *normal_out, float *depth_out)
{
    if (!probe_finite(p))
        return 0;
    float reach = p.wheel ? p.R + p.r : p.r;
    CellRange xs = cell_range(t, p.O[0], reach), zs = cell_range(t, p.O[2], reach);
    Deepest d;
    if (p.wheel && !g_ground_search_plain && 2 * xs.count * zs.count <= k_bounded_most)
        deepest_by_bounds(t, p, xs, zs, reach, &d);
    else
        deepest_in_order(t, p, xs, zs, reach, &d);
    if (!(d.depth > 0))
        return 0;
    terrain_contact_repair_normal(d.normal);
    v3_store(point_out, v3(d.point));
    v3_store(normal_out, v3(d.normal));
    *depth_out = d.depth;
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
            Cell c;
            load_cell(t, middle_out(xs, ix), middle_out(zs, iz), &c);
            for (const float *tri : c.tris) {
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
