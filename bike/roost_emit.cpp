// The spray each wheel throws: the rounds of a tick by the roost density, the tile's spray types in
// order, splashes to both sides of the wheel's travel and roost thrown off the tyre within a spread
// angle that grows with the wheel's spin.
#include "bike/roost.h"

#include "bike/terrain_contact_internal.h"
#include "bike/vec3.h"
#include "core/globals.h"
#include "track/terrain.h"
#include "bike/roost_internal.h"

#include <cmath>

namespace {

const float k_u24_scale = 5.960465e-8f;
const float k_theta_scale = 5.960464832810452e-8f;
const float k_u31_scale = 4.656612873077393e-10f; // 2^-31
const float k_half_sqrt2 = 0.7071067811865476f;
const float k_slide_angle = 0.049087387f; // pi/64

float u24()
{
    return (float)(g_roost_random() & 0xffffffu) * k_u24_scale;
}

float u31()
{
    return (float)(g_roost_random() & 0x7fffffffu) * k_u31_scale;
}

// randomize x (u24 - 0.5, u24 - 0.5, u24 - 0.5), drawn x first.
V3 jitter(float randomize)
{
    float x = u24() - 0.5f;
    float y = u24() - 0.5f;
    float z = u24() - 0.5f;
    return randomize * V3{x, y, z};
}

V3 body_linear_velocity(dBodyID b)
{
    const dReal *v = dBodyGetLinearVel(b);
    return V3{(float)v[0], (float)v[1], (float)v[2]};
}

V3 body_point_velocity(dBodyID b, V3 p)
{
    dVector3 v;
    dBodyGetPointVel(b, p.x, p.y, p.z, v);
    return V3{(float)v[0], (float)v[1], (float)v[2]};
}

// The particles of one type this tick: floor(count), one more with the fractional part's probability,
// at most max_count. The draw is taken whatever the count.
int round_count(float count, int max_count)
{
    float chance = u31();
    if (!(count > 0.0f) || max_count <= 0)
        return 0;
    if (count >= (float)max_count)
        return max_count;
    float whole = std::floor(count);
    int n = (int)whole + (chance < count - whole ? 1 : 0);
    return n < max_count ? n : max_count;
}

// Kind 2: half of the particles to each side of the wheel's travel over the ground, alternating by
// the tick. A wheel at rest throws them straight out with no travel.
void splash(const WheelContact *wc, const RoostType *type, int n, float h)
{
    const ContactState &c = wc->state;
    V3 normal = v3(c.normal);
    V3 v = body_linear_velocity(wc->body);
    V3 along = v - normal * bike_dot(v, normal);
    float speed = bike_length(along);
    V3 dir = speed > 0.0f ? along * (1.0f / speed) : V3{0, 0, 0};
    V3 side = bike_cross(normal, dir);
    V3 d0 = (normal + side) * speed * k_half_sqrt2;
    V3 d1 = (normal - side) * speed * k_half_sqrt2;
    V3 point = v3(c.point);
    for (int i = 0; i < n; i++) {
        V3 d = ((unsigned)i ^ (unsigned)g_tick) & 1u ? d1 : d0;
        V3 position = point + d * (h * (float)i / (float)n);
        V3 velocity = d + jitter(type->randomize);
        velocity = velocity * (u31() * type->vscale);
        float p[3], w[3];
        v3_store(p, position);
        v3_store(w, velocity);
        spawn_roost_particle(p, w, type);
    }
}

// The spread angle of roost: pi/64 while the tyre slides along its travel, else from the wheel's spin
// between the type's slow and fast angles, at most max_angle.
float spread_angle(const WheelContact *wc, const RoostType *type, float max_angle)
{
    V3 v = body_linear_velocity(wc->body);
    if (bike_dot(v3(wc->state.point_velocity), v) >= 0.0f)
        return k_slide_angle;
    const dReal *w = dBodyGetAngularVel(wc->body);
    V3 omega{(float)w[0], (float)w[1], (float)w[2]};
    float f = roost_ramp(bike_dot(omega, omega), type->slow_speed * type->slow_speed, type->fast_speed * type->fast_speed);
    float a = type->slow_angle + f * (type->fast_angle - type->slow_angle);
    return a < max_angle ? a : max_angle;
}

// p rotated by theta about the unit axis through centre.
V3 rotate_about(V3 p, V3 centre, V3 axis, float theta)
{
    V3 r = p - centre;
    float c = std::cos(theta), s = std::sin(theta);
    V3 out = r * c + bike_cross(axis, r) * s + axis * (bike_dot(axis, r) * (1.0f - c));
    return centre + out;
}

// Kind 1: particles thrown off the tyre from points spread over the spread angle about the axle, with
// the velocity the tyre has there.
void roost(const WheelContact *wc, const RoostType *type, int n, float max_angle, float h)
{
    const ContactState &c = wc->state;
    float s2 = bike_dot(v3(c.point_velocity), v3(c.point_velocity));
    if (type->slip_threshold * type->slip_threshold > s2)
        return;
    float alpha = spread_angle(wc, type, max_angle);
    const dReal *R = dBodyGetRotation(wc->body);
    const dReal *centre = dBodyGetPosition(wc->body);
    V3 axis{(float)R[0], (float)R[4], (float)R[8]};
    V3 hub{(float)centre[0], (float)centre[1], (float)centre[2]};
    for (int i = 0; i < n; i++) {
        float theta = alpha * (float)(g_roost_random() & 0xffffffu) * k_theta_scale;
        V3 P = rotate_about(v3(c.point), hub, axis, theta);
        V3 v = body_point_velocity(wc->body, P);
        V3 position = P + v * (h * (float)i / (float)n);
        V3 velocity = (v + jitter(type->randomize)) * type->vscale;
        float p[3], w[3];
        v3_store(p, position);
        v3_store(w, velocity);
        spawn_roost_particle(p, w, type);
    }
}

// For a rider moved by received states: the tyre contact found now, with the wheel's velocity there.
void find_contact(WheelContact *wc)
{
    ContactState &c = wc->state;
    if (collide_wheel_terrain(g_terrain, wc, c.point, c.normal, &c.depth)) {
        V3 v = body_point_velocity(wc->body, v3(c.point));
        v3_store(c.point_velocity, v);
    } else {
        c.depth = 0.0f;
    }
}

} // namespace

