// The race tick of whole bikes on flat generated ground: collisions, world step, the contact group
// emptied and the physics step, for 1, 10, 16, 40 and 160 riders spread apart as along a race start.
// The floor is ODE's bare world step of the same bodies and joints, without the game's forces and
// contacts (gravity off, so the set stays where it is). Then the bike-to-bike pass of 160 riders
// apart, with and without the whole-bike bounding test, the choice of those pairs alone (the sweep
// against testing every pair), and a crowded start of 16 touching bikes, whose contacts join the bikes
// into one island.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "bike/crash.h"
#include "bike/bike_startup.h"
#include "bike/physics.h"
#include "bike/terrain_contact_internal.h"
#include "bike/tick_harness_internal.h"
#include "core/globals.h"
#include "track/terrain.h"
#include "track/track_startup.h"
#include "track/terrain_internal.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<Terrain> s_ground;

void make_ground()
{
    s_ground.reset(new Terrain());
    Terrain *t = s_ground.get();
    terrain_reset(t);
    terrain_set_dimensions(t, 7, 2.0f);
    terrain_allocate_grids(t);
    TileInfo tile;
    TileTextureLoaders saved = g_tile_loaders;
    g_tile_loaders = TileTextureLoaders{nullptr, nullptr};
    tile_info_defaults(&tile);
    g_tile_loaders = saved;
    terrain_store_tile(t, 0, &tile, 0);
    t->tile_count = 1;
    for (int i = 0; i < t->size * t->size; i++)
        t->heights[i] = 0;
    g_terrain = t;
}

struct Field {
    std::vector<Bike *> bikes;
    ~Field()
    {
        dJointGroupEmpty(g_physics.contacts);
        for (Bike *b : bikes)
            bike_free(b);
    }
};

// n riders apart in rows of 16, 24 ft side by side and 24 ft front to back, settled for half a second,
// then rolling at 30 ft/s in gear with the throttle half open.
void spread(Field *f, int n, float spacing = 24, float row_gap = 24, int per_row = 16, float offset = 0)
{
    for (int i = 0; i < n; i++) {
        Bike *b = bike_create("crf450(2013)", i, "1", nullptr, nullptr, nullptr, nullptr);
        harness_place_bike(b, 64 + offset * (float)(i % 13 + 1) + spacing * (float)(i % per_row),
                           64 + row_gap * (float)(i / per_row), 0);
        f->bikes.push_back(b);
    }
    for (int k = 0; k < 64; k++)
        harness_tick(f->bikes.data(), n, 0);
    const float v[3] = {0, 0, -30};
    for (Bike *b : f->bikes)
        harness_set_velocity(b, v);
}

void drive(Field *f)
{
    for (Bike *b : f->bikes) {
        bike_set_clutch(b, 1);
        bike_set_throttle(b, 0.5f);
        bike_set_gear(b, 2);
    }
}

