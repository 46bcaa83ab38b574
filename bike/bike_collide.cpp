// The ground pass of a bike, the empty pass, and one foreign shape against all parts of a bike.
#include "bike/crash.h"
#include "bike/assists.h"
#include "bike/shape_internal.h"
#include "bike/step_internal.h"
#include "bike/terrain_contact_internal.h"

#include "track/terrain.h"
#include "bike/crash_internal.h"

namespace {

struct PartShape {
    CollisionShape *shape;
    int body;
    int bit;
};

int collide_part_with_ground(Bike *bike, CollisionShape *shape, int body)
{
    if (!shape)
        return 0;
    float p[3], r[9];
    dBodyID b = bike->bodies[body];
    body_pose(b, p, r);
    return collide_shape_terrain(shape, b, p, r, g_terrain);
}

} // namespace

int bike_collide_ground(Bike *bike)
{
    // Without a height field nothing is tested, and neither the stop marker nor the crash state
    // changes.
    if (!g_terrain || !g_terrain->heights)
        return 0;
    float grip = 1;
    if (bike->arcade & 1) {
        float lean = bike_lean_angle(bike->bodies[BIKE_FRAME]);
        // Grip falls linearly with lean up to pi/4 and then stays level: upright gives 1, pi/8
        // gives 0.8125, and pi/4 or more gives 0.625. Only the two wheel contacts use it.
        grip = 1 - 0.375f * bike_minf(1, 4 * bike_absf(lean) / 3.1415927f);
    }
    int tyres = wheel_ground_contact(g_terrain, &bike->front_contact, grip);
    tyres |= wheel_ground_contact(g_terrain, &bike->rear_contact, grip);

    const BikeParts &s = bike->parts;
    // The frame's result is kept apart from parts, because a frame touching the ground must not
    // set the stop marker below.
    int frame = collide_part_with_ground(bike, s.frame_shape, BIKE_FRAME);
    int parts = collide_part_with_ground(bike, s.fork_upper_shape, BIKE_FORK_UPPER);
    parts |= collide_part_with_ground(bike, s.fork_lower_shape, BIKE_FORK_LOWER);
    parts |= collide_part_with_ground(bike, s.swingarm_shape, BIKE_SWINGARM);
    int rider = collide_part_with_ground(bike, s.rider_shape, BIKE_RIDER);
    parts |= rider;

    if (rider && bike->crash_timer <= 0 && bike->collision_timer >= 0) {
        dBodyID rb = bike->bodies[BIKE_RIDER];
        V3 v = body_velocity(rb);
        // 25 is a squared speed, so the rider must move faster than 5 ft/s with body axis 1
        // pointing downwards. A slow or upright touch starts no crash but still counts in parts.
        if (body_axis(rb, 1).y < 0 && bike_dot(v, v) > 25)
            bike_start_crash(bike);
    }
    // Written only from 0, so a marker that already holds another value is kept.
    if (parts && bike->stop_marker == 0)
        bike->stop_marker = 1;
    return tyres | frame | parts;
}

// Takes the same argument as bike_collide_ground but changes no state and reports no contact.
int bike_collide_none(Bike *)
{
    return 0;
}

// The returned bits name the parts of bike that were touched, not the foreign shape. With
// test_front set, the front wheel and both fork parts run in SHAPE_MODE_TEST while the other parts
// keep mode.
int collide_bike_with_part(Bike *bike, CollisionShape *shape, dBodyID body, const float position[3],
                           const float rotation[9], int mode, int test_front)
{
    if (!shape)
        return 0;
    const int front_mode = test_front ? SHAPE_MODE_TEST : mode;
    int mask = 0;
    // The wheels are tested through their contact records, which is why the table below lists only
    // the other five parts.
    if (collide_shape_wheel(shape, body, position, rotation, &bike->front_contact, front_mode))
        mask |= BIKE_PART_FRONT_WHEEL;
    if (collide_shape_wheel(shape, body, position, rotation, &bike->rear_contact, mode))
        mask |= BIKE_PART_REAR_WHEEL;
    const BikeParts &s = bike->parts;
    const PartShape parts[5] = {
        {s.frame_shape, BIKE_FRAME, BIKE_PART_FRAME},
        {s.fork_upper_shape, BIKE_FORK_UPPER, BIKE_PART_FORK_UPPER},
        {s.fork_lower_shape, BIKE_FORK_LOWER, BIKE_PART_FORK_LOWER},
        {s.swingarm_shape, BIKE_SWINGARM, BIKE_PART_SWINGARM},
        {s.rider_shape, BIKE_RIDER, BIKE_PART_RIDER},
    };
    for (const PartShape &part : parts) {
        // A model may lack a part shape; its bit then stays clear.
        if (!part.shape)
            continue;
        float p[3], r[9];
        dBodyID b = bike->bodies[part.body];
        body_pose(b, p, r);
        int m = (part.bit == BIKE_PART_FORK_UPPER || part.bit == BIKE_PART_FORK_LOWER) ? front_mode : mode;
        if (collide_shapes(shape, body, position, rotation, part.shape, b, p, r, m))
            mask |= part.bit;
    }
    return mask;
}

int bike_collide_object(Bike *bike, CollisionShape *shape, dBodyID body, const float position[3],
                        const float rotation[9])
{
    int m = collide_bike_with_part(bike, shape, body, position, rotation, SHAPE_MODE_JOINT, 0);
    // Stricter than the ground pass: the crash timer must be exactly 0, but the rider's
    // orientation does not matter.
    if ((m & BIKE_PART_RIDER) && bike->crash_timer == 0 && bike->collision_timer >= 0) {
        V3 r = body_velocity(bike->bodies[BIKE_RIDER]);
        // Speed is taken relative to the other body, and without a body the object counts as
        // standing still. A rider at 30 ft/s hitting a body moving the same way at 15 gives 225
        // and no crash; against a fixed object it gives 900, above the limit of 400 (20 ft/s).
        if (body)
            r = r - body_velocity(body);
        if (bike_dot(r, r) > 400)
            bike_start_crash(bike);
    }
    return m;
}
