// Reads of ODE bodies as single-precision 3-vectors (position, velocities, axes, points, vectors
// between the body and the world) and forces and torques added from them, for the bike code and the
// computer riders that steer it. The thread that steps the world.
#pragma once
#include <ode/ode.h>

#include "bike/vec3.h"

inline V3 v3d(const dReal *p)
{
    return V3{(float)p[0], (float)p[1], (float)p[2]};
}
inline V3 body_position(dBodyID b)
{
    return v3d(dBodyGetPosition(b));
}
inline V3 body_velocity(dBodyID b)
{
    return v3d(dBodyGetLinearVel(b));
}
inline V3 body_angular_velocity(dBodyID b)
{
    return v3d(dBodyGetAngularVel(b));
}
// Column k of the body's rotation: its x, y or z axis in the world.
inline V3 body_axis(dBodyID b, int k)
{
    const dReal *r = dBodyGetRotation(b);
    return V3{(float)r[k], (float)r[4 + k], (float)r[8 + k]};
}
// World position of a body-frame point.
inline V3 body_point(dBodyID b, V3 p)
{
    dVector3 w;
    dBodyGetRelPointPos(b, p.x, p.y, p.z, w);
    return v3d(w);
}
// Velocity of the body at a world point.
inline V3 body_point_velocity(dBodyID b, V3 p)
{
    dVector3 w;
    dBodyGetPointVel(b, p.x, p.y, p.z, w);
    return v3d(w);
}
inline V3 vector_to_world(dBodyID b, V3 v)
{
    dVector3 w;
    dBodyVectorToWorld(b, v.x, v.y, v.z, w);
    return v3d(w);
}
inline V3 vector_from_world(dBodyID b, V3 v)
{
    dVector3 w;
    dBodyVectorFromWorld(b, v.x, v.y, v.z, w);
    return v3d(w);
}
inline void add_torque(dBodyID b, V3 t)
{
    dBodyAddTorque(b, t.x, t.y, t.z);
}
inline void add_force(dBodyID b, V3 f)
{
    dBodyAddForce(b, f.x, f.y, f.z);
}
