// The running order, the lap targets, the end of the race and the classification.
#include "game/standings.h"

#include "bike/bike.h"
#include "bike/packed_state.h"
#include "core/core.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/results_file.h"
#include "game/series.h"
#include "track/objects.h"

#include <climits>

RunningOrderEntry results_order[RIDER_SLOTS];
int results_order_count;
int results_final;

namespace {

// The tick of the last position passed that has one; 0 when none has. A missed last position (no
// tick) takes the one before it, so the rider sorts by when it was last seen.
int last_known_tick(const Bike *bike)
{
    for (int p = bike_gates_passed(bike) - 1; p >= 0; p--) {
        int t = bike_gate_tick(bike, p);
        if (t != -1)
            return t;
    }
    return 0;
}

// One entry per slot with a bike, in slot order; the count.
int fill_entries(RunningOrderEntry *entries)
{
    int n = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        const Bike *bike = g_riders[slot];
        if (bike)
            entries[n++] = RunningOrderEntry{slot, bike_gates_passed(bike), last_known_tick(bike)};
    }
    return n;
}

int leader_laps_completed()
{
    return g_race.running_order_count > 0 ? laps_of_positions(g_race.running_order[0].passed) : 0;
}

// Steps 3 and 4: the halfway lap once half the time has run, the final lap once all of it has.
void fix_lap_targets()
{
    if (g_race.halfway_lap == NOT_FIXED && g_tick >= g_race.timed_length / 2)
        g_race.halfway_lap = leader_laps_completed() + 1;
    if (g_tick < g_race.timed_length)
        return;
    if (g_race.final_lap == NOT_FIXED) {
        g_race.final_lap = leader_laps_completed() + g_race.laps + 1;
        return;
    }
    // A rider who crossed the line of lap k before time ran out rides one lap more.
    int line = lap_line_position(g_race.final_lap - g_race.laps);
    for (int k = 0; k < g_race.running_order_count; k++) {
        const Bike *bike = g_riders[g_race.running_order[k].slot];
        int t = bike ? bike_gate_tick(bike, line) : -1;
        if (t > 0 && t < g_race.timed_length) {
            g_race.final_lap++;
            return;
        }
    }
}

// Step 5: 1 when no rider holds the race open any more.
int race_is_over()
{
    for (int k = 0; k < g_race.running_order_count; k++) {
        int slot = g_race.running_order[k].slot;
        Bike *bike = g_riders[slot];
        if (bike && check_finished(bike))
            continue;
        int kind = g_race.kinds[slot];
        if (kind != RIDER_LOCAL && slot != g_net_link.local_slot && net_link_state_stale(slot))
            continue;
        if (kind == RIDER_LOCAL && net_link_warm_up())
            continue;
        return 0;
    }
    return 1;
}

// Step 6.3: each best lap's worth of penalty costs a lap.
void take_laps_for_penalty(RunningOrderEntry *entry, const Bike *bike, int *penalty)
{
    int lap = best_lap(bike);
    int N = g_track_timing.normal_lap_count, F = g_track_timing.first_lap_count;
    if (!lap || N <= 0)
        return;
    int best = bike_gate_tick(bike, lap_line_position(lap)) - bike_gate_tick(bike, lap_line_position(lap - 1));
    if (best <= 0)
        return;
    while (*penalty > best && entry->passed > F) {
        *penalty -= best;
        entry->passed -= N;
    }
}

void classify()
{
    results_order_count = fill_entries(results_order);
    for (int k = 0; k < results_order_count; k++) {
        RunningOrderEntry &entry = results_order[k];
        const Bike *bike = g_riders[entry.slot];
        int penalty = missed_gate_penalty(bike);
        take_laps_for_penalty(&entry, bike, &penalty);
        long long tick = (long long)entry.tick + penalty;
        entry.tick = tick > INT_MAX ? INT_MAX : (int)tick;
    }
    sort_running_order(results_order, results_order_count);
}

} // namespace

int missed_gate_penalty(const Bike *bike)
{
    long long penalty = 0;
    int last = 0, run = 0;
    int passed = bike_gates_passed(bike);
    for (int i = 0; i < passed; i++) {
        int t = bike_gate_tick(bike, i);
        if (t == -1) {
            run++;
            continue;
        }
        if (run > 0) {
            long long expected = (long long)expected_span_time(i - run - 1, i) + TICKS_PER_SECOND;
            long long taken = (long long)t - last;
            if (taken < expected)
                penalty += expected - taken;
        }
        run = 0;
        last = t;
    }
    return penalty > NOT_FIXED * 1000LL ? NOT_FIXED * 1000 : (int)penalty;
}

int best_lap(const Bike *bike)
{
    int best = 0;
    float best_time = 0;
    int laps = bike_laps_completed(bike);
    for (int lap = 2; lap <= laps; lap++) {
        float t = bike_lap_time(bike, lap);
        if (t > 0 && (best == 0 || t < best_time)) {
            best = lap;
            best_time = t;
        }
    }
    return best;
}

void update_standings()
{
    if (results_final)
        return;
    g_race.running_order_count = fill_entries(g_race.running_order);
    sort_running_order(g_race.running_order, g_race.running_order_count);
    fix_lap_targets();
    if (!race_is_over())
        return;
    classify();
    if (g_race.running_order_count > 0 && results_order_count > 0) {
        Bike *first = g_riders[results_order[0].slot];
        if (first && check_finished(first))
            write_results_file("@results.txt");
    }
    results_final = 1;
    record_series_result();
}
