// The loose feet of a crashed rider: free particles under gravity, kept above the ground, within the
// legs' reach of the hips and below the hips.
#include "bike/crash.h"
#include "bike/step_internal.h"

#include "core/globals.h"

#include <cmath>

void foot_clamp_to_sphere(dBodyID body, const float centre[3], float radius, float position[3], float velocity[3])
{
    V3 o = v3(centre), p = v3(position), v = v3(velocity);
    V3 d = p - o;
    float dd = bike_dot(d, d);
    // A foot inside the sphere is left alone; the negated test also stops a NaN before it is
    // written back.
    if (dd < radius * radius || !(dd > 0))
        return;
    V3 n = d * (1 / std::sqrt(dd));
    v3_store(position, o + n * radius);
    // Only the velocity along n is replaced, by that of the body's own point at the centre, so the
    // foot still swings freely across n.
    V3 u = body_point_velocity(body, o);
    v3_store(velocity, v - n * bike_dot(v, n) + n * bike_dot(u, n));
}

void foot_clamp_to_plane(dBodyID body, const float point[3], const float normal[3], float position[3],
                         float velocity[3])
{
    V3 q = v3(point), n = v3(normal), p = v3(position), v = v3(velocity);
    float s = bike_dot(p - q, n);
    if (!(s < 0))
        return;
    p = p - n * s;
    v3_store(position, p);
    V3 u = body_point_velocity(body, p);
    v3_store(velocity, v - n * bike_dot(v, n) + n * bike_dot(u, n));
}

void loose_feet_step(Bike *bike)
{
    const float h = (float)g_sim_step;
    // Comes before the crash test, so the blend fades on a riding bike too, from 1 to 0 in a
    // quarter of a second.
    bike->dab_blend = bike_maxf(0, bike->dab_blend - 4 * h);
    if (bike->crash_timer <= 0)
        return;
    for (int f = 0; f < 2; f++) {
        float *p = bike->crash_feet[2 * f], *v = bike->crash_feet[2 * f + 1];
        for (int k = 0; k < 3; k++)
            p[k] = p[k] + v[k] * h;
    }
    const BikeInfo &i = bike->info;
    dBodyID rider = bike->bodies[BIKE_RIDER];
    float leg = i.limb_lengths[2] + i.limb_lengths[3];
    V3 down = vector_to_world(rider, V3{0, -1, 0});
    for (int f = 0; f < 2; f++) {
        float *p = bike->crash_feet[2 * f], *v = bike->crash_feet[2 * f + 1];
        V3 hip = body_point(rider, v3(i.hip_points[f]));
        v[1] = v[1] - 32 * h;
        float g = ground_height(p[0], p[2]) + 0.25f;
        if (p[1] < g) {
            p[1] = g;
            v[0] = v[1] = v[2] = 0;
        }
        // Damping is per tick, not per second: a free fall levels off at 480 * h, since (480 + 32)
        // * 0.9375 = 480.
        for (int k = 0; k < 3; k++)
            v[k] = v[k] * 0.9375f;
        float centre[3], plane[3], normal[3];
        v3_store(centre, hip);
        foot_clamp_to_sphere(rider, centre, leg, p, v);
        // The plane lies one foot from the hip along the rider's own down axis, so it turns with a
        // tumbling rider.
        v3_store(plane, hip + down);
        v3_store(normal, down);
        foot_clamp_to_plane(rider, plane, normal, p, v);
    }
}
