// Shape-pair tests: every part shape of one bike (the seven shapes that ship in the data folder)
// against every part shape of a second bike standing close by in many poses, as the bike-against-bike
// pass meets them. Ours is collide_shapes in its test mode with bodies, so that every overlapping pair
// also works out its contact point and normal; the floor is a plain all-pairs loop over the same
// spheres already in world coordinates, asking only whether each pair overlaps. The closing line gives
// shape pairs per second as a ratio to that floor.
//
// The shapes are read from KV_HOME, else from the build's game folder beside this program's folder.
#include <benchmark/benchmark.h>

#include "bench/bench_home.h"
#include "bench/bench_ode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/physics.h"
#include "bike/shape_internal.h"

#include <ode/ode.h>

namespace {

enum { POSES = 64 };

struct Pose {
    float position[3];
    float rotation[9]; // row by row
};

struct Scene {
    std::vector<CollisionShape *> a, b; // private copies, one per part
    std::vector<Pose> a_pose, b_pose;   // per pose, the same for every part of a bike
    dBodyID body_a = nullptr, body_b = nullptr;
    bool ok = false;
};

// Turned by heading about y and leaned by lean about the heading's forward axis.
Pose make_pose(float x, float y, float z, float heading, float lean)
{
    float ch = std::cos(heading), sh = std::sin(heading), cl = std::cos(lean), sl = std::sin(lean);
    // R = Ry(heading) * Rz(lean)
    Pose p = {{x, y, z}, {ch * cl, -ch * sl, sh, sl, cl, 0, -sh * cl, sh * sl, ch}};
    return p;
}

Scene &scene()
{
    static Scene s;
    static bool made = false;
    if (made)
        return s;
    made = true;
    bench_find_data_folder();
    for (const char *name : g_fixed_shape_names) {
        CollisionShape *x = shape_load_copy(name), *y = shape_load_copy(name);
        if (!x || !y) {
            fprintf(stderr, "bench_shapes: %s does not load (is KV_HOME the data folder?)\n", name);
            return s;
        }
        s.a.push_back(x);
        s.b.push_back(y);
    }
    s.body_a = dBodyCreate(g_physics.world);
    s.body_b = dBodyCreate(g_physics.world);
    // Bike a stands at the origin; bike b beside, ahead or behind it within a few feet, turned and
    // leaning: two bikes racing door to door, some apart, some touching.
    unsigned seed = 2024;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (float)((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < POSES; i++) {
        s.a_pose.push_back(make_pose(0, 0, 0, 0, (next() - 0.5f) * 0.4f));
        s.b_pose.push_back(make_pose((next() - 0.5f) * 6.0f, (next() - 0.5f) * 1.0f, (next() - 0.5f) * 8.0f,
                                     (next() - 0.5f) * 0.8f, (next() - 0.5f) * 0.8f));
    }
    s.ok = true;
    return s;
}

// The bodies' own positions: each part's body sits where the model table puts it, which for the
// benchmark is the pose itself (every part of a bike shares its pose).
void BM_CollideShapes(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("shapes missing");
        return;
    }
    long long touching = 0;
    for (auto _ : state) {
        for (int p = 0; p < POSES; p++) {
            const Pose &pa = s.a_pose[(size_t)p], &pb = s.b_pose[(size_t)p];
            for (CollisionShape *a : s.a)
                for (CollisionShape *b : s.b)
                    touching += collide_shapes(a, s.body_a, pa.position, pa.rotation, b, s.body_b, pb.position,
                                               pb.rotation, SHAPE_MODE_TEST);
        }
    }
    benchmark::DoNotOptimize(touching);
    int64_t pairs = (int64_t)POSES * (int64_t)s.a.size() * (int64_t)s.b.size();
    state.SetItemsProcessed((int64_t)state.iterations() * pairs);
    state.counters["touching"] = (double)touching / (double)state.iterations() / (double)pairs;
}
BENCHMARK(BM_CollideShapes);

// The floor: the same spheres in world coordinates (made once, outside the timing), every point of a
// against every point of b, an overlap test and a count.
void BM_AllPairsFloor(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("shapes missing");
        return;
    }
    // world[p][part] = that part's points placed by pose p.
    auto place = [](const CollisionShape *shape, const Pose &pose) {
        std::vector<ShapePoint> out;
        for (int i = 0; i < shape->count; i++) {
            ShapePoint q = shape->source->points[i];
            const float *m = pose.rotation;
            float x = q.x, y = q.y, z = q.z;
            q.x = m[0] * x + m[1] * y + m[2] * z + pose.position[0];
            q.y = m[3] * x + m[4] * y + m[5] * z + pose.position[1];
            q.z = m[6] * x + m[7] * y + m[8] * z + pose.position[2];
            out.push_back(q);
        }
        return out;
    };
    std::vector<std::vector<ShapePoint>> wa, wb;
    for (int p = 0; p < POSES; p++)
        for (size_t k = 0; k < s.a.size(); k++) {
            wa.push_back(place(s.a[k], s.a_pose[(size_t)p]));
            wb.push_back(place(s.b[k], s.b_pose[(size_t)p]));
        }
    const size_t parts = s.a.size();
    long long touching = 0;
    for (auto _ : state) {
        for (int p = 0; p < POSES; p++)
            for (size_t i = 0; i < parts; i++)
                for (size_t k = 0; k < parts; k++) {
                    const std::vector<ShapePoint> &pa = wa[(size_t)p * parts + i], &pb = wb[(size_t)p * parts + k];
                    int hit = 0;
                    for (const ShapePoint &u : pa)
                        for (const ShapePoint &v : pb) {
                            float dx = v.x - u.x, dy = v.y - u.y, dz = v.z - u.z, r = u.radius + v.radius;
                            hit |= dx * dx + dy * dy + dz * dz < r * r;
                        }
                    touching += hit;
                }
    }
    benchmark::DoNotOptimize(touching);
    int64_t pairs = (int64_t)POSES * (int64_t)parts * (int64_t)parts;
    state.SetItemsProcessed((int64_t)state.iterations() * pairs);
    state.counters["touching"] = (double)touching / (double)state.iterations() / (double)pairs;
}
BENCHMARK(BM_AllPairsFloor);

} // namespace

int main(int argc, char **argv)
{
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        r.rate_ratio("shape-pair tests against the all-pairs sphere floor", "BM_CollideShapes", "BM_AllPairsFloor",
                     "items_per_second", 1e6, "M pairs/s");
    });
}