// offset moves every rider sideways off the grid lines: the plain rows stand each wheel's plane on a
// line between two cells, where the tyre touches both cells alike and both must be searched.
void race_tick(benchmark::State &state, float offset)
{
    const int n = (int)state.range(0);
    Field f;
    spread(&f, n, 24, 24, 16, offset);
    int ticks = 0;
    for (auto _ : state) {
        drive(&f);
        harness_tick(f.bikes.data(), n, 0);
        // Back to the start line before the rows run off the ground.
        if (++ticks % 1024 == 0) {
            state.PauseTiming();
            for (int i = 0; i < n; i++)
                harness_place_bike(f.bikes[i], 64 + offset * (float)(i % 13 + 1) + 24.0f * (float)(i % 16),
                                   500 - 24.0f * (float)(i / 16), 0);
            const float v[3] = {0, 0, -30};
            for (Bike *b : f.bikes)
                harness_set_velocity(b, v);
            state.ResumeTiming();
        }
    }
    state.counters["riders"] = n;
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_RaceTick(benchmark::State &state)
{
    race_tick(state, 0);
}
void BM_RaceTickOffGrid(benchmark::State &state)
{
    race_tick(state, 0.137f);
}
// The same race tick with only its world step timed: ODE's own share of the tick, with the contact rows
// and the forces of riding, which the bare floors do not have.
void BM_RaceTickWorldStepOnly(benchmark::State &state)
{
    const int n = (int)state.range(0);
    Field f;
    spread(&f, n);
    int ticks = 0;
    for (auto _ : state) {
        drive(&f);
        bike_collision_pass_flags(f.bikes.data(), n, 0);
        auto start = std::chrono::steady_clock::now();
        dWorldStep(g_physics.world, g_sim_step);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        dJointGroupEmpty(g_physics.contacts);
        for (Bike *b : f.bikes)
            bike_step(b, 1);
        g_tick = g_tick + 1;
        if (++ticks % 1024 == 0) {
            for (int i = 0; i < n; i++)
                harness_place_bike(f.bikes[i], 64 + 24.0f * (float)(i % 16), 500 - 24.0f * (float)(i / 16), 0);
            const float v[3] = {0, 0, -30};
            for (Bike *b : f.bikes)
                harness_set_velocity(b, v);
        }
    }
    state.counters["riders"] = n;
}
BENCHMARK(BM_RaceTickWorldStepOnly)->Arg(1)->Arg(10)->Arg(16)->Arg(40)->Arg(160)->UseManualTime();

BENCHMARK(BM_RaceTick)->Arg(1)->Arg(10)->Arg(16)->Arg(40)->Arg(160)->UseRealTime();
BENCHMARK(BM_RaceTickOffGrid)->Arg(1)->Arg(10)->Arg(16)->Arg(40)->Arg(160)->UseRealTime();

void bare_set(Field *f, int n)
{
    spread(f, n);
    dWorldSetGravity(g_physics.world, 0, 0, 0);
    for (Bike *b : f->bikes)
        for (dBodyID body : b->bodies) {
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
        }
}

void BM_BareWorldStep(benchmark::State &state)
{
    const int n = (int)state.range(0);
    Field f;
    bare_set(&f, n);
    for (auto _ : state)
        dWorldStep(g_physics.world, g_sim_step);
    dWorldSetGravity(g_physics.world, 0, -32, 0);
    state.counters["riders"] = n;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareWorldStep)->Arg(1)->Arg(10)->Arg(16)->Arg(40)->Arg(160)->UseRealTime();

// The second floor: the same bare step with what riding on flat ground adds to ODE's work, the two
// tyre contacts of each bike (friction in both directions, the tyre's least stiffness), made by hand
// under each wheel every step and emptied after it.
void BM_BareWorldStepTyreContacts(benchmark::State &state)
{
    const int n = (int)state.range(0);
    Field f;
    bare_set(&f, n);
    dContact c{};
    c.surface.mode = BIKE_CONTACT_MODE | dContactFDir1;
    c.surface.mu = 1;
    contact_soft_parameters(1000, 200, &c.surface.soft_erp, &c.surface.soft_cfm);
    c.geom.normal[1] = 1;
    c.fdir1[2] = -1;
    for (auto _ : state) {
        for (Bike *b : f.bikes)
            for (const WheelContact *w : {&b->front_contact, &b->rear_contact}) {
                const dReal *p = dBodyGetPosition(w->body);
                c.geom.pos[0] = p[0];
                c.geom.pos[1] = p[1] - w->ring_radius - w->tube_radius;
                c.geom.pos[2] = p[2];
                dJointAttach(dJointCreateContact(g_physics.world, g_physics.contacts, &c), w->body, nullptr);
            }
        dWorldStep(g_physics.world, g_sim_step);
        dJointGroupEmpty(g_physics.contacts);
    }
    dWorldSetGravity(g_physics.world, 0, -32, 0);
    state.counters["riders"] = n;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareWorldStepTyreContacts)->Arg(1)->Arg(10)->Arg(16)->Arg(40)->Arg(160)->UseRealTime();

void pairs(benchmark::State &state, int bounded)
{
    Field f;
    spread(&f, 160);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bike_collision_pass_flags(f.bikes.data(), 160, bounded ? 0 : BIKE_PASS_NO_BOUNDING));
        dJointGroupEmpty(g_physics.contacts);
    }
    state.SetItemsProcessed(state.iterations() * 160 * 159 / 2);
}
void BM_BikePairsBounded(benchmark::State &state)
{
    pairs(state, 1);
}
void BM_BikePairsUnbounded(benchmark::State &state)
{
    pairs(state, 0);
}
BENCHMARK(BM_BikePairsBounded)->UseRealTime();
BENCHMARK(BM_BikePairsUnbounded)->UseRealTime();

// The ground pass alone of the same 160 riders: what the pair pass adds on top of it.
void BM_GroundPass160(benchmark::State &state)
{
    Field f;
    spread(&f, 160);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bike_collision_pass_flags(f.bikes.data(), 160, BIKE_PASS_NO_PAIRS));
        dJointGroupEmpty(g_physics.contacts);
    }
}
BENCHMARK(BM_GroundPass160)->UseRealTime();

