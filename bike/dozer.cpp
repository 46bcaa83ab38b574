// The earth-moving vehicle's bodies and joints: making and destroying them, the starting pose, moving
// the whole vehicle, its wheel motors and its control fields.
#include "bike/dozer.h"

#include "bike/physics.h"

#include <cstdlib>

namespace {

const float k_chassis_mass = 7.8125f;
const float k_wheel_mass = 1.25f;
// Here it only shapes the wheels' inertia; no collision shape is made from it.
const float k_wheel_radius = 1.5f;

// The starting position of body n: wheels 0..7, then the chassis as 8.
void start_position(int n, float out[3])
{
    if (n == DOZER_WHEELS) {
        out[0] = 0.0f;
        out[1] = 2.0f;
        out[2] = 0.0f;
        return;
    }
    // Wheels come in left and right pairs: wheel 5 has k = 2, so x = 5 and z = (2/3 - 0.5) * 10,
    // about 1.67.
    int k = n / 2;
    out[0] = n % 2 ? 5.0f : -5.0f;
    out[1] = 1.0f;
    out[2] = ((float)k / 3.0f - 0.5f) * 10.0f;
}

// Lets loops up to and including DOZER_WHEELS cover the chassis as well; n must be 0..8.
dBodyID body_of(const Dozer *d, int n)
{
    return n == DOZER_WHEELS ? d->chassis : d->wheels[n];
}

// At the starting position, upright, at rest.
void place_at_start(dBodyID b, int n)
{
    float p[3];
    start_position(n, p);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, 0);
    dBodySetPosition(b, p[0], p[1], p[2]);
    dBodySetRotation(b, R);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
    // ODE keeps forces and torques added since the last step, which would push the body off again
    // in the next one.
    dBodySetForce(b, 0, 0, 0);
    dBodySetTorque(b, 0, 0, 0);
}

void set_motor(dJointID j, float velocity)
{
    dJointSetHingeParam(j, dParamVel, velocity);
    // ODE's hinge motor is off while its force limit is 0; with this limit a velocity of 0 works
    // as a brake.
    dJointSetHingeParam(j, dParamFMax, DOZER_MOTOR_FORCE);
}

} // namespace

Dozer *dozer_create()
{
    if (!g_physics.world)
        return nullptr;
    Dozer *d = (Dozer *)calloc(1, sizeof(Dozer));
    if (!d)
        return nullptr;
    for (int n = 0; n <= DOZER_WHEELS; n++) {
        dBodyID b = dBodyCreate(g_physics.world);
        dMass m;
        if (n == DOZER_WHEELS) {
            d->chassis = b;
            dMassSetBoxTotal(&m, k_chassis_mass, 10, 5, 10);
        } else {
            d->wheels[n] = b;
            dMassSetSphereTotal(&m, k_wheel_mass, k_wheel_radius);
        }
        dBodySetMass(b, &m);
        place_at_start(b, n);
    }
    for (int n = 0; n < DOZER_WHEELS; n++) {
        dJointID j = dJointCreateHinge(g_physics.world, nullptr);
        d->wheel_joints[n] = j;
        // The order matters: ODE stores anchor and axis relative to the attached bodies as they
        // stand, so both bodies must already be placed and the joint attached.
        dJointAttach(j, d->chassis, d->wheels[n]);
        float p[3];
        start_position(n, p);
        dJointSetHingeAnchor(j, p[0], p[1], p[2]);
        dJointSetHingeAxis(j, 1, 0, 0);
        set_motor(j, n % 2 ? d->turn_speed : -d->turn_speed);
    }
    return d;
}

void dozer_destroy(Dozer *d)
{
    if (!d)
        return;
    // Destroying a body only detaches its joints in ODE, so they still need destroying themselves.
    // The record goes last because both loops read their handles from it.
    for (int n = 0; n <= DOZER_WHEELS; n++)
        dBodyDestroy(body_of(d, n));
    for (dJointID j : d->wheel_joints)
        dJointDestroy(j);
    free(d);
}

void dozer_reset(Dozer *d)
{
    if (!d)
        return;
    for (int n = 0; n <= DOZER_WHEELS; n++)
        place_at_start(body_of(d, n), n);
    d->blade_level = 0.5f;
    d->turn_speed = 0.0f;
    d->blade_target = 0.5f;
    d->blade_rate = 0.0f;
    d->blade_mode = DOZER_MODE_PUSH;
}

void dozer_move(Dozer *d, float dx, float dy, float dz)
{
    if (!d)
        return;
    // All nine shift by the same amount, so the hinges are not pulled apart; velocities stay as
    // they are.
    for (int n = 0; n <= DOZER_WHEELS; n++) {
        dBodyID b = body_of(d, n);
        const dReal *p = dBodyGetPosition(b);
        dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

void dozer_steer(Dozer *d, float speed)
{
    if (!d)
        return;
    // With speed 10 and turn speed 3 the right wheels get 13 and the left ones 7.
    for (int n = 0; n < DOZER_WHEELS; n++)
        set_motor(d->wheel_joints[n], n % 2 ? speed + d->turn_speed : speed - d->turn_speed);
}

dBodyID dozer_chassis_body(const Dozer *d)
{
    return d ? d->chassis : nullptr;
}

void dozer_set_turn_speed(Dozer *d, float value)
{
    // Only stored: the motors keep their speeds until the next dozer_steer.
    if (d)
        d->turn_speed = value;
}

void dozer_set_blade_target(Dozer *d, float value)
{
    // dozer_update_blade scales travel by this: with target 0.5, 7 ft of travel raises the level
    // by 0.25, stopping at the target.
    if (d)
        d->blade_target = value;
}

void dozer_set_blade_rate(Dozer *d, float value)
{
    if (d)
        d->blade_rate = value;
}

void dozer_set_blade_mode(Dozer *d, int value)
{
    if (d)
        d->blade_mode = value;
}
