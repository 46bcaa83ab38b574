// Body reads and one-step joints shared by the physics step, the assists and the crash code.
#include "bike/step_internal.h"

#include "bike/physics.h"
#include "track/terrain.h"

#include <cmath>

// Copies ODE body state into plain floats, derives the steering axis and ground height, and builds
// motors and contacts in g_physics.contacts, the joint group the callers share, so each joint
// lasts only until that group is emptied.
void body_pose(dBodyID b, float position[3], float rotation[9])
{
    const dReal *p = dBodyGetPosition(b), *r = dBodyGetRotation(b);
    // ODE pads each rotation row to four values, so row k starts at r[4 * k]: for k = 2, r[8] to
    // r[10] land in rotation[6] to rotation[8].
    for (int k = 0; k < 3; k++) {
        position[k] = (float)p[k];
        rotation[3 * k] = (float)r[4 * k];
        rotation[3 * k + 1] = (float)r[4 * k + 1];
        rotation[3 * k + 2] = (float)r[4 * k + 2];
    }
}

V3 bike_steering_axis(const Bike *bike)
{
    const BikeInfo &i = bike->info;
    V3 a = v3(i.fork_upper_pos) - v3(i.fork_lower_pos);
    float len = bike_length(a);
    // Coincident fork points have no direction, so straight up stands in and the division by zero
    // is avoided.
    return len > 0 ? a * (1.0f / len) : V3{0, 1, 0};
}

void one_step_angular_motor(dBodyID body, V3 axis, float velocity, float max_torque)
{
    dJointID m = dJointCreateAMotor(g_physics.world, g_physics.contacts);
    dJointAttach(m, body, nullptr);
    dJointSetAMotorMode(m, dAMotorUser);
    dJointSetAMotorNumAxes(m, 1);
    dJointSetAMotorAxis(m, 0, 0, axis.x, axis.y, axis.z);
    dJointSetAMotorParam(m, dParamVel, velocity);
    dJointSetAMotorParam(m, dParamFMax, max_torque);
}

void one_step_soft_contact(dBodyID b1, dBodyID b2, V3 point, V3 normal, float depth, double erp, double cfm)
{
    dContact c = dContact{};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    // ODE reads soft_erp and soft_cfm only when these flags are set.
    c.surface.mu = 0;
    c.surface.soft_erp = erp;
    c.surface.soft_cfm = cfm;
    c.geom.pos[0] = point.x;
    c.geom.pos[1] = point.y;
    c.geom.pos[2] = point.z;
    c.geom.normal[0] = normal.x;
    c.geom.normal[1] = normal.y;
    c.geom.normal[2] = normal.z;
    c.geom.depth = depth;
    dJointID j = dJointCreateContact(g_physics.world, g_physics.contacts, &c);
    // ODE's contact normal points into the first body, so b1 is pushed along normal and b2 against
    // it; swapping them reverses the push.
    dJointAttach(j, b1, b2);
}

float ground_height(float x, float z)
{
    return g_terrain && g_terrain->heights ? terrain_height_at(g_terrain, x, z) : 0.0f;
}
