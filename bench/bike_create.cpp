// Making and freeing a bike without a window (bodies, masses, joints, shape copies, arrays, reset)
// against the floor of the same seven bodies and six joints made and destroyed through ODE alone, with
// plain sphere masses and nothing else. Run with KV_HOME at the data folder so the shapes load.
#include "bench/bench_ode.h"

#include "bike/assembly.h"
#include "bike/physics.h"
#include "bike/shape_internal.h"

#include <ode/ode.h>

namespace {

void BM_BikeCreateFree(benchmark::State &state)
{
    int shapes = 0;
    for (auto _ : state) {
        Bike *bike = bike_create("crf450(2013)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        shapes = bike->parts.frame_shape != nullptr;
        benchmark::DoNotOptimize(bike->total_mass);
        bike_free(bike);
    }
    state.counters["shapes_loaded"] = shapes;
}
BENCHMARK(BM_BikeCreateFree);

void BM_BareOdeAssembly(benchmark::State &state)
{
    for (auto _ : state) {
        dBodyID b[7];
        dJointID j[6];
        for (int k = 0; k < 7; k++) {
            b[k] = dBodyCreate(g_physics.world);
            dBodySetPosition(b[k], 0, k, 0);
            dMass m;
            dMassSetSphereTotal(&m, 1, 0.5);
            dBodySetMass(b[k], &m);
        }
        for (int k = 0; k < 5; k++) {
            j[k] = dJointCreateHinge(g_physics.world, nullptr);
            dJointAttach(j[k], b[k], b[k + 1]);
            dJointSetHingeAnchor(j[k], 0, k + 0.5, 0);
            dJointSetHingeAxis(j[k], 1, 0, 0);
        }
        j[5] = dJointCreateHinge2(g_physics.world, nullptr);
        dJointAttach(j[5], b[6], b[0]);
        const dReal a1[3] = {0, 1, 1}, a2[3] = {1, 0, 0};
        dJointSetHinge2Anchor(j[5], 0, 3, -50);
        dJointSetHinge2Axes(j[5], a1, a2);
        for (dBodyID body : b)
            dBodyDestroy(body);
        for (dJointID joint : j)
            dJointDestroy(joint);
    }
}
BENCHMARK(BM_BareOdeAssembly);

} // namespace

int main(int argc, char **argv)
{
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        r.time_ratio("bike_create + bike_free against bare ODE bodies and joints", "BM_BikeCreateFree",
                     "BM_BareOdeAssembly");
    });
}
