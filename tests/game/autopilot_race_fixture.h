// Computer-rider races through the headless harness and what they showed of each rider: finish tick,
// missed positions, ticks in the recovery controller, crashes, lap times; beside them the lap times the
// store's fastest lines give.
#pragma once
#include "tests/game/race_track_fixture.h"

#include "bike/bike.h"
#include "bike/body_set.h"
#include "game/lap_timing.h"
#include "game/racing_lines.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// What a race showed of each rider.
struct RiderRecord {
    int slot = 0;
    int finish_tick = -1;
    int missed = 0;          // positions passed without a tick
    std::vector<int> missed_at; // those positions
    int recovery_ticks = 0;  // ticks in the recovery controller
    int crashes = 0;
    bool finite = true;
    std::vector<float> laps; // seconds
};

struct RaceRecord {
    std::vector<RiderRecord> riders;
    float line_lap = 0;       // the normal lap along the lines, seconds
    float line_first_lap = 0; // the first lap from the drop along the lines, seconds
};

// The own times of the store's fastest lines over the first lap (less the wait for the drop) and a
// normal lap, in seconds.
inline void line_laps(RaceRecord *r)
{
    const int Ft = g_track_timing.first_lap_timed, Nt = g_track_timing.normal_lap_timed;
    auto best = [](int g) {
        const RacingLine *slots = line_store_slots(g);
        int t = RACING_LINE_EMPTY_TIME;
        for (int k = 0; k < RACING_LINE_SLOTS && slots; k++)
            if (slots[k].point_count > 0 && slots[k].own_time < t)
                t = slots[k].own_time;
        return t;
    };
    int first = 0, normal = 0;
    for (int g = 0; g < Ft; g++)
        first += best(g);
    for (int g = Ft; g < Ft + Nt; g++)
        normal += best(g);
    r->line_first_lap = (float)(first - 1792) / 128;
    r->line_lap = (float)normal / 128;
}

// Runs the race until every rider has finished or ticks have passed.
inline RaceRecord run_race(int ticks)
{
    RaceRecord r;
    line_laps(&r);
    std::vector<int> recovering(RIDER_SLOTS, 0), crashes(RIDER_SLOTS, 0), down(RIDER_SLOTS, 0);
    for (int t = 0; t < ticks; t++) {
        if (!race_harness_run(1, RACE_HARNESS_CHECK_FINITE))
            break;
        bool all = true;
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            const Bike *b = g_riders[slot];
            if (!b)
                continue;
            all = all && b->finished;
            if (b->finished)
                continue;
            recovering[(size_t)slot] += b->recovery_count > 0;
            if (b->crash_timer > 0 && !down[(size_t)slot])
                crashes[(size_t)slot]++;
            down[(size_t)slot] = b->crash_timer > 0;
        }
        if (all)
            break;
    }
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *b = g_riders[slot];
        if (!b)
            continue;
        RiderRecord rr;
        rr.slot = slot;
        int body = 0;
        rr.finite = bike_bodies_finite(b, &body);
        for (int p = 0; p < b->gates_passed; p++)
            if (bike_gate_tick(b, p) == -1) {
                rr.missed++;
                rr.missed_at.push_back(p);
            }
        if (b->finished)
            rr.finish_tick = bike_gate_tick(b, b->gates_passed - 1);
        for (int lap = 1; lap <= bike_laps_completed(b); lap++)
            rr.laps.push_back(bike_lap_time(b, lap));
        rr.recovery_ticks = recovering[(size_t)slot];
        rr.crashes = crashes[(size_t)slot];
        r.riders.push_back(rr);
    }
    return r;
}

inline std::string describe(const RaceRecord &r)
{
    char line[256];
    snprintf(line, sizeof line, "lines: first lap %.1f s, lap %.1f s\n", r.line_first_lap, r.line_lap);
    std::string s = line;
    for (const RiderRecord &rr : r.riders) {
        snprintf(line, sizeof line, "  rider %d (%s %s): finish %d, missed %d, recovery %d ticks, crashes %d, laps", rr.slot,
                 g_riders[rr.slot] ? g_riders[rr.slot]->number : "?",
                 g_riders[rr.slot] ? g_riders[rr.slot]->info.name : "?", rr.finish_tick, rr.missed,
                 rr.recovery_ticks, rr.crashes);
        s += line;
        for (int p : rr.missed_at) {
            snprintf(line, sizeof line, " missed position %d", p);
            s += line;
        }
        for (float lap : rr.laps) {
            snprintf(line, sizeof line, " %.1f", lap);
            s += line;
        }
        s += "\n";
    }
    return s;
}

// The runs of every line in the store.
inline long long store_runs()
{
    long long runs = 0;
    for (int g = 0; g < track_timed_segment_count(); g++)
        for (int k = 0; k < RACING_LINE_SLOTS; k++)
            runs += line_store_slots(g)[k].runs;
    return runs;
}
