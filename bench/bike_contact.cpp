// The contact kernels per call: a wheel (torus) and a collision sphere against one ground triangle,
// over a bumpy height grid with wheels and spheres placed near the ground, as the ground pass meets
// them. The baseline is the floor of any triangle contact test: the closest point of a triangle to a
// point and its distance, a plain textbook routine written here. The closing lines give each kernel's
// time per call as a ratio to that floor.
//
// Then one wheel's ground pass over a height field: the deepest-contact search, and the whole pass
// with its contact joint and rolling resistance; against ODE's own sphere-heightfield collider on the
// same heights with a sphere of the tyre's outer radius (what a user of the library would pick).
#include <benchmark/benchmark.h>

#include "bench/bench_ode.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "bike/contact_geometry_internal.h"
#include "bike/physics.h"
#include "bike/terrain_contact_internal.h"
#include "track/terrain.h"
#include "track/terrain_internal.h"

#include <memory>
#include <ode/ode.h>

namespace {

enum { GRID = 16, PAIRS = 1024 };
const float SPACING = 4.0f;

struct Pair {
    float tri[9];
    float centre[3];
    float axle[3];
};

float grid_height(int i, int k)
{
    return 0.6f * std::sin(i * 0.9f) * std::cos(k * 0.7f) + 0.05f * (float)((i * 7 + k * 3) % 5);
}

// Triangles of a bumpy grid, each with a centre near it: some above out of reach, some touching the
// face, some beside an edge, some sunk; axles turned about y and leaning a little.
const std::vector<Pair> &pairs()
{
    static std::vector<Pair> out;
    if (!out.empty())
        return out;
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (float)((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int n = 0; n < PAIRS; n++) {
        int i = n % GRID, k = (n / GRID) % GRID;
        int q = ((i ^ k) & 1) == 0;
        float x0 = i * SPACING, x1 = (i + 1) * SPACING, z0 = k * SPACING, z1 = (k + 1) * SPACING;
        Pair p;
        float v[9] = {x0, grid_height(i, k), z0, x0, grid_height(i, k + 1), z1,
                      x1, grid_height(i + 1, k + q), q ? z1 : z0};
        for (int c = 0; c < 9; c++)
            p.tri[c] = v[c];
        float cx = x0 + (next() * 1.6f - 0.3f) * SPACING, cz = z0 + (next() * 1.6f - 0.3f) * SPACING;
        p.centre[0] = cx;
        p.centre[1] = 0.6f + next() * 1.4f;
        p.centre[2] = cz;
        float heading = next() * 6.2831853f, lean = (next() - 0.5f) * 0.6f;
        p.axle[0] = std::cos(heading) * std::cos(lean);
        p.axle[1] = std::sin(lean);
        p.axle[2] = std::sin(heading) * std::cos(lean);
        out.push_back(p);
    }
    return out;
}

// The baseline: squared distance from p to its closest point on the triangle, by the triangle's
// Voronoi regions (vertices, edges, face).
float closest_point_distance(float *out, const float *p, const float *t)
{
    auto sub = [](const float *a, const float *b, float *r) {
        r[0] = a[0] - b[0];
        r[1] = a[1] - b[1];
        r[2] = a[2] - b[2];
    };
    auto dot = [](const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto at = [&](float u, float v) {
        for (int c = 0; c < 3; c++)
            out[c] = t[c] + u * (t[3 + c] - t[c]) + v * (t[6 + c] - t[c]);
    };
    float ab[3], ac[3], ap[3], bp[3], cp[3];
    sub(t + 3, t, ab);
    sub(t + 6, t, ac);
    sub(p, t, ap);
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        at(0, 0);
    else {
        sub(p, t + 3, bp);
        float d3 = dot(ab, bp), d4 = dot(ac, bp);
        sub(p, t + 6, cp);
        float d5 = dot(ab, cp), d6 = dot(ac, cp);
        float vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3)
            at(1, 0);
        else if (d6 >= 0 && d5 <= d6)
            at(0, 1);
        else if (vc <= 0 && d1 >= 0 && d3 <= 0)
            at(d1 / (d1 - d3), 0);
        else if (vb <= 0 && d2 >= 0 && d6 <= 0)
            at(0, d2 / (d2 - d6));
        else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
            float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
            at(1 - w, w);
        } else {
            float inv = 1 / (va + vb + vc);
            at(vb * inv, vc * inv);
        }
    }
    float d[3];
    sub(p, out, d);
    return std::sqrt(dot(d, d));
}

void BM_TorusTriangle(benchmark::State &state)
{
    const std::vector<Pair> &ps = pairs();
    float point[3], normal[3], sum = 0;
    for (auto _ : state) {
        for (const Pair &p : ps)
            sum += torus_triangle_depth(point, normal, p.centre, p.axle, 0.8333333f, 0.3333333f, p.tri);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PAIRS);
}
BENCHMARK(BM_TorusTriangle);

void BM_SphereTriangle(benchmark::State &state)
{
    const std::vector<Pair> &ps = pairs();
    float point[3], normal[3], sum = 0;
    for (auto _ : state) {
        for (const Pair &p : ps)
            sum += sphere_triangle_depth(point, normal, p.centre, 0.5f, p.tri);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PAIRS);
}
BENCHMARK(BM_SphereTriangle);

void BM_PointTriangleFloor(benchmark::State &state)
{
    const std::vector<Pair> &ps = pairs();
    float point[3], sum = 0;
    for (auto _ : state) {
        for (const Pair &p : ps)
            sum += closest_point_distance(point, p.centre, p.tri);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * PAIRS);
}
BENCHMARK(BM_PointTriangleFloor);

// A bumpy 257 x 257 field, 2 ft apart, and wheel positions touching it.
struct Field {
    std::unique_ptr<Terrain> terrain{new Terrain()};
    std::vector<float> centres; // x, y, z per wheel
};

const float FRONT_RING = 0.8333333f, FRONT_TUBE = 0.3333333f;

Field &field()
{
    static Field f;
    if (!f.centres.empty())
        return f;
    Terrain *t = f.terrain.get();
    terrain_reset(t);
    terrain_set_dimensions(t, 7, 2.0f);
    terrain_allocate_grids(t);
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++)
            t->heights[i + t->size * k] = 1.5f * std::sin(i * 0.21f) * std::cos(k * 0.17f);
    TileTextureLoaders none{nullptr, nullptr};
    g_tile_loaders = none;
    TileInfo tile;
    tile_info_defaults(&tile);
    terrain_store_tile(t, 0, &tile, 0);
    t->tile_count = 1;
    for (int n = 0; n < 256; n++) {
        float x = 40 + (float)(n % 16) * 9.7f, z = 40 + (float)(n / 16) * 11.3f;
        f.centres.push_back(x);
        f.centres.push_back(terrain_height_at(t, x, z) + FRONT_RING + FRONT_TUBE - 0.1f);
        f.centres.push_back(z);
    }
    return f;
}

