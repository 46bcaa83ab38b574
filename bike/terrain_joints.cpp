// Contact joints with the ground: the tyre contact with friction by speed, cubic stiffness and rolling
// resistance, and the plain sphere contacts.
#include "bike/terrain_contact_internal.h"

#include <cmath>

#include "bike/physics.h"
#include "bike/vec3.h"
#include "core/globals.h"
#include "track/terrain.h"

namespace {

// Turns a terrain contact under a wheel or a sphere into a temporary joint between a body and the
// static world. Each path runs a terrain search, fills a dContact and attaches it in
// g_physics.contacts, which the tick empties after the world step, so the calls belong before that
// step. The wheel path also records the contact in wheel->state, which the friction setup then
// reads, and adds rolling resistance as a plain force. Both paths get their softness from
// contact_soft_parameters.
const float k_sliding_limit = 0.0009765625f; // 1/1024: below this |normal x velocity|^2 the tyre rolls
const float k_sphere_kp = 2500, k_sphere_kd = 250;

V3 v3d(const dReal *p)
{
    return V3{(float)p[0], (float)p[1], (float)p[2]};
}

void fill_geometry(dContact *c, const float *point, const float *normal, float depth)
{
    for (int k = 0; k < 3; k++) {
        c->geom.pos[k] = point[k];
        c->geom.normal[k] = normal[k];
    }
    c->geom.depth = depth;
}

dJointID attach_contact(const dContact *c, dBodyID body)
{
    dJointID j = dJointCreateContact(g_physics.world, g_physics.contacts, c);
    // The null second body ties the contact to the static world, so the normal must point from the
    // ground towards body.
    dJointAttach(j, body, nullptr);
    return j;
}

// The direction of first friction, or 0 when f has no length.
int set_friction_direction(dContact *c, V3 f)
{
    float ff = bike_dot(f, f);
    // Written as a negation so that a length that is not a number is refused too, before the
    // division.
    if (!(ff > 0))
        return 0;
    V3 u = f * (1.0f / std::sqrt(ff));
    c->fdir1[0] = u.x;
    c->fdir1[1] = u.y;
    c->fdir1[2] = u.z;
    return 1;
}

// The rolling resistance of the tyre, by its speed along the ground and its compression d.
void apply_rolling_resistance(const Terrain *t, int tile, dBodyID body, V3 normal, float d)
{
    V3 v = v3d(dBodyGetLinearVel(body));
    V3 vt = v - normal * bike_dot(v, normal);
    float speed = bike_length(vt);
    float ab[2];
    tile_roll_resist_at(t, tile, speed, ab);
    // Above speed 1 only the direction is kept; below it the force shrinks with the speed, so it
    // fades to nothing at rest instead of flipping sign.
    if (speed > 1)
        vt = vt * (1.0f / speed);
    // Blends from ab[0] at no compression to ab[1] at a full tube, against the motion along the
    // ground.
    V3 force = vt * -(ab[0] + (ab[1] - ab[0]) * d);
    dBodyAddForce(body, force.x, force.y, force.z);
}

} // namespace

void contact_soft_parameters(float kp, float kd, dReal *soft_erp, dReal *soft_cfm)
{
    // Gives a spring kp and damper kd as ODE's ERP and CFM. With a step of 0.01, kp 2500 and kd
    // 250: hk is 25, CFM 1/275 and ERP 25/275, about 0.09.
    double hk = g_sim_step * kp;
    float inv = (float)(1.0 / (hk + kd));
    *soft_erp = hk * inv;
    *soft_cfm = inv;
}

