// Computer riders on the sample track "practice". The race tick with riders that drive (line picking,
// the controllers and the physics) per rider at 1, 20, 40 and 159 riders, from 3 s after the drop, against
// the bare physics tick of the same riders (the bike folder's tick harness: collisions, world step and
// bike step of the same riders, steered by their controllers outside the timing). The first tick of a race, where every rider
// picks its line of segment 0, at 40 and 159 riders, against the race's next tick. The race start's
// racing-line steps: the lines file loaded against reading its bytes, the prune of a full first-lap
// segment with the bounding-box prefilter against the plain pairwise test, and plan_all_routes with the
// short search against the full one.
#include "bench/bench_home.h"
#include "bench/bench_ode.h"

#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "bike/tick_harness_internal.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/autopilot.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "game/race_start_internal.h"
#include "game/race_tick.h"
#include "game/racing_lines.h"
#include "game/route_planning.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<Bike *> riders()
{
    std::vector<Bike *> bikes;
    for (Bike *b : g_riders)
        if (b)
            bikes.push_back(b);
    return bikes;
}

// A race of n computer riders at the expert skill, run to 3 s after the gate drop: every rider under
// way on its line.
std::vector<Bike *> start_driving(int n)
{
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, n, 2);
    race_harness_start_skill(lineup, 0, 3, 0, 2);
    race_harness_run(g_bike_race.gate_drop_tick + 3 * 128 - g_tick, 0);
    return riders();
}

// A fresh race every 10 s of riding, so that every figure comes from the first laps.
void restart_every(int *ticks, benchmark::State &state, int n, std::vector<Bike *> *bikes)
{
    if (++*ticks % 1280 != 0)
        return;
    state.PauseTiming();
    *bikes = start_driving(n);
    state.ResumeTiming();
}

void counters(benchmark::State &state, int n)
{
    state.counters["riders"] = n;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DrivingTick(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<Bike *> bikes = start_driving(n);
    int ticks = 0;
    for (auto _ : state) {
        race_step();
        restart_every(&ticks, state, n, &bikes);
    }
    counters(state, n);
}

void BM_BarePhysicsTick(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<Bike *> bikes = start_driving(n);
    int ticks = 0;
    for (auto _ : state) {
        // The riders steered as in the race, outside the timing, so that they ride the same way.
        state.PauseTiming();
        for (Bike *b : bikes)
            autopilot_drive(b);
        state.ResumeTiming();
        harness_tick(bikes.data(), (int)bikes.size(), 0);
        restart_every(&ticks, state, n, &bikes);
    }
    counters(state, n);
}
// The controllers' share of the same ticks: autopilot_drive of every rider timed, the physics step
// outside the timing; the same riders in the same states as the bare physics tick.
void BM_Controllers(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::vector<Bike *> bikes = start_driving(n);
    int ticks = 0;
    for (auto _ : state) {
        for (Bike *b : bikes)
            autopilot_drive(b);
        state.PauseTiming();
        harness_tick(bikes.data(), (int)bikes.size(), 0);
        state.ResumeTiming();
        restart_every(&ticks, state, n, &bikes);
    }
    counters(state, n);
}
BENCHMARK(BM_Controllers)->Arg(1)->Arg(20)->Arg(40)->Arg(159)->ArgName("riders")->UseRealTime();
BENCHMARK(BM_DrivingTick)->Arg(1)->Arg(20)->Arg(40)->Arg(159)->ArgName("riders")->UseRealTime();
BENCHMARK(BM_BarePhysicsTick)->Arg(1)->Arg(20)->Arg(40)->Arg(159)->ArgName("riders")->UseRealTime();

// The race's first tick (tick 0 on: every rider picks the line of segment 0), or its second.
void first_ticks(benchmark::State &state, bool second)
{
    const int n = (int)state.range(0);
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, n, 2);
    for (auto _ : state) {
        state.PauseTiming();
        race_harness_start_skill(lineup, 0, 3, 0, 2);
        if (second)
            race_step();
        state.ResumeTiming();
        race_step();
    }
    counters(state, n);
}
void BM_FirstTick(benchmark::State &state)
{
    first_ticks(state, false);
}
void BM_SecondTick(benchmark::State &state)
{
    first_ticks(state, true);
}
BENCHMARK(BM_FirstTick)->Arg(40)->Arg(159)->ArgName("riders")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SecondTick)->Arg(40)->Arg(159)->ArgName("riders")->Unit(benchmark::kMillisecond)->UseRealTime();

// The race start's lines steps on the loaded track: the expert lines file read into the store.
void BM_LoadLines(benchmark::State &state)
{
    for (auto _ : state) {
        line_store_clear();
        race_load_lines(2);
    }
}
// Its floor: the same file's bytes read through the file layer.
void BM_ReadLinesBytes(benchmark::State &state)
{
    char name[1200];
    snprintf(name, sizeof name, "@%s/%s", g_track_path, g_lines_file_names[2]);
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        Stream *s = stream_open(name, "rb");
        size_t total = 0;
        int got;
        while (s && (got = stream_read(s, buffer.data(), (int)buffer.size())) > 0)
            total += (size_t)got;
        if (s)
            stream_close(s);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_LoadLines)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadLinesBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A full first-lap segment: 45 lines of 120 points wandering over a 300 ft square, as many learnt
