// Stepping a full pool of dirt particles, against the floor of the same work: a plain loop over an array
// of as many particles doing only the position and velocity update (drag and gravity). The pool walks
// its linked list and also moves each particle's billboard, grows and fades it, and asks the ground
// height under it; the floor does none of that, so the ratio says what that costs on top.
#include "bench/bench_ratio.h"
#include "bike/roost.h"
#include "core/globals.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_startup.h"
#include "track/objects_internal.h"
#include "bike/roost_internal.h"

#include <benchmark/benchmark.h>

namespace {

const int k_rearm_ticks = 20000; // the particles are thrown again well before any reaches the ground

RoostType &bench_type()
{
    static RoostType r;
    r.kind = 1;
    r.size = 0.3f;
    r.grow = 0.5f;
    r.drag = 1.0f;
    r.vscale = 1.0f;
    r.texture = 1;
    for (int c = 0; c < 4; c++) {
        r.colour[c] = 200;
        r.fade[c] = (int8_t)(c == 3 ? -1 : 0);
    }
    return r;
}

void setup_track()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Terrain *t = g_terrain;
    terrain_set_dimensions(t, 9, 2.0f);
    terrain_allocate_grids(t);
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++)
            t->heights[(size_t)i + (size_t)t->size * (size_t)k] = (float)((i * 7 + k * 3) % 11) * 0.1f;
    t->min_height = 0.0f;
    t->max_height = 1.0f;
    track_objects_init();
    for (int i = 0; i < TRACK_ROOST_BILLBOARDS; i++)
        g_roost_billboards[i] = billboard_create(0, 0, 0, 1, 1, nullptr);
}

// Every particle thrown from spread-out points high above the ground.
void fill_pool()
{
    roost_pool_rebuild();
    const RoostType &r = bench_type();
    for (int i = 0; i < ROOST_POOL_SIZE; i++) {
        float p[3] = {100.0f + (float)(i % 50) * 15.0f, 20000.0f, 100.0f + (float)(i / 50) * 15.0f};
        float v[3] = {(float)(i % 7) - 3.0f, 10.0f, (float)(i % 5) - 2.0f};
        spawn_roost_particle(p, v, &r);
    }
}

void BM_StepFullPool(benchmark::State &st)
{
    setup_track();
    fill_pool();
    int ticks = 0;
    for (auto _ : st) {
        if (++ticks == k_rearm_ticks) {
            st.PauseTiming();
            fill_pool();
            ticks = 0;
            st.ResumeTiming();
        }
        step_roost_particles();
        benchmark::ClobberMemory();
    }
    if (g_roost_pool.active_count != ROOST_POOL_SIZE)
        st.SkipWithError("the pool did not stay full");
    st.SetItemsProcessed(st.iterations() * ROOST_POOL_SIZE);
}

struct PlainParticle {
    float position[3];
    float velocity[3];
    float drag;
};

// The floor: the same position and velocity update over an array of as many particles.
void BM_PlainLoopFloor(benchmark::State &st)
{
    static PlainParticle plain[ROOST_POOL_SIZE];
    for (int i = 0; i < ROOST_POOL_SIZE; i++)
        plain[i] = PlainParticle{{100.0f + (float)(i % 50) * 15.0f, 20000.0f, 100.0f + (float)(i / 50) * 15.0f},
                                 {(float)(i % 7) - 3.0f, 10.0f, (float)(i % 5) - 2.0f},
                                 1.0f};
    const float h = (float)g_sim_step;
    for (auto _ : st) {
        for (PlainParticle &p : plain) {
            for (int c = 0; c < 3; c++)
                p.position[c] += p.velocity[c] * h;
            float k = h * p.drag;
            for (int c = 0; c < 3; c++)
                p.velocity[c] -= p.velocity[c] * k;
            p.velocity[1] -= h * 32.0f;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(plain);
    st.SetItemsProcessed(st.iterations() * ROOST_POOL_SIZE);
}

BENCHMARK(BM_StepFullPool);
BENCHMARK(BM_PlainLoopFloor);

} // namespace

int main(int argc, char **argv)
{
    track_startup(0);
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    reporter.rate_ratio("particles stepped, full pool against the plain update loop (floor)", "BM_StepFullPool",
                        "BM_PlainLoopFloor");
    roost_pool_rebuild();
    track_shutdown();
    benchmark::Shutdown();
    return 0;
}
