// Packing and unpacking a bike's state, against the floor of the same work without the quantising:
// copying the 39 bytes plus the ODE calls the operation cannot avoid. Packing reads two positions, two
// quaternions, four hinge angles and a slider position through ODE; unpacking sets the seven bodies'
// positions, orientations and velocities. Also the blend of two states and a history lookup between two
// entries.
#include "bench/bench_ode.h"
#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "bike/physics.h"
#include "core/globals.h"
#include "track/terrain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ode/ode.h>

namespace {

struct Scene {
    Bike *bike = nullptr;
    uint8_t states[2][PACKED_STATE_BYTES];
};

// A bike turned and moved, in the air with its joints turned, and two of its states a few ticks apart.
Scene &scene()
{
    static Scene s;
    if (s.bike)
        return s;
    Terrain *t = g_terrain;
    terrain_set_dimensions(t, 7, 2.0f);
    terrain_allocate_grids(t);
    packed_state_set_race_height(0);
    g_tick = 100;
    s.bike = bike_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bike_rotate(s.bike, 0, 1, 0, 0.8f);
    bike_move(s.bike, 200, 40, 220);
    dBodySetAngularVel(s.bike->bodies[BIKE_FRONT_WHEEL], 30, 0, 0);
    dBodySetAngularVel(s.bike->bodies[BIKE_FORK_UPPER], 0, 2, 0);
    for (int k = 0; k < 2; k++) {
        for (int i = 0; i < 4; i++) {
            dWorldStep(g_physics.world, g_sim_step);
            dJointGroupEmpty(g_physics.contacts);
        }
        bike_pack_state(s.bike, s.states[k]);
    }
    state_history_reset();
    state_history_push(3, 100, s.states[0]);
    state_history_push(3, 104, s.states[1]);
    return s;
}

void BM_Pack(benchmark::State &st)
{
    Scene &s = scene();
    uint8_t out[PACKED_STATE_BYTES];
    for (auto _ : st) {
        bike_pack_state(s.bike, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations());
}

// The floor of packing: the reads of the bodies and joints, and a copy of 39 bytes.
void BM_PackFloor(benchmark::State &st)
{
    Scene &s = scene();
    uint8_t out[PACKED_STATE_BYTES];
    const Bike *b = s.bike;
    for (auto _ : st) {
        const dReal *reads[4] = {dBodyGetPosition(b->bodies[BIKE_FRAME]), dBodyGetPosition(b->bodies[BIKE_RIDER]),
                                 dBodyGetQuaternion(b->bodies[BIKE_FRAME]),
                                 dBodyGetQuaternion(b->bodies[BIKE_RIDER])};
        dReal angles[5] = {dJointGetHingeAngle(b->joints[BIKE_STEERING]),
                           dJointGetHingeAngle(b->joints[BIKE_SWINGARM_HINGE]),
                           dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]),
                           dJointGetHingeAngle(b->joints[BIKE_FRONT_AXLE]),
                           dJointGetHingeAngle(b->joints[BIKE_REAR_AXLE])};
        benchmark::DoNotOptimize(reads);
        benchmark::DoNotOptimize(angles);
        memcpy(out, s.states[0], sizeof out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations());
}

// Arg: the tick count (0 sets the pose alone, 4 also derives the velocities).
void BM_Unpack(benchmark::State &st)
{
    Scene &s = scene();
    const int ticks = (int)st.range(0);
    int k = 0;
    for (auto _ : st) {
        bike_unpack_state(s.bike, s.states[k], PACKED_FORMAT, ticks);
        k ^= 1;
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations());
}

// The floor of unpacking: a copy of 39 bytes and setting every body's pose and velocities through ODE.
void BM_UnpackFloor(benchmark::State &st)
{
    Scene &s = scene();
    uint8_t in[PACKED_STATE_BYTES];
    dQuaternion q = {0.92387953, 0, 0.38268343, 0};
    int k = 0;
    for (auto _ : st) {
        memcpy(in, s.states[k], sizeof in);
        benchmark::DoNotOptimize(in);
        const double d = in[0] * 1e-6;
        for (dBodyID body : s.bike->bodies) {
            dBodySetPosition(body, 200 + d, 40, 220);
            dBodySetQuaternion(body, q);
            dBodySetLinearVel(body, d, 0, 0);
            dBodySetAngularVel(body, 0, d, 0);
        }
        k ^= 1;
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations());
}

void BM_Interpolate(benchmark::State &st)
{
    Scene &s = scene();
    uint8_t out[PACKED_STATE_BYTES];
    float f = 0.25f;
    for (auto _ : st) {
        interpolate_packed_state(out, s.states[0], s.states[1], f);
        benchmark::DoNotOptimize(out);
        f = f < 0.7f ? f + 0.125f : 0.25f;
    }
    st.SetItemsProcessed(st.iterations());
}

void BM_HistoryLookupBetween(benchmark::State &st)
{
    scene();
    uint8_t out[PACKED_STATE_BYTES];
    for (auto _ : st) {
        packed_state_at_tick(3, out, 102);
        benchmark::DoNotOptimize(out);
    }
    st.SetItemsProcessed(st.iterations());
}

// The floor of all four: the bare copy of 39 bytes.
void BM_Copy39(benchmark::State &st)
{
    Scene &s = scene();
    uint8_t out[PACKED_STATE_BYTES];
    for (auto _ : st) {
        memcpy(out, s.states[0], sizeof out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations());
}

BENCHMARK(BM_Pack);
BENCHMARK(BM_PackFloor);
BENCHMARK(BM_Unpack)->Arg(0)->Arg(4);
BENCHMARK(BM_UnpackFloor);
BENCHMARK(BM_Interpolate);
BENCHMARK(BM_HistoryLookupBetween);
BENCHMARK(BM_Copy39);

} // namespace

int main(int argc, char **argv)
{
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        r.rate_ratio("pack against its floor (ODE reads + 39-byte copy)", "BM_Pack", "BM_PackFloor");
        r.rate_ratio("unpack against its floor (ODE sets of 7 bodies + 39-byte copy)", "BM_Unpack/4",
                     "BM_UnpackFloor");
        r.rate_ratio("unpack of the pose alone against the same floor", "BM_Unpack/0", "BM_UnpackFloor");
        r.rate_ratio("blend of two states against a 39-byte copy", "BM_Interpolate", "BM_Copy39");
        r.rate_ratio("history lookup between two entries against a 39-byte copy", "BM_HistoryLookupBetween",
                     "BM_Copy39");
        Scene &s = scene();
        bike_free(s.bike);
    });
}