void tyre_contact_setup(const Terrain *terrain, const WheelContact *wheel, float friction_scale, dContact *c,
                        int *tile, float *compression)
{
    const ContactState &s = wheel->state;
    *tile = terrain_tile_at(terrain, s.point[0], s.point[2]);
    V3 vel = v3(s.point_velocity), n = v3(s.normal);
    float mu = tile_friction_at(terrain, *tile, bike_dot(vel, vel));

    // The tube's compression: soft when barely touching, stiffening with its cube up to a full tube.
    float d = s.depth / wheel->tube_radius;
    // Past a full tube, or for a ratio that is not a number, the stiffness stays at its greatest.
    if (!(d < 1))
        d = 1;
    float d3 = d * d * d;
    // At half compression d3 is 0.125, giving kp 4000 and kd 487.5; at a full tube they are 25000
    // and 2500.
    float kp = 24000 * d3 + 1000, kd = 2300 * d3 + 200;
    *compression = d;

    *c = dContact{};
    c->surface.mode = BIKE_CONTACT_MODE;
    c->surface.mu = mu * friction_scale;
    contact_soft_parameters(kp, kd, &c->surface.soft_erp, &c->surface.soft_cfm);
    fill_geometry(c, s.point, s.normal, s.depth);
    // Lies in the ground plane across the slide, as long as the sliding speed for a unit normal,
    // so the limit below is a speed of 1/32.
    V3 f = bike_cross(n, vel);
    if (!(bike_dot(f, f) >= k_sliding_limit)) {
        dVector3 axle;
        dBodyVectorToWorld(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], axle);
        // Too slow to have a slide direction: the axle gives the rolling line instead. Normal (0,
        // 1, 0) and axle (1, 0, 0) give (0, 0, -1).
        f = bike_cross(n, v3d(axle));
    }
    if (set_friction_direction(c, f))
        c->surface.mode |= dContactFDir1;
}

int wheel_ground_contact(const Terrain *terrain, WheelContact *wheel, float friction_scale)
{
    ContactState &s = wheel->state;
    float point[3], normal[3], depth;
    if (!collide_wheel_terrain_b(terrain, wheel, point, normal, &depth)) {
        // Only the depth is cleared; point, normal and velocity keep their last values, so readers
        // must test depth first.
        s.depth = 0;
        return 0;
    }
    dVector3 pv;
    dBodyGetPointVel(wheel->body, point[0], point[1], point[2], pv);
    for (int k = 0; k < 3; k++) {
        s.point[k] = point[k];
        s.normal[k] = normal[k];
        s.point_velocity[k] = (float)pv[k];
    }
    s.depth = depth;

    dContact c;
    int tile;
    float d;
    tyre_contact_setup(terrain, wheel, friction_scale, &c, &tile, &d);
    dJointID j = attach_contact(&c, wheel->body);
    // ODE keeps this pointer and writes through it during the world step, so the wheel record must
    // outlive the joint.
    dJointSetFeedback(j, &s.feedback);
    apply_rolling_resistance(terrain, tile, wheel->body, v3(normal), d);
    return 1;
}

void sphere_contact_setup(const float point[3], const float normal[3], float depth, float mu, const float *mu2,
                          const float *direction, dContact *c)
{
    *c = dContact{};
    c->surface.mode = BIKE_CONTACT_MODE;
    c->surface.mu = mu;
    contact_soft_parameters(k_sphere_kp, k_sphere_kd, &c->surface.soft_erp, &c->surface.soft_cfm);
    fill_geometry(c, point, normal, depth);
    // The first friction axis is across direction, so mu acts sideways and mu2 along it. If
    // direction is parallel to the normal, mu alone serves both axes.
    if (direction && set_friction_direction(c, bike_cross(v3(normal), v3(direction)))) {
        c->surface.mode |= dContactFDir1 | dContactMu2;
        c->surface.mu2 = *mu2;
    }
}

namespace {

int sphere_contact(const Terrain *terrain, const float centre[3], float radius, float mu, const float *mu2,
                   const float *direction, dBodyID body)
{
    float point[3], normal[3], depth;
    if (!collide_sphere_terrain(terrain, centre, radius, point, normal, &depth))
        return 0;
    // Without a body the touch is still reported, but no joint is made.
    if (!body)
        return 1;
    dContact c;
    sphere_contact_setup(point, normal, depth, mu, mu2, direction, &c);
    attach_contact(&c, body);
    return 1;
}

} // namespace

int sphere_ground_contact(const Terrain *terrain, const float centre[3], float radius, float mu, dBodyID body)
{
    return sphere_contact(terrain, centre, radius, mu, nullptr, nullptr, body);
}

int sphere_ground_contact_dir(const Terrain *terrain, const float centre[3], float radius, float mu, float mu2,
                              const float direction[3], dBodyID body)
{
    return sphere_contact(terrain, centre, radius, mu, &mu2, direction, body);
}
