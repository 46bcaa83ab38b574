// The bike's bodies moved as one set: reset, move, turn, switch on and off, velocities kept across a
// step, a received pose carried forward.
#include "bike/body_set.h"

#include "core/globals.h"
#include "track/terrain.h"

#include <cstring>

void bike_model_position(const BikeInfo *info, int b, float out[3])
{
    // The frame's position is the starting value, so BIKE_FRAME and any value without a case both
    // give it.
    const float *p = info->frame_pos;
    switch (b) {
    case BIKE_FRONT_WHEEL: p = info->front_wheel.pos; break;
    case BIKE_REAR_WHEEL: p = info->rear_wheel.pos; break;
    case BIKE_FORK_UPPER: p = info->fork_upper_pos; break;
    case BIKE_FORK_LOWER: p = info->fork_lower_pos; break;
    case BIKE_SWINGARM: p = info->swingarm_pos; break;
    case BIKE_RIDER: p = info->rider_pos; break;
    default: break;
    }
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

namespace {

// A body at rest at p with the identity rotation.
void place_at_rest(dBodyID body, const float p[3])
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetPosition(body, p[0], p[1], p[2]);
    dBodySetRotation(body, identity);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    // ODE adds forces up until the next world step, so any left here would push the bike out of
    // its rest pose.
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
}

// Lists are emptied by their count alone; their other members are not touched. A new per-race
// field of Bike needs a line here, or its value carries over into the next race.
void clear_state(Bike *bike)
{
    bike->gates_passed = 0;
    bike->gear = 0;
    bike->last_shift = 0;
    bike->gate_ticks.count = 0;
    bike->line_recordings[0].count = 0;
    bike->line_recordings[1].count = 0;
    bike->followed_line.count = 0;
    bike->line_cancel_mask = 0;
    bike->follow_index = 0;
    bike->follow_tick = 0;
    bike->recovery_count = 0;
    bike->next_pick_segment = 0;
    bike->personality = 0;
    bike->launch_time = 0;
    bike->last_throttle = 0;
    // Far before tick 0, so that it cannot pass for a recent tick early in a race, as 0 would.
    bike->grip_limit_tick = -1000000;
    bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = 0;
    bike->steering = bike->dab = bike->dab_blend = bike->back_up = bike->lean = 0;
    bike->clutch_windup = 0;
    bike->engine_speed = 0;
    memset(bike->recent_line_ids, 0, sizeof bike->recent_line_ids);
    bike->collision_timer = 0;
    bike->stop_marker = 0;
    bike->finished = 0;
    bike->crash_timer = 0;
    bike->crash_count = 0;
    bike->dab_force_scale = 0;
    memset(bike->rider_velocity_samples, 0, sizeof bike->rider_velocity_samples);
    bike->last_contact_tick = -1;
    // Starts at 1, unlike the fields above that are cleared to 0.
    bike->landing_damping = 1;
}

} // namespace