// The front wheel on body, its axle along x.
WheelContact front_wheel(dBodyID body)
{
    WheelContact w{};
    w.body = body;
    w.axle[0] = 1;
    w.ring_radius = FRONT_RING;
    w.tube_radius = FRONT_TUBE;
    return w;
}

void BM_WheelSearch(benchmark::State &state)
{
    Field &f = field();
    dBodyID body = dBodyCreate(g_physics.world);
    WheelContact w = front_wheel(body);
    size_t n = f.centres.size() / 3;
    int found = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < n; i++) {
            dBodySetPosition(body, f.centres[3 * i], f.centres[3 * i + 1], f.centres[3 * i + 2]);
            float point[3], normal[3], depth;
            found += collide_wheel_terrain_b(f.terrain.get(), &w, point, normal, &depth);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n);
    dBodyDestroy(body);
}
BENCHMARK(BM_WheelSearch);

void BM_WheelGroundPass(benchmark::State &state)
{
    Field &f = field();
    dBodyID body = dBodyCreate(g_physics.world);
    WheelContact w = front_wheel(body);
    size_t n = f.centres.size() / 3;
    int found = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < n; i++) {
            dBodySetPosition(body, f.centres[3 * i], f.centres[3 * i + 1], f.centres[3 * i + 2]);
            found += wheel_ground_contact(f.terrain.get(), &w, 1);
        }
        dJointGroupEmpty(g_physics.contacts);
        dBodySetForce(body, 0, 0, 0);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n);
    dBodyDestroy(body);
}
BENCHMARK(BM_WheelGroundPass);