// lines of one stretch would, the most of them crossing some others.
void fill_full_segment()
{
    uint32_t state = 99;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / 16777216.0f;
    };
    RacingLine *slots = line_store_slots(0);
    for (int k = 0; k < RACING_LINE_SLOTS; k++) {
        RacingLine &l = slots[k];
        racing_line_empty(&l);
        l.points = (LinePoint *)malloc(120 * sizeof(LinePoint));
        float x = next() * 300, z = next() * 300, heading = next() * 6.2831853f;
        for (int i = 0; i < 120; i++) {
            heading += (next() - 0.5f) * 0.3f;
            x += 2.5f * std::cos(heading);
            z += 2.5f * std::sin(heading);
            l.points[i] = LinePoint{x, 0, z, 40, 0};
        }
        l.point_count = 120;
        l.own_time = l.two_segment_time = 1000 + (int)(next() * 300);
        l.id = line_store_next_id();
    }
}
void prune(benchmark::State &state, int how)
{
    for (auto _ : state) {
        state.PauseTiming();
        fill_full_segment();
        state.ResumeTiming();
        race_prune_lines(how);
    }
}
void BM_PruneBoxes(benchmark::State &state)
{
    prune(state, PRUNE_BOXES);
}
void BM_PrunePlain(benchmark::State &state)
{
    prune(state, PRUNE_PLAIN);
}
BENCHMARK(BM_PruneBoxes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrunePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// plan_all_routes on the builder's expert lines, and the same three skills through the full search.
void BM_PlanAllRoutes(benchmark::State &state)
{
    line_store_clear();
    race_load_lines(2);
    for (auto _ : state)
        plan_all_routes();
}
void BM_PlanAllRoutesFullSearch(benchmark::State &state)
{
    line_store_clear();
    race_load_lines(2);
    const int Ft = g_track_timing.first_lap_timed, Nt = g_track_timing.normal_lap_timed;
    std::vector<RouteLayer> layers((size_t)(Ft > Nt ? Ft : Nt));
    static RouteCosts costs;
    for (auto _ : state)
        for (int skill = 0; skill < ROUTE_TABLE_ROWS; skill++) {
            plan_route_by(layers.data(), costs, Ft, Nt, skill, ROUTE_SEARCH_PLAIN);
            plan_route_by(layers.data(), costs, 0, Ft, skill, ROUTE_SEARCH_PLAIN);
            benchmark::DoNotOptimize(costs[0][0]);
        }
}
BENCHMARK(BM_PlanAllRoutes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlanAllRoutesFullSearch)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench_find_data_folder();
    g_run_options = run_options_defaults();
    if (!race_harness_choose_track("practice"))
        return 1;
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        char what[160], ours[128], base[128];
        for (int n : {1, 20, 40, 159}) {
            snprintf(ours, sizeof ours, "BM_DrivingTick/riders:%d/real_time", n);
            snprintf(base, sizeof base, "BM_BarePhysicsTick/riders:%d/real_time", n);
            snprintf(what, sizeof what, "race tick of %d driving riders, against the bare physics tick", n);
            r.time_ratio(what, ours, base);
            printf("race tick, %d driving riders: %.2f us per rider\n", n, r.seconds(ours) * 1e6 / n);
            snprintf(ours, sizeof ours, "BM_Controllers/riders:%d/real_time", n);
            const double bare = r.seconds(base), controllers = r.seconds(ours);
            if (bare > 0 && controllers > 0)
                printf("physics and controllers of %d driving riders, against the bare physics tick of the same "
                       "states: ours / baseline time = %.3f (controllers %.2f us per rider)\n",
                       n, (bare + controllers) / bare, controllers * 1e6 / n);
        }
        for (int n : {40, 159}) {
            snprintf(ours, sizeof ours, "BM_FirstTick/riders:%d/real_time", n);
            snprintf(base, sizeof base, "BM_SecondTick/riders:%d/real_time", n);
            snprintf(what, sizeof what, "first tick of %d riders (all pick segment 0), against the next tick", n);
            r.time_ratio(what, ours, base);
        }
        r.time_ratio("lines file loaded, against reading its bytes", "BM_LoadLines/real_time",
                     "BM_ReadLinesBytes/real_time");
        r.time_ratio("prune of a full segment with the boxes, against the plain test", "BM_PruneBoxes/real_time",
                     "BM_PrunePlain/real_time");
        r.time_ratio("plan_all_routes, against the full search", "BM_PlanAllRoutes/real_time",
                     "BM_PlanAllRoutesFullSearch/real_time");
        race_harness_end();
    });
}
