// Contacts of a shape with a wheel's tyre and with the ground.
#include "bike/shape_internal.h"

#include "bike/contact_geometry_internal.h"
#include "bike/terrain_contact_internal.h"
#include "bike/vec3.h"

namespace {

// The wheel's side of a shape contact: as stiff as a fully compressed tyre, with full grip.
const float k_tyre_friction = 1.0f, k_tyre_spring = 25000, k_tyre_damping = 2500;

V3 v3d(const dReal *p)
{
    return V3{(float)p[0], (float)p[1], (float)p[2]};
}

// 1 when no point of the placed shape can touch the ground: the rectangle of their reaches seen from
// above, and their lowest reach, clear of every cell their searches could visit. Each bound is made of
// the very values the searches start from (centre less radius, centre plus radius).
int shape_clear_of_ground(const CollisionShape *shape, const Terrain *terrain)
{
    if (shape->count <= 0)
        return 0;
    const ShapePoint &f = shape->points[0];
    float x0 = f.x - f.radius, x1 = f.x + f.radius, z0 = f.z - f.radius, z1 = f.z + f.radius;
    float bottom = f.y - f.radius;
    for (int i = 1; i < shape->count; i++) {
        const ShapePoint &p = shape->points[i];
        // A point that is not a number drops out here; it finds no ground in its own search either.
        float a = p.x - p.radius, b = p.x + p.radius, c = p.z - p.radius, d = p.z + p.radius, e = p.y - p.radius;
        x0 = a < x0 ? a : x0;
        x1 = b > x1 ? b : x1;
        z0 = c < z0 ? c : z0;
        z1 = d > z1 ? d : z1;
        bottom = e < bottom ? e : bottom;
    }
    return terrain_clear_below(terrain, x0, x1, z0, z1, bottom);
}

} // namespace

int collide_shape_wheel(CollisionShape *shape, dBodyID body, const float position[3], const float rotation[9],
                        WheelContact *wheel, int mode)
{
    if (!shape || !shape->source || !wheel->body)
        return 0;
    V3 o = v3d(dBodyGetPosition(wheel->body));
    V3 d = o - v3(position);
    float reach = wheel->tube_radius + wheel->ring_radius + shape->radius;
    if (!(bike_dot(d, d) < reach * reach))
        return 0;
    dVector3 axle_end;
    dBodyGetRelPointPos(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], axle_end);
    float O[3], A[3];
    v3_store(O, o);
    v3_store(A, v3d(axle_end) - o);
    shape_transform(shape, position, rotation);

    ShapePoint rim = {0, 0, 0, wheel->tube_radius, k_tyre_friction, k_tyre_spring, k_tyre_damping};
    ContactState best = ContactState{}, sample;
    int hit = 0;
    for (int i = 0; i < shape->count; i++) {
        const ShapePoint &p = shape->points[i];
        const float at[3] = {p.x, p.y, p.z};
        float near[3];
        nearest_point_on_rim(near, O, A, wheel->ring_radius, at);
        rim.x = near[0];
        rim.y = near[1];
        rim.z = near[2];
        sample.depth = 0;
        if (!shape_point_contacts(&rim, wheel->body, &p, body, mode, &sample))
            continue;
        hit = 1;
        if (sample.depth > best.depth)
            best = sample;
    }
    if (best.depth > 0 && wheel->state.depth == 0)
        wheel->state = best;
    return hit;
}

int collide_shape_terrain(CollisionShape *shape, dBodyID body, const float position[3], const float rotation[9],
                          const Terrain *terrain)
{
    if (!shape || !shape->source)
        return 0;
    shape_transform(shape, position, rotation);
    if (!g_ground_search_plain && shape_clear_of_ground(shape, terrain))
        return 0;
    int hit = 0;
    for (int i = 0; i < shape->count; i++) {
        const ShapePoint &p = shape->points[i];
        const float at[3] = {p.x, p.y, p.z};
        hit |= sphere_ground_contact(terrain, at, p.radius, p.friction, body);
    }
    return hit;
}
