// race_step in its order: network riders, collisions, dirt spray, the world step, ground displacement,
// every rider's drive, physics and gate timing, particles, start gates, the tick counter, demo frames
// and the time trial.
#include "game/race_tick.h"
#include "game/race_tick_internal.h"

#include "bike/body_set.h"
#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "bike/collision_pass.h"
#include "bike/crash.h"
#include "bike/packed_state.h"
#include "bike/physics.h"
#include "bike/race_link.h"
#include "bike/roost.h"
#include "bike/statue_collide.h"
#include "core/core.h"
#include "core/globals.h"
#include "game/autopilot.h"
#include "game/demo.h"
#include "game/gate_crossing.h"
#include "game/lap_timing.h"
#include "game/race_start.h"
#include "game/standings.h"

#include <cmath>

void (*g_race_emit_roost)(Bike *bike, int contacts_fresh) = bike_emit_roost;
void (*g_race_world_step)(dWorldID world, dReal step) = [](dWorldID world, dReal step) { dWorldStep(world, step); };

int compare_rider_speed(const void *a, const void *b)
{
    const dReal *va = dBodyGetLinearVel((*(Bike *const *)a)->bodies[BIKE_FRAME]);
    const dReal *vb = dBodyGetLinearVel((*(Bike *const *)b)->bodies[BIKE_FRAME]);
    float x = (float)va[0], y = (float)va[1], z = (float)va[2];
    float sa = sqrtf(x * x + y * y + z * z);
    x = (float)vb[0], y = (float)vb[1], z = (float)vb[2];
    float sb = sqrtf(x * x + y * y + z * z);
    return sa < sb ? 1 : sa > sb ? -1 : 0;
}

namespace {

// The riders of the race in slot order, with their kinds.
struct Field {
    Bike *bikes[RIDER_SLOTS];
    int slots[RIDER_SLOTS];
    int count;
};

Field field_of_riders()
{
    Field f;
    f.count = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        if (g_riders[slot]) {
            f.bikes[f.count] = g_riders[slot];
            f.slots[f.count++] = slot;
        }
    return f;
}

bool replayed(int slot)
{
    return g_race.kinds[slot] == RIDER_REPLAYED;
}

// Step 1: network riders shown a second late in warm-up, else carried forward from their newest state.
void update_network_riders(const Field &f, bool warm_up)
{
    for (int i = 0; i < f.count; i++) {
        int slot = f.slots[i];
        if (!replayed(slot))
            continue;
        if (warm_up) {
            uint8_t state[PACKED_STATE_BYTES];
            packed_state_at_tick(slot, state, g_tick - 127);
            bike_unpack_state(f.bikes[i], state, PACKED_FORMAT, 1);
            continue;
        }
        long long d = (long long)g_tick - g_net_link.last_state_tick[slot];
        if (d > 0)
            bike_extrapolate(f.bikes[i], d < 64 ? (int)d : 64);
    }
}

// Step 3 offline: replayed riders get the empty pass, every other rider the bike folder's pass.
void collide_offline(const Field &f)
{
    Bike *pass[RIDER_SLOTS];
    int n = 0;
    for (int i = 0; i < f.count; i++) {
        if (replayed(f.slots[i]))
            bike_collide_none(f.bikes[i]);
        else
            pass[n++] = f.bikes[i];
    }
    bike_collision_pass(pass, n);
}

// Step 3 connected: the local rider against the ground, the statues and the network riders that may
// touch it, fastest first.
void collide_connected(const Field &f, bool warm_up)
{
    int local_slot = g_net_link.local_slot;
    Bike *local = local_slot >= 0 && local_slot < RIDER_SLOTS ? g_riders[local_slot] : nullptr;
    Bike *list[RIDER_SLOTS];
    int n = 0;
    for (int i = 0; i < f.count; i++) {
        int slot = f.slots[i];
        if (!replayed(slot))
            continue;
        if (local && ((slot != local_slot && net_link_state_stale(slot)) || rider_is_ghost(local, f.bikes[i])))
            continue;
        list[n++] = f.bikes[i];
        bike_collide_none(f.bikes[i]);
    }
    if (!local)
        return;
    track_collide_rider(local);
    if (warm_up)
        return;
    heap_sort(list, n, (int)sizeof(Bike *), compare_rider_speed);
    for (int i = 0; i < n; i++)
        bike_collide_bikes(local, list[i], 1);
}

// Step 4: every rider's spray, the first served turning with the tick.
void throw_dirt(const Field &f)
{
    if (f.count == 0)
        return;
    int first = g_tick % f.count;
    if (first < 0)
        first += f.count;
    for (int i = 0; i < f.count; i++) {
        int k = (first + i) % f.count;
        g_race_emit_roost(f.bikes[k], !replayed(f.slots[k]));
    }
}

// Step 5: one world step; network riders keep their received velocities across it.
void world_step(const Field &f, bool connected)
{
    for (int i = 0; i < f.count && connected; i++)
        if (replayed(f.slots[i]))
            bike_save_velocities(f.bikes[i]);
    g_race_world_step(g_physics.world, g_sim_step);
    dJointGroupEmpty(g_physics.contacts);
    for (int i = 0; i < f.count && connected; i++)
        if (replayed(f.slots[i]))
            bike_restore_velocities(f.bikes[i]);
}

// Step 7: each rider in slot order.
void drive_riders(const Field &f, bool connected)
{
    for (int i = 0; i < f.count; i++) {
        Bike *bike = f.bikes[i];
        int kind = g_race.kinds[f.slots[i]];
        if (kind == RIDER_COMPUTER)
            autopilot_drive(bike);
        if (connected && kind == RIDER_REPLAYED)
            bike_disable(bike);
        if (connected && kind == RIDER_LOCAL)
            race_false_start_rule(bike);
        bike_step(bike, kind != RIDER_REPLAYED);
        if (!connected || kind == RIDER_LOCAL)
            track_gates_and_lines(bike);
    }
}

} // namespace