// Bodies are placed first, then the state is cleared, the rider seated and the positions copied.
// The copy must stay after the seating, because prev_positions is read back from the bodies.
void bike_reset(Bike *bike)
{
    static const int k_place_order[BIKE_BODY_COUNT] = {BIKE_FORK_UPPER, BIKE_FORK_LOWER, BIKE_SWINGARM, BIKE_FRAME,
                                                       BIKE_FRONT_WHEEL, BIKE_REAR_WHEEL, BIKE_RIDER};
    for (int b : k_place_order) {
        float p[3];
        bike_model_position(&bike->info, b, p);
        place_at_rest(bike->bodies[b], p);
    }
    clear_state(bike);

    // The rider sits on the frame at its model offset, and its joint starts again from there.
    const BikeInfo &i = bike->info;
    dBodyID frame = bike->bodies[BIKE_FRAME], rider = bike->bodies[BIKE_RIDER];
    dVector3 seat;
    dBodyGetRelPointPos(frame, i.rider_pos[0] - i.frame_pos[0], i.rider_pos[1] - i.frame_pos[1],
                        i.rider_pos[2] - i.frame_pos[2], seat);
    dBodySetPosition(rider, seat[0], seat[1], seat[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dJointAttach(bike->joints[BIKE_RIDER_JOINT], rider, frame);

    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *p = dBodyGetPosition(bike->bodies[b]);
        for (int k = 0; k < 3; k++)
            bike->prev_positions[b][k] = (float)p[k];
    }
    // ODE writes joint feedback only during a world step, so without this the reactions from
    // before the reset could still be read until the next one.
    for (dJointFeedback &f : bike->joint_feedback)
        memset(&f, 0, sizeof f);
    memset(bike->reserved, 0, sizeof bike->reserved);
    memset(bike->slip_marks, 0, sizeof bike->slip_marks);
    // Equal head and tail mean an empty ring.
    bike->slip_head = bike->slip_tail = 0;
}

// Only the bodies move. prev_positions keeps the old place, so a bike_extrapolate straight after
// this would put the bike back near where it was.
void bike_move(Bike *bike, float dx, float dy, float dz)
{
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

void bike_rotate(Bike *bike, float ax, float ay, float az, float angle)
{
    dMatrix3 r;
    // ODE scales the axis to unit length itself, so it may have any length other than zero.
    dRFromAxisAndAngle(r, ax, ay, az, angle);
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        dVector3 q;
        for (int k = 0; k < 3; k++)
            q[k] = r[4 * k] * p[0] + r[4 * k + 1] * p[1] + r[4 * k + 2] * p[2];
        dBodySetRotation(body, r);
        dBodySetPosition(body, q[0], q[1], q[2]);
    }
}

// All the bodies go together because ODE wakes a disabled body that a joint links to an enabled
// one. Their velocities are kept while they are off.
void bike_disable(Bike *bike)
{
    for (dBodyID body : bike->bodies)
        dBodyDisable(body);
}

void bike_enable(Bike *bike)
{
    for (dBodyID body : bike->bodies)
        dBodyEnable(body);
}

// Poses and forces are not saved, so whatever a world step does to the positions remains after
// bike_restore_velocities. There is one slot per bike, and a second save overwrites the first.
void bike_save_velocities(Bike *bike)
{
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *v = dBodyGetLinearVel(bike->bodies[b]);
        const dReal *w = dBodyGetAngularVel(bike->bodies[b]);
        for (int k = 0; k < 3; k++) {
            bike->saved_velocities[b][k] = (float)v[k];
            bike->saved_velocities[BIKE_BODY_COUNT + b][k] = (float)w[k];
        }
    }
}

// Needs an earlier bike_save_velocities, as nothing here tells whether the stored values are
// current.
void bike_restore_velocities(Bike *bike)
{
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const float *v = bike->saved_velocities[b];
        const float *w = bike->saved_velocities[BIKE_BODY_COUNT + b];
        dBodySetLinearVel(bike->bodies[b], v[0], v[1], v[2]);
        dBodySetAngularVel(bike->bodies[b], w[0], w[1], w[2]);
    }
}

// Starts from prev_positions and not from where the bodies are now, so calling it again with the
// same ticks and velocity does not add up. Rotations and velocities stay as they are.
void bike_extrapolate(Bike *bike, int ticks)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    const dReal *v = dBodyGetLinearVel(frame);
    const double time = g_sim_step * ticks;
    float delta[3] = {(float)(v[0] * time), (float)(v[1] * time), (float)(v[2] * time)};

    // The lowest point of the rear tyre ring stays on or above the ground.
    if (g_terrain && g_terrain->heights) {
        const dReal *r = dBodyGetRotation(frame);
        const float ring = bike->rear_contact.ring_radius;
        const float *rear = bike->prev_positions[BIKE_REAR_WHEEL];
        float b[3];
        for (int k = 0; k < 3; k++)
            b[k] = rear[k] + delta[k] + (float)r[4 * k + 1] * -ring;
        const float ground = terrain_height_at(g_terrain, b[0], b[2]);
        if (b[1] < ground)
            delta[1] += ground - b[1];
    }
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        const float *p = bike->prev_positions[i];
        dBodySetPosition(bike->bodies[i], p[0] + delta[0], p[1] + delta[1], p[2] + delta[2]);
    }
}
