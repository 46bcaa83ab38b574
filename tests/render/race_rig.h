// A race for the presentation's GL tests and the race-view benchmark: started by restart_race from a
// lineup (the local rider in slot 0, computer riders after it) on a sample track, and run tick by tick
// through race_step. The computer riders' driving is not built yet (its stand-in holds the brakes), so
// the rig drives every rider itself: each slot is made a locally controlled one after the start (the
// race tick then leaves its inputs alone), waits for the gate drop, and steers for its next timing
// gate in a lane of its own at a speed of its own. Everything is seeded by the start tick, so two rigs
// started alike ride the same race to the bit. Main thread only, after bike_startup; the track is
// loaded in the render mode already chosen when the window is open.
#pragma once
#include "bike/bike_controls.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "game/race_tick.h"
#include "game/settings.h"
#include "track/objects.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct RaceRig {
    std::vector<Bike *> bikes;

    // riders riders on the track folder, the race started at seed_tick; false when it does not start.
    bool start(const char *track, int riders, int seed_tick = 3000)
    {
        if (!race_harness_choose_track(track))
            return false;
        int lineup[RIDER_SLOTS];
        race_harness_lineup(lineup, riders, GATE_ROBOT);
        lineup[0] = GATE_HUMAN;
        g_tick = seed_tick;
        restart_race(lineup, 0, 0, 0, 3, 0);
        bikes.clear();
        // The sample gate panel stands upright once it has fallen (its model is made standing), so the
        // rows are moved on past the gates, over the flat start pad, before anyone rides.
        const float a = g_track_timing.start_gate_count > 0 ? g_track_timing.start_gate_angle[0] : 0.0f;
        for (int s = 0; s < RIDER_SLOTS; s++)
            if (g_riders[s]) {
                bikes.push_back(g_riders[s]);
                g_race.kinds[s] = RIDER_LOCAL; // driven here, not by the computer riders' stand-in
                bike_move(g_riders[s], -22.0f * sinf(a), 0.0f, -22.0f * cosf(a));
            }
        return (int)bikes.size() == riders;
    }

    // One tick: the controls, then the race tick.
    void tick()
    {
        for (size_t i = 0; i < bikes.size(); i++)
            steer(bikes[i], (int)i);
        race_step();
    }

    // Ticks until the gate has been down for the given seconds.
    void run_past_the_drop(float seconds)
    {
        while (g_tick < g_bike_race.gate_drop_tick + (int)(seconds * TICKS_PER_SECOND))
            tick();
    }

    void stop()
    {
        race_free_riders();
        bikes.clear();
    }

    static const Checkpoint &next_checkpoint(const Bike *b)
    {
        const int entry = track_lap_entry_at(bike_gates_passed(b));
        return g_track_timing.checkpoints[(entry < 0 ? 0 : entry) % TRACK_LAP_UNTIMED];
    }

    // Steering for the next gate (a lean towards it by the angle off the bike's heading) at a speed of
    // the rider's own, once the gate has dropped.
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
        const dReal *v = dBodyGetLinearVel(b->bodies[BIKE_FRAME]);
        const float speed = std::sqrt((float)(v[0] * v[0] + v[2] * v[2]));
        // Straight on while slow: a lean at walking pace only tips the bike over.
        const float steering = speed < 10.0f ? 0.0f : -0.5f * (wanted_turn - turning);
        bike_set_steering(b, std::max(-0.6f, std::min(0.6f, steering)));
        // After the drop the riders leave one after another, a tenth of a second apart.
        const bool go = g_tick >= g_bike_race.gate_drop_tick + 13 * i;
        const float wanted = go ? 40.0f + 3.0f * (float)(i % 7) : 0.0f;
        bike_set_throttle(b, std::max(0.0f, std::min(0.7f, (wanted - speed) * 0.1f)));
        bike_set_front_brake(b, go && speed <= wanted + 10.0f ? 0.0f : 0.5f);
        bike_set_dab(b, speed < 8.0f ? 1.0f : 0.0f); // a foot down when slow, which helps it up
        bike_set_clutch(b, 1);
        bike_set_auto_shift(b, 1);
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