void race_false_start_rule(Bike *bike)
{
    if (false_start_hold > 0) {
        false_start_hold--;
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 1);
        bike_set_back_up(bike, 0);
        bike_set_clutch(bike, 0);
        bike_set_throttle(bike, 0);
        bike_set_dab(bike, 1);
        return;
    }
    int drop = g_bike_race.gate_drop_tick;
    if (g_tick > drop)
        return;
    const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
    float dx = (float)p[0] - start_spot[0], dy = (float)p[1] - start_spot[1], dz = (float)p[2] - start_spot[2];
    if (dx * dx + dy * dy + dz * dz >= 9.0f) {
        false_start_hold = 15 * TICKS_PER_SECOND + (drop - g_tick);
        print_message("15 second false start penalty");
    }
}

void race_step()
{
    const bool connected = g_net_link.connected != 0;
    const bool warm_up = net_link_warm_up() != 0;
    const Field f = field_of_riders();
    if (connected)
        update_network_riders(f, warm_up);
    // The demo riders' frame of this tick, before they are timed (see game/demo_play.cpp).
    demo_read_frames();
    int laps_before[2] = {0, 0};
    for (int s = 0; s < 2 && g_time_trial; s++)
        laps_before[s] = g_riders[s] ? bike_laps_completed(g_riders[s]) : 0;
    if (connected)
        collide_connected(f, warm_up);
    else
        collide_offline(f);
    throw_dirt(f);
    world_step(f, connected);
    for (int i = 0; i < f.count && g_run_options.erosion > 0; i++)
        if (!replayed(f.slots[i]))
            bike_displace_dirt(f.bikes[i]);
    drive_riders(f, connected);
    step_roost_particles();
    race_step_start_gates();
    g_tick = g_tick + 1;
    if (connected && (g_tick & 511) == 511)
        update_standings();
    demo_write_frames();
    if (g_time_trial)
        race_time_trial_laps(laps_before);
}