// ODE's heightfield with the same samples (its rows along z, placed over the same square).
void BM_OdeSphereHeightfield(benchmark::State &state)
{
    Field &f = field();
    const Terrain *t = f.terrain.get();
    dHeightfieldDataID data = dGeomHeightfieldDataCreate();
    dGeomHeightfieldDataBuildSingle(data, t->heights, 0, t->world_size, t->world_size, t->size, t->size, 1, 0, 1,
                                    0);
    dGeomHeightfieldDataSetBounds(data, -2, 2);
    dGeomID hf = dCreateHeightfield(nullptr, data, 1);
    dGeomSetPosition(hf, t->world_size / 2, 0, t->world_size / 2);
    dGeomID sphere = dCreateSphere(nullptr, FRONT_RING + FRONT_TUBE);
    size_t n = f.centres.size() / 3;
    int found = 0;
    dContactGeom contacts[8];
    for (auto _ : state) {
        for (size_t i = 0; i < n; i++) {
            dGeomSetPosition(sphere, f.centres[3 * i], f.centres[3 * i + 1], f.centres[3 * i + 2]);
            found += dCollide(sphere, hf, 8, contacts, sizeof(dContactGeom)) > 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n);
    state.counters["touching"] = (double)found / (double)state.iterations() / (double)n;
    dGeomDestroy(sphere);
    dGeomDestroy(hf);
    dGeomHeightfieldDataDestroy(data);
}
BENCHMARK(BM_OdeSphereHeightfield);

// How often each torus path runs over the benchmark's pairs (the edge part is the costly one).
void print_case_mix()
{
    int touching = 0, edges = 0;
    float point[3], normal[3];
    for (const Pair &p : pairs()) {
        float full = torus_triangle_depth(point, normal, p.centre, p.axle, 0.8333333f, 0.3333333f, p.tri);
        float face = torus_triangle_depth_b(point, normal, p.centre, p.axle, 0.8333333f, 0.3333333f, p.tri);
        touching += full > 0;
        edges += face == 0 && full != 0;
    }
    printf("torus pairs: %d, touching %d, decided by the edges and vertices %d\n", (int)PAIRS, touching, edges);
}

} // namespace

int main(int argc, char **argv)
{
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        print_case_mix();
        double floor_ns = r.seconds("BM_PointTriangleFloor") * 1e9 / PAIRS;
        printf("ns per call: torus %.1f, sphere %.1f, point-triangle floor %.1f\n",
               r.seconds("BM_TorusTriangle") * 1e9 / PAIRS, r.seconds("BM_SphereTriangle") * 1e9 / PAIRS,
               floor_ns);
        r.time_ratio("torus-triangle against the point-triangle floor", "BM_TorusTriangle",
                     "BM_PointTriangleFloor");
        r.time_ratio("sphere-triangle against the point-triangle floor", "BM_SphereTriangle",
                     "BM_PointTriangleFloor");
        size_t wheels = field().centres.size() / 3;
        printf("ns per wheel: search %.1f, ground pass %.1f, ODE sphere-heightfield %.1f\n",
               r.seconds("BM_WheelSearch") * 1e9 / wheels, r.seconds("BM_WheelGroundPass") * 1e9 / wheels,
               r.seconds("BM_OdeSphereHeightfield") * 1e9 / wheels);
        r.time_ratio("wheel search against ODE's sphere-heightfield collider", "BM_WheelSearch",
                     "BM_OdeSphereHeightfield");
        r.time_ratio("wheel ground pass against ODE's sphere-heightfield collider", "BM_WheelGroundPass",
                     "BM_OdeSphereHeightfield");
        terrain_free_grids(field().terrain.get());
    });
}
