// The harness's stand-in for riding: riders hop from checkpoint to checkpoint.
#include "game/race_harness_internal.h"

#include "bike/bike.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/race_tick.h"
#include "track/objects.h"
#include "track/terrain.h"

#include <cmath>

// Moves riders round the track by placing them just past checkpoints. race_harness_run_hopping
// makes the due riders hop first and then runs one tick, which times the crossing. Positions count
// from 0, so gates_passed is also the index of the next one.
void race_harness_hop(Bike *bike)
{
    race_harness_hop_to(bike, bike->gates_passed);
}

void race_harness_hop_to(Bike *bike, int position)
{
    int entry = track_lap_entry_at(position);
    // The remainder takes TRACK_LAP_UNTIMED off the entry and leaves the checkpoint's index; a
    // negative entry gives -1 and no move.
    int gate = entry >= 0 ? entry % TRACK_LAP_UNTIMED : -1;
    if (gate < 0 || gate >= g_track_timing.checkpoint_count || !g_terrain)
        return;
    const Checkpoint &c = g_track_timing.checkpoints[gate];
    // Only the horizontal part counts, so the 1.5 ft are measured level; a zero length could not
    // be divided by.
    float len = std::hypot(c.direction[0], c.direction[2]);
    if (!(len > 0))
        return;
    float x = c.centre[0] + 1.5f * c.direction[0] / len, z = c.centre[2] + 1.5f * c.direction[2] / len;
    const dReal *w = dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL]);
    // The wheel keeps its height above the ground: from ground at 10 to ground at 14, everything
    // rises by 4.
    float dy = terrain_height_at(g_terrain, x, z) - terrain_height_at(g_terrain, (float)w[0], (float)w[2]);
    bike_move(bike, x - (float)w[0], dy, z - (float)w[2]);
    // Where the ground rises under the rest of the bike, it is lifted until no body lies below it.
    float lift = 0;
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        float under = terrain_height_at(g_terrain, (float)p[0], (float)p[2]) - (float)p[1];
        // Keeps the deepest body's depth: depths of 0.2 and 0.5 lift the whole bike by 0.5, so its
        // pose holds.
        lift = under > lift ? under : lift;
    }
    if (lift > 0)
        bike_move(bike, 0, lift, 0);
    for (dBodyID body : bike->bodies) {
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
    }
}

int race_harness_run_hopping(int ticks, int period, int flags)
{
    for (int n = 0; n < ticks; n++) {
        // The 7 * slot term spreads the hops: with period 100, slot 0 hops at tick 200 and slot 1
        // at 193. A period of 0 or less means no hops and keeps the remainder from dividing by
        // zero.
        for (int slot = 0; slot < RIDER_SLOTS && period > 0 && g_tick > g_bike_race.gate_drop_tick; slot++)
            if (g_riders[slot] && g_race.kinds[slot] == RIDER_COMPUTER && (g_tick + 7 * slot) % period == 0)
                race_harness_hop(g_riders[slot]);
        if (!race_harness_run(1, flags))
            return 0;
    }
    return 1;
}
