// A race without the game shell for the presentation's GL tests and the race-view benchmark: a track
// loaded through track_load, riders made and placed in rows ahead of the starting gate, every slot a
// computer rider but the first (the local one), each steering for its next timing gate at its own
// throttle, ridden through the bike folder's tick harness with the dirt spray thrown and moved, and
// the gates timed and the running order kept as the riders pass them. Everything is seeded, so two
// rigs started alike ride the same race to the bit. Main thread only, after bike_startup.
#pragma once
#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "bike/roost.h"
#include "bike/tick_harness_internal.h"
#include "core/digest.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/standings.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

struct RaceRig {
    std::vector<Bike *> bikes;

    // The track (loaded unless it is the one loaded) and riders riders, in rows of the gate's places
    // ahead of it; false when either fails.
    bool start(const char *track, int riders)
    {
        if (!g_track_path || strcmp(g_track_path, track) != 0) {
            if (g_track_path)
                track_free();
            g_track_path = track;
            if (!track_load())
                return false;
        }
        if (g_track_timing.start_gate_count <= 0 || g_track_timing.checkpoint_count <= 0)
            return false;
        mt_seed(20260401u);
        g_tick = 0;
        race_reset();
        race_set_length(0, 3);
        g_bike_race.gate_drop_tick = 0;
        g_view_slot = 0;
        for (int i = 0; i < riders; i++) {
            char number[8];
            snprintf(number, sizeof number, "%d", i + 1);
            Bike *b = bike_create(g_bike_infos[i % BIKE_MODEL_COUNT]->name, i, number, nullptr, nullptr, nullptr, nullptr);
            if (!b)
                return false;
            const int places = g_track_timing.start_gate_count, row = i / places, p = i % places;
            const float *at = g_track_timing.start_gate_position[p], a = g_track_timing.start_gate_angle[p];
            const float ahead = 40.0f - 14.0f * (float)row; // rows behind one another, clear of the gate

            harness_place_bike(b, at[0] - ahead * sinf(a), at[2] - ahead * cosf(a), a);
            bike_set_clutch(b, 1);
            bike_set_auto_shift(b, 1);
            bikes.push_back(b);
            g_riders[i] = b;
            g_race.kinds[i] = i == 0 ? RIDER_LOCAL : RIDER_COMPUTER;
        }
        roost_pool_rebuild();
        update_standings();
        return true;
    }

    // One tick: the controls, the harness tick, the spray, the gates.
    void tick()
    {
        for (size_t i = 0; i < bikes.size(); i++)
            steer(bikes[i], (int)i);
        harness_tick(bikes.data(), (int)bikes.size(), 0);
        for (Bike *b : bikes)
            bike_emit_roost(b, 1);
        step_roost_particles();
        for (Bike *b : bikes)
            time_gate(b);
    }

    void stop()
    {
        for (size_t i = 0; i < bikes.size(); i++) {
            g_riders[i] = nullptr;
            bike_free(bikes[i]);
        }
        bikes.clear();
        race_reset();
    }

    static const Checkpoint &next_checkpoint(const Bike *b)
    {
        const int entry = track_lap_entry_at(bike_gates_passed(b));
        return g_track_timing.checkpoints[(entry < 0 ? 0 : entry) % TRACK_LAP_UNTIMED];
    }

    // Steering for the next gate (a lean towards it by the angle off the bike's heading) at a speed of
    // the rider's own.
    static void steer(Bike *b, int i)
    {
        const Checkpoint &k = next_checkpoint(b);
        const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]), *r = dBodyGetRotation(b->bodies[BIKE_FRAME]);
        const float fx = (float)-r[2], fz = (float)-r[10];
        // Each rider keeps a lane of its own across the gate.
        const float dl = std::sqrt(k.direction[0] * k.direction[0] + k.direction[2] * k.direction[2]);
        const float lane = dl > 0 ? ((float)(i % 7) - 3.0f) * 0.2f * k.radius / dl : 0.0f;
        const float tx = k.centre[0] + lane * k.direction[2] - (float)p[0];
        const float tz = k.centre[2] - lane * k.direction[0] - (float)p[2];
        const float left = fz * tx - fx * tz, along = fx * tx + fz * tz; // (f x t).y and f . t
        // Turn towards the gate at a rate that closes the angle in about a second: the steering input
        // leans the bike, so the turn rate already made is taken off.
        const float error = atan2f(left, along);
        const float turning = (float)dBodyGetAngularVel(b->bodies[BIKE_FRAME])[1];
        const float wanted_turn = std::max(-0.8f, std::min(0.8f, error));
        bike_set_steering(b, std::max(-0.6f, std::min(0.6f, -0.5f * (wanted_turn - turning))));
        const dReal *v = dBodyGetLinearVel(b->bodies[BIKE_FRAME]);
        // The riders leave one after another, a fifth of a second apart, so the pack does not pile up.
        const float speed = std::sqrt((float)(v[0] * v[0] + v[2] * v[2]));
        const float wanted = g_tick < 26 * i ? 0.0f : 40.0f + 3.0f * (float)(i % 7);
        bike_set_throttle(b, std::max(0.0f, std::min(1.0f, (wanted - speed) * 0.1f)));
        bike_set_front_brake(b, speed > wanted + 10.0f ? 0.5f : 0.0f);
        bike_set_dab(b, speed < 8.0f ? 1.0f : 0.0f); // a foot down when slow, which helps it up
        bike_set_clutch(b, 1);
    }

    // A rider within reach of its next gate has passed it.
    static void time_gate(Bike *b)
    {
        const Checkpoint &k = next_checkpoint(b);
        const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
        const float dx = (float)p[0] - k.centre[0], dz = (float)p[2] - k.centre[2];
        if (dx * dx + dz * dz > k.radius * k.radius)
            return;
        const int passed = bike_gates_passed(b);
        bike_set_gate_tick(b, passed, g_tick);
        b->gates_passed = passed + 1;
        update_standings();
    }

    // Every body of every rider, to the bit.
    std::vector<dReal> bodies() const
    {
        std::vector<dReal> out;
        for (const Bike *b : bikes)
            for (dBodyID body : b->bodies) {
                const dReal *v[5] = {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                                     dBodyGetAngularVel(body), dBodyGetRotation(body)};
                const int n[5] = {3, 4, 3, 3, 12};
                for (int k = 0; k < 5; k++)
                    out.insert(out.end(), v[k], v[k] + n[k]);
            }
        return out;
    }
};