void spawn_wheel_roost(WheelContact *contact, int contacts_fresh, int max_count, float max_angle)
{
    if (!contact || !contact->body || !g_terrain || !g_terrain->heights || !g_terrain->tilemap)
        return;
    if (!contacts_fresh)
        find_contact(contact);
    if (!(contact->state.depth > 0.0f))
        return;
    int tile = terrain_tile_at(g_terrain, contact->state.point[0], contact->state.point[2]);
    const RoostType *types = g_terrain->roost_types[tile];
    const float h = (float)g_sim_step;
    for (int j = 0; j < TILE_ROOST_TYPES && types[j].kind != 0; j++) {
        const RoostType *type = &types[j];
        int n = round_count(type->count, max_count);
        if (type->kind == 2)
            splash(contact, type, n, h);
        else if (type->kind == 1)
            roost(contact, type, n, max_angle, h);
    }
}

void bike_emit_roost(Bike *bike, int contacts_fresh)
{
    if (!bike)
        return;
    int density = g_run_options.roost_density;
    if (density < 0)
        density = 0;
    if (density > ROOST_DENSITY_MAX)
        density = ROOST_DENSITY_MAX;
    int n = density / 100;
    if ((int)(g_roost_random() % 100u) < density % 100)
        n++;
    if (n <= 0)
        return;
    spawn_wheel_roost(&bike->front_contact, contacts_fresh, n, ROOST_FRONT_MAX_ANGLE);
    spawn_wheel_roost(&bike->rear_contact, contacts_fresh, n, ROOST_REAR_MAX_ANGLE);
}
