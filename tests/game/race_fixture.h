// A race without physics: riders are bare Bike records (no bodies) in g_riders with their gate ticks,
// on a track whose lap sequence is set here (F first-lap entries, N normal-lap entries, checkpoints
// enough for every entry). The standings and the lap timing read nothing else of a bike.
#pragma once
#include "bike/bike.h"
#include "bike/bike_info.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/shell.h"
#include "game/standings.h"
#include "track/objects.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// A gate tick that is missing.
constexpr int MISSED = -1;

struct RaceFixture {
    // A track of F first-lap and N normal-lap entries; entries listed in untimed are not timing entries.
    void set_track(int F, int N, std::initializer_list<int> untimed = {})
    {
        TrackTiming &t = g_track_timing;
        free(t.lap_sequence);
        free(t.checkpoints);
        t = TrackTiming{};
        t.first_lap_count = F;
        t.normal_lap_count = N;
        t.checkpoint_count = F + N > 0 ? F + N : 1;
        t.checkpoints = (Checkpoint *)calloc((size_t)t.checkpoint_count, sizeof(Checkpoint));
        t.lap_sequence = (int32_t *)calloc((size_t)(F + N > 0 ? F + N : 1), sizeof(int32_t));
        for (int i = 0; i < F + N; i++) {
            bool timed = true;
            for (int u : untimed)
                timed = timed && u != i;
            t.lap_sequence[i] = i + (timed ? 0 : TRACK_LAP_UNTIMED);
            (i < F ? t.first_lap_timed : t.normal_lap_timed) += timed;
        }
    }
    void set_no_timing()
    {
        set_track(0, 0);
        g_track_timing.checkpoint_count = 0;
    }

    // A rider in slot with the gate ticks given (MISSED for a missed position); passed is the count.
    Bike *add_rider(int slot, std::vector<int> ticks, const char *number = nullptr, int model = 0)
    {
        Bike *b = (Bike *)calloc(1, sizeof(Bike));
        b->info = *g_bike_infos[model];
        b->slot = slot;
        snprintf(b->number, sizeof b->number, "%s", number ? number : std::to_string(slot + 1).c_str());
        grow_array_init(&b->gate_ticks, (int)sizeof(int32_t));
        for (int t : ticks)
            grow_array_append(&b->gate_ticks, &t);
        b->gates_passed = (int)ticks.size();
        g_riders[slot] = b;
        g_race.kinds[slot] = RIDER_COMPUTER;
        return b;
    }
    // Adds ticks to a rider as the gate crossing would.
    static void pass(Bike *b, std::initializer_list<int> ticks)
    {
        for (int t : ticks) {
            grow_array_append(&b->gate_ticks, &t);
            b->gates_passed++;
        }
    }

    RaceFixture()
    {
        race_reset();
        results_final = 0;
        results_order_count = 0;
        g_tick = 0;
        g_bike_race.gate_drop_tick = 0;
        net_link_reset();
        set_track(3, 4);
    }
    ~RaceFixture()
    {
        for (Bike *&b : g_riders) {
            if (!b)
                continue;
            grow_array_free(&b->gate_ticks);
            free(b);
            b = nullptr;
        }
        free(g_track_timing.lap_sequence);
        free(g_track_timing.checkpoints);
        g_track_timing = TrackTiming{};
        race_reset();
        results_final = 0;
        g_tick = 0;
    }
};
