// update_standings for a full field of 160 riders in the middle of a race (the running order rebuilt
// from every rider's gate ticks, sorted, the lap targets checked, the end of the race tested) against a
// plain std::sort of the same 160 entries with the same order. The closing line gives the time ratio
// (ours / baseline) measured in this run.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"
#include "game/lap_timing.h"
#include "game/standings.h"
#include "tests/game/race_fixture.h"

#include <algorithm>
#include <vector>

namespace {

enum { RIDERS = 160, FIRST_LAP = 20, NORMAL_LAP = 24 };

// A race of 10 laps on a track of 20 + 24 gates, every rider somewhere in lap 4 to 6, a few with a
// missed gate; kv_rand-like numbers keep it the same on every run.
struct Field : RaceFixture {
    Field()
    {
        set_track(FIRST_LAP, NORMAL_LAP);
        race_set_length(0, 10);
        uint32_t x = 12345;
        for (int slot = 0; slot < RIDERS; slot++) {
            x = x * 214013u + 2531011u;
            int passed = FIRST_LAP + 3 * NORMAL_LAP + (int)((x >> 16) % (2 * NORMAL_LAP));
            std::vector<int> ticks((size_t)passed);
            int pace = 280 + (int)((x >> 8) % 60);
            for (int p = 0; p < passed; p++)
                ticks[(size_t)p] = 1000 + p * pace + (int)((x >> (p % 16)) & 15);
            if (slot % 17 == 0)
                ticks[(size_t)passed / 2] = MISSED;
            add_rider(slot, ticks);
        }
        g_tick = 1000 + 140 * 300;
    }
};

Field &field()
{
    static Field f;
    return f;
}

// The running order's entries in slot order, as update_standings builds them.
std::vector<RunningOrderEntry> entries()
{
    std::vector<RunningOrderEntry> out;
    for (int slot = 0; slot < RIDERS; slot++) {
        const Bike *b = g_riders[slot];
        int passed = bike_gates_passed(b);
        int tick = 0;
        for (int p = passed - 1; p >= 0 && tick == 0; p--)
            tick = std::max(0, bike_gate_tick(b, p));
        out.push_back(RunningOrderEntry{slot, passed, tick});
    }
    return out;
}

void BM_UpdateStandings_160(benchmark::State &state)
{
    field();
    for (auto _ : state) {
        update_standings();
        benchmark::DoNotOptimize(g_race.running_order[0]);
    }
    if (results_final || g_race.running_order_count != RIDERS)
        state.SkipWithError("the race ended or lost riders");
    std::vector<RunningOrderEntry> sorted = entries();
    std::sort(sorted.begin(), sorted.end(),
              [](const RunningOrderEntry &a, const RunningOrderEntry &b) { return compare_running_order(&a, &b) < 0; });
    for (int k = 0; k < RIDERS; k++)
        if (sorted[(size_t)k].slot != g_race.running_order[k].slot)
            state.SkipWithError("the order differs from the plain sort");
}
BENCHMARK(BM_UpdateStandings_160);

void BM_StdSort_160(benchmark::State &state)
{
    field();
    const std::vector<RunningOrderEntry> unsorted = entries();
    std::vector<RunningOrderEntry> work;
    for (auto _ : state) {
        work = unsorted;
        std::sort(work.begin(), work.end(), [](const RunningOrderEntry &a, const RunningOrderEntry &b) {
            if (a.passed != b.passed)
                return a.passed > b.passed;
            if (a.tick != b.tick)
                return a.tick < b.tick;
            return a.slot < b.slot;
        });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_StdSort_160);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    reporter.time_ratio("update_standings, 160 riders", "BM_UpdateStandings_160", "BM_StdSort_160");
    return 0;
}
