// Two bikes against each other: every part shape of the first against every part of the second, the
// collision timers of a ram or a head-on contact, and the whole-bike bounding test in front of it.
#include "bike/crash.h"
#include "bike/shape_internal.h"
#include "bike/step_internal.h"

#include "core/globals.h"
#include "bike/crash_internal.h"

#include <cmath>

namespace {

struct OwnPart {
    CollisionShape *shape;
    int body;
    int bit;
    int rear; // tests only against a network rider's front end
};

void raise_timer(Bike *bike, float to)
{
    if (bike->collision_timer < to)
        bike->collision_timer = to;
}

float speed2(const Bike *bike)
{
    V3 v = body_velocity(bike->bodies[BIKE_FRAME]);
    return bike_dot(v, v);
}

// A speed squared truncated to a whole number is at least 25 exactly when it is at least 25.
void after_contact(Bike *a, Bike *b, int u, int v)
{
    float sa = speed2(a), sb = speed2(b);
    if (u & v & BIKE_PART_FRONT_END) {
        if (sa >= 100)
            raise_timer(a, 192);
        if (sb >= 100)
            raise_timer(b, 192);
    } else if (v & BIKE_PART_FRONT_END) {
        if (b->crash_timer <= 0 && sb >= 25 && sa >= 100)
            raise_timer(a, 256);
    } else if ((u & BIKE_PART_FRONT_END) && a->crash_timer <= 0) {
        if (sa >= 25 && sb >= 100)
            raise_timer(b, 256);
    }
    a->last_contact_tick = b->last_contact_tick = g_tick;
    for (int k = 0; k < 4; k++)
        a->recent_line_ids[k] = b->recent_line_ids[k] = 0;
}

// |p - c| + r over the points of a shape on body, of the frame's centre c.
float reach(V3 c, dBodyID body, float r)
{
    return bike_length(body_position(body) - c) + r;
}

} // namespace

float bike_bounding_radius(const Bike *bike)
{
    V3 c = body_position(bike->bodies[BIKE_FRAME]);
    const BikeParts &s = bike->parts;
    const struct {
        const CollisionShape *shape;
        int body;
    } parts[7] = {{s.frame_shape, BIKE_FRAME},       {s.fork_upper_shape, BIKE_FORK_UPPER},
                  {s.fork_lower_shape, BIKE_FORK_LOWER}, {s.swingarm_shape, BIKE_SWINGARM},
                  {s.rider_shape, BIKE_RIDER},       {s.front_wheel_shape, BIKE_FRONT_WHEEL},
                  {s.rear_wheel_shape, BIKE_REAR_WHEEL}};
    float r = 0;
    for (const auto &p : parts)
        if (p.shape)
            r = bike_maxf(r, reach(c, bike->bodies[p.body], p.shape->radius));
    const WheelContact *wheels[2] = {&bike->front_contact, &bike->rear_contact};
    for (const WheelContact *w : wheels)
        r = bike_maxf(r, reach(c, w->body, w->ring_radius + w->tube_radius));
    return r;
}

int bike_collide_bikes_unbounded(Bike *a, Bike *b, int remote)
{
    const int mode = (a->last_contact_tick == g_tick || b->last_contact_tick == g_tick) ? SHAPE_MODE_SPRING
                                                                                         : SHAPE_MODE_JOINT;
    const BikeParts &s = a->parts;
    const OwnPart parts[7] = {
        {s.front_wheel_shape, BIKE_FRONT_WHEEL, BIKE_PART_FRONT_WHEEL, 0},
        {s.rear_wheel_shape, BIKE_REAR_WHEEL, BIKE_PART_REAR_WHEEL, 1},
        {s.frame_shape, BIKE_FRAME, BIKE_PART_FRAME, 1},
        {s.fork_upper_shape, BIKE_FORK_UPPER, BIKE_PART_FORK_UPPER, 0},
        {s.fork_lower_shape, BIKE_FORK_LOWER, BIKE_PART_FORK_LOWER, 0},
        {s.swingarm_shape, BIKE_SWINGARM, BIKE_PART_SWINGARM, 1},
        {s.rider_shape, BIKE_RIDER, BIKE_PART_RIDER, 1},
    };
    int u = 0, v = 0;
    for (const OwnPart &p : parts) {
        if (!p.shape)
            continue;
        float pos[3], rot[9];
        dBodyID body = a->bodies[p.body];
        body_pose(body, pos, rot);
        int h = collide_bike_with_part(b, p.shape, body, pos, rot, mode, p.rear ? remote : 0);
        u |= h;
        if (h)
            v |= p.bit;
    }
    if (u)
        after_contact(a, b, u, v);
    return u;
}

int bike_collide_bikes(Bike *a, Bike *b, int remote)
{
    // Two spheres that hold every part of each bike: apart, no part of one can reach a part of the
    // other. The margin covers the rounding of the sums.
    V3 d = body_position(b->bodies[BIKE_FRAME]) - body_position(a->bodies[BIKE_FRAME]);
    float r = bike_bounding_radius(a) + bike_bounding_radius(b);
    r = r * 1.001f + 0.01f;
    if (!(bike_dot(d, d) < r * r) && std::isfinite(bike_dot(d, d)))
        return 0;
    return bike_collide_bikes_unbounded(a, b, remote);
}
