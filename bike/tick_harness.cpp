// The headless race tick and the placing of a bike on the ground.
#include "bike/tick_harness_internal.h"
#include "bike/bike_startup.h"
#include "bike/bike_step.h"
#include "bike/body_set.h"
#include "bike/crash.h"
#include "bike/physics.h"
#include "bike/step_internal.h"

#include "core/core.h"
#include "core/globals.h"
#include "track/terrain.h"

#include <cmath>

namespace {

int finite3(const dReal *p, int n)
{
    for (int k = 0; k < n; k++)
        if (!std::isfinite(p[k]))
            return 0;
    return 1;
}

} // namespace

int bike_bodies_finite(const Bike *bike, int *bad_body)
{
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        dBodyID body = bike->bodies[b];
        if (!finite3(dBodyGetPosition(body), 3) || !finite3(dBodyGetQuaternion(body), 4) ||
            !finite3(dBodyGetLinearVel(body), 3) || !finite3(dBodyGetAngularVel(body), 3)) {
            if (bad_body)
                *bad_body = b;
            return 0;
        }
    }
    return 1;
}

int harness_tick(Bike *const *bikes, int count, int flags)
{
    if (!bike_started()) {
        print_message("harness_tick: bike_startup has not run");
        return 0;
    }
    count = count > BIKE_PASS_MAX_BIKES ? BIKE_PASS_MAX_BIKES : count;
    bike_collision_pass_flags(bikes, count, flags);
    dWorldStep(g_physics.world, g_sim_step);
    dJointGroupEmpty(g_physics.contacts);
    for (int i = 0; i < count; i++)
        if (bikes[i])
            bike_step(bikes[i], 1);
    g_tick = g_tick + 1;
    if (!(flags & HARNESS_CHECK_FINITE))
        return 1;
    int ok = 1;
    for (int i = 0; i < count; i++) {
        int bad = 0;
        if (bikes[i] && !bike_bodies_finite(bikes[i], &bad)) {
            print_messagef("tick %d: bike %d body %d is not finite", g_tick, i, bad);
            ok = 0;
        }
    }
    return ok;
}

namespace {

// The reset pose turned by R about the world origin.
void turn_reset_pose(Bike *bike, const dMatrix3 R)
{
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        dVector3 q;
        for (int k = 0; k < 3; k++)
            q[k] = R[4 * k] * p[0] + R[4 * k + 1] * p[1] + R[4 * k + 2] * p[2];
        dBodySetRotation(body, R);
        dBodySetPosition(body, q[0], q[1], q[2]);
    }
}

} // namespace

void harness_place_bike(Bike *bike, float x, float z, float heading)
{
    harness_place_bike_leaning(bike, x, z, heading, 0);
}

void harness_place_bike_leaning(Bike *bike, float x, float z, float heading, float lean)
{
    bike_reset(bike);
    dMatrix3 yaw, roll, R;
    dRFromAxisAndAngle(yaw, 0, 1, 0, heading);
    // The bike points along -z: a roll to the left turns its up axis toward -x, about +z.
    dRFromAxisAndAngle(roll, 0, 0, 1, lean);
    dMultiply0_333(R, yaw, roll);
    turn_reset_pose(bike, R);
    V3 f = body_position(bike->bodies[BIKE_FRAME]);
    bike_move(bike, x - f.x, 0, z - f.z);
    // Down (or up) until the tyre over the higher ground is 1/16 ft into it.
    float dy = -1e30f;
    const WheelContact *wheels[2] = {&bike->front_contact, &bike->rear_contact};
    for (const WheelContact *w : wheels) {
        V3 p = body_position(w->body);
        float bottom = p.y - w->ring_radius - w->tube_radius;
        dy = bike_maxf(dy, ground_height(p.x, p.z) - bottom);
    }
    bike_move(bike, 0, dy - 0.0625f, 0);
    for (int step = 0; step < 4096 && bike_collide_ground(bike); step++) {
        dJointGroupEmpty(g_physics.contacts);
        bike_move(bike, 0, 0.015625f, 0);
    }
    dJointGroupEmpty(g_physics.contacts);
}

void harness_set_velocity(Bike *bike, const float v[3])
{
    for (dBodyID body : bike->bodies) {
        dBodySetLinearVel(body, v[0], v[1], v[2]);
        dBodySetAngularVel(body, 0, 0, 0);
    }
    // Rolling forward (along -z of the frame) turns a wheel about -x at speed / radius.
    V3 forward = -body_axis(bike->bodies[BIKE_FRAME], 2);
    float along = bike_dot(v3(v), forward);
    const WheelContact *wheels[2] = {&bike->front_contact, &bike->rear_contact};
    for (const WheelContact *w : wheels) {
        V3 axle = vector_to_world(w->body, V3{1, 0, 0}) * (-along / (w->ring_radius + w->tube_radius));
        dBodySetAngularVel(w->body, axle.x, axle.y, axle.z);
    }
    // The rider has been moving like that for the last ticks (the crush test reads them).
    for (float *sample : bike->rider_velocity_samples)
        v3_store(sample, v3(v));
}
