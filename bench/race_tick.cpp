// The race tick of the game shell (race_step) on the sample track "practice", per rider, at 1, 20, 40
// and 160 computer riders: apart (rows 24 ft apart each way over the middle of the track) and on a
// crowded start (the starting gate's 8 places, row behind row, 6 ft side by side and 10 ft front to
// back, as restart_race puts them). The riders hold their brakes, as computer riders without racing
// lines do. Two baselines in the same run, on the same riders: the bike folder's tick harness (the
// collision pass, the world step and the physics step without the game shell), and the world step
// that race_step itself takes, timed inside it. Then restart_race of 20 riders on the loaded track
// (no track load) against the bare making of the same riders: 20 bikes freed and created.
#include "bench/bench_home.h"
#include "bench/bench_ode.h"

#include "bike/assembly.h"
#include "bike/packed_state.h"
#include "bike/physics.h"
#include "bike/tick_harness_internal.h"
#include "core/globals.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "game/race_tick.h"
#include "game/race_tick_internal.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

enum { APART = 0, CROWDED = 1 };
const int k_riders[] = {1, 20, 40, 160};

// A race of n computer riders, apart or on the gate, settled for half a second.
std::vector<Bike *> start_field(int n, int layout)
{
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, n, 2);
    race_harness_start(lineup, 0, 3, 0);
    std::vector<Bike *> bikes;
    for (Bike *b : g_riders)
        if (b)
            bikes.push_back(b);
    if (layout == APART)
        for (int i = 0; i < (int)bikes.size(); i++)
            harness_place_bike(bikes[i], 64 + 24.0f * (float)(i % 16), 64 + 24.0f * (float)(i / 16), 0);
    race_harness_run(64, 0);
    return bikes;
}

void counters(benchmark::State &state, int n)
{
    state.counters["riders"] = n;
    state.SetItemsProcessed(state.iterations() * n);
}

// Back to the start state before the drop comes near (the riders stand, but the tick counter runs).
void restart_every(int *ticks, benchmark::State &state, int n, int layout, std::vector<Bike *> *bikes)
{
    if (++*ticks % 1024 != 0)
        return;
    state.PauseTiming();
    *bikes = start_field(n, layout);
    state.ResumeTiming();
}

void BM_RaceStep(benchmark::State &state)
{
    const int n = (int)state.range(0), layout = (int)state.range(1);
    std::vector<Bike *> bikes = start_field(n, layout);
    int ticks = 0;
    for (auto _ : state) {
        race_step();
        restart_every(&ticks, state, n, layout, &bikes);
    }
    counters(state, n);
}

void BM_HarnessTick(benchmark::State &state)
{
    const int n = (int)state.range(0), layout = (int)state.range(1);
    std::vector<Bike *> bikes = start_field(n, layout);
    int ticks = 0;
    for (auto _ : state) {
        harness_tick(bikes.data(), n, 0);
        restart_every(&ticks, state, n, layout, &bikes);
    }
    counters(state, n);
}

double s_world_step_seconds;
void timed_world_step(dWorldID world, dReal step)
{
    auto start = std::chrono::steady_clock::now();
    dWorldStep(world, step);
    s_world_step_seconds += bench_elapsed(start);
}

// race_step with only its world step counted.
void BM_RaceStepWorldStep(benchmark::State &state)
{
    const int n = (int)state.range(0), layout = (int)state.range(1);
    std::vector<Bike *> bikes = start_field(n, layout);
    g_race_world_step = timed_world_step;
    int ticks = 0;
    for (auto _ : state) {
        s_world_step_seconds = 0;
        race_step();
        state.SetIterationTime(s_world_step_seconds);
        restart_every(&ticks, state, n, layout, &bikes);
    }
    g_race_world_step = [](dWorldID world, dReal step) { dWorldStep(world, step); };
    counters(state, n);
}

void field_args(benchmark::internal::Benchmark *b)
{
    for (int layout : {APART, CROWDED})
        for (int n : k_riders)
            b->Args({n, layout});
    b->ArgNames({"riders", "crowded"});
}
BENCHMARK(BM_RaceStep)->Apply(field_args)->UseRealTime();
BENCHMARK(BM_HarnessTick)->Apply(field_args)->UseRealTime();
BENCHMARK(BM_RaceStepWorldStep)->Apply(field_args)->UseManualTime();

void BM_RestartRace20(benchmark::State &state)
{
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, 20, 2);
    race_harness_start(lineup, 0, 3, 0); // the track is loaded here, not in the loop
    for (auto _ : state) {
        g_tick = 0;
        restart_race(lineup, 0, 0, 0, 3, 0);
    }
}
BENCHMARK(BM_RestartRace20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same 20 riders freed and made again, which no race start can leave out.
void BM_FreeCreate20(benchmark::State &state)
{
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, 20, 2);
    race_harness_start(lineup, 0, 3, 0);
    race_free_riders();
    std::vector<Bike *> bikes(20, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < 20; i++) {
            bike_free(bikes[i]);
            bikes[i] = bike_create("kx125", i, "20", nullptr, nullptr, nullptr, nullptr);
        }
    }
    for (Bike *b : bikes)
        bike_free(b);
}
BENCHMARK(BM_FreeCreate20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench_find_data_folder();
    g_run_options = run_options_defaults();
    if (!race_harness_choose_track("practice"))
        return 1;
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        for (int layout : {APART, CROWDED})
            for (int n : k_riders) {
                char what[128], ours[128], harness[128], world[128];
                const char *how = layout == CROWDED ? "crowded start" : "apart";
                snprintf(ours, sizeof ours, "BM_RaceStep/riders:%d/crowded:%d/real_time", n, layout);
                snprintf(harness, sizeof harness, "BM_HarnessTick/riders:%d/crowded:%d/real_time", n, layout);
                snprintf(world, sizeof world, "BM_RaceStepWorldStep/riders:%d/crowded:%d/manual_time", n, layout);
                snprintf(what, sizeof what, "race tick, %d riders %s, against the bike tick harness", n, how);
                r.time_ratio(what, ours, harness);
                snprintf(what, sizeof what, "race tick, %d riders %s, against its own world step", n, how);
                r.time_ratio(what, ours, world);
                printf("race tick, %d riders %s: %.2f us per rider\n", n, how, r.seconds(ours) * 1e6 / n);
            }
        r.time_ratio("restart_race of 20 riders, against freeing and making them",
                     "BM_RestartRace20/real_time", "BM_FreeCreate20/real_time");
        race_harness_end();
    });
}