// The choice of the bike pairs alone for 160 riders apart as the field spreads them: the sweep of the
// pass against testing the spheres of every pair (the plain loop it replaces).
std::vector<BikeSphere> field_spheres()
{
    std::vector<BikeSphere> s;
    for (int i = 0; i < 160; i++)
        s.push_back({64 + 24.0f * (float)(i % 16), 2.5f, 64 + 24.0f * (float)(i / 16), 4.4f});
    return s;
}
void BM_PairChoiceSweep160(benchmark::State &state)
{
    std::vector<BikeSphere> s = field_spheres();
    std::vector<int> pairs(160 * 159 / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(bike_pass_meeting_pairs(s.data(), 160, pairs.data()));
}
BENCHMARK(BM_PairChoiceSweep160)->UseRealTime();
void BM_PairChoiceEveryPair160(benchmark::State &state)
{
    std::vector<BikeSphere> s = field_spheres();
    std::vector<int> pairs(160 * 159 / 2);
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < 160; i++)
            for (int k = i + 1; k < 160; k++) {
                float dx = s[k].x - s[i].x, dy = s[k].y - s[i].y, dz = s[k].z - s[i].z;
                float r = s[i].radius + s[k].radius, dd = dx * dx + dy * dy + dz * dz;
                if (dd < r * r || !std::isfinite(dd))
                    pairs[n++] = i * BIKE_PASS_MAX_BIKES + k;
            }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PairChoiceEveryPair160)->UseRealTime();

// 16 bikes 3 ft apart side by side and 7 ft front to back, pushing into each other.
void BM_CrowdedStart(benchmark::State &state)
{
    Field f;
    spread(&f, 16, 3, 7, 4);
    int ticks = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < f.bikes.size(); k++) {
            bike_set_clutch(f.bikes[k], 1);
            bike_set_throttle(f.bikes[k], 0.5f);
            bike_set_steering(f.bikes[k], k % 2 ? 0.3f : -0.3f);
        }
        harness_tick(f.bikes.data(), 16, 0);
        if (++ticks % 256 == 0) {
            state.PauseTiming();
            for (int i = 0; i < 16; i++)
                harness_place_bike(f.bikes[i], 250 + 3.0f * (float)(i % 4), 300 + 7.0f * (float)(i / 4), 0);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_CrowdedStart)->UseRealTime();

// The data folder beside the benchmark's build folder when KV_HOME is not set (the bike's shapes).
void find_data()
{
    if (getenv("KV_HOME"))
        return;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    dir = dir.substr(0, dir.rfind('/')) + "/game";
    setenv("KV_HOME", dir.c_str(), 1);
}

void report(RatioReporter &r)
{
    for (int n : {1, 10, 16, 40, 160}) {
        std::string arg = "/" + std::to_string(n) + "/real_time";
        double t = r.seconds("BM_RaceTick" + arg), f = r.seconds("BM_BareWorldStep" + arg);
        double c = r.seconds("BM_BareWorldStepTyreContacts" + arg), o = r.seconds("BM_RaceTickOffGrid" + arg);
        double w = r.seconds("BM_RaceTickWorldStepOnly/" + std::to_string(n) + "/manual_time");
        if (t <= 0 || f <= 0)
            continue;
        printf("%3d riders: tick %.1f us (%.2f us a rider), bare world step %.1f us, ours / floor = %.2f, "
               "real-time factor %.1f\n",
               n, t * 1e6, t * 1e6 / n, f * 1e6, t / f, 1 / (t * 128));
        if (c > 0 && o > 0)
            printf("           bare step with the tyre contacts %.1f us (%.2f x the floor), ours / that = %.2f; "
                   "riders off the grid lines: tick %.1f us, ours / floor = %.2f, real-time factor %.1f\n",
                   c * 1e6, c / f, t / c, o * 1e6, o / f, 1 / (o * 128));
        if (w > 0)
            printf("           the tick's own world step %.1f us (%.2f x the floor, %.0f%% of the tick), the rest "
                   "(ground pass, physics step) %.1f us\n",
                   w * 1e6, w / f, 100 * w / t, (t - w) * 1e6);
    }
    printf("collision pass of 160 riders apart: ground %.1f us, ground and pairs %.1f us (bounded), %.1f us "
           "(every part pair)\n",
           r.seconds("BM_GroundPass160/real_time") * 1e6, r.seconds("BM_BikePairsBounded/real_time") * 1e6,
           r.seconds("BM_BikePairsUnbounded/real_time") * 1e6);
    r.time_ratio("the choice of the bike pairs of 160 riders apart, the sweep against testing every pair",
                 "BM_PairChoiceSweep160/real_time", "BM_PairChoiceEveryPair160/real_time");
    r.time_ratio("collision pass of 160 riders apart, with the bounding test against without",
                 "BM_BikePairsBounded/real_time", "BM_BikePairsUnbounded/real_time");
    double c = r.seconds("BM_CrowdedStart/real_time");
    if (c > 0)
        printf("crowded start of 16 touching bikes: tick %.1f us, real-time factor %.1f\n", c * 1e6, 1 / (c * 128));
}

} // namespace

int main(int argc, char **argv)
{
    dInitODE2(0);
    find_data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    track_startup(0);
    bike_startup();
    make_ground();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    terrain_free_grids(s_ground.get());
    bike_shutdown();
    track_shutdown();
    dCloseODE();
    return 0;
}
