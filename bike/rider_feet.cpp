// Where the rider's feet are: on the pegs, put down on the ground while dabbing, or loose after a
// crash.
#include "bike/body_set.h"
#include "bike/bike_internal.h"
#include "bike/lean_angle.h"
#include "bike/vec3.h"

#include "track/terrain.h"

#include <cmath>

namespace {

V3 world_point(dBodyID body, V3 p)
{
    dVector3 w;
    dBodyGetRelPointPos(body, p.x, p.y, p.z, w);
    return V3{(float)w[0], (float)w[1], (float)w[2]};
}

float ground_at(float x, float z)
{
    return g_terrain && g_terrain->heights ? terrain_height_at(g_terrain, x, z) : 0.0f;
}

// From t = 1 on it returns the target itself, so no rounding error is left at the end of a blend.
V3 towards(V3 from, V3 to, float t)
{
    return t >= 1 ? to : from + (to - from) * t;
}

} // namespace

// Both feet start on the pegs, a dab then draws them to the ground, and a crash draws that result
// on to the stored crash feet, so the order of the two later blocks matters. Either weight pointer
// may be null; the position outputs may not.
void rider_feet_positions(const Bike *bike, float left_out[3], float *left_weight, float right_out[3],
                          float *right_weight)
{
    const BikeInfo &info = bike->info;
    dBodyID frame = bike->bodies[BIKE_FRAME];
    V3 peg_l = v3(info.peg_points[0]), peg_r = v3(info.peg_points[1]);
    if (bike->crash_timer > 0) {
        const float t = bike_clampf((float)bike->crash_timer, 1, 128) / 128;
        const float back = bike_clampf(1.3333334f * t, 0, 1);
        // The offsets saturate at different times: up at timer 64, back at 96, while apart grows
        // only from 64 to 128. At 96, t is 0.75, which gives 1 back (+z in the frame), 1.75 up and
        // 0.25 outwards.
        const float up = 1.75f * bike_clampf(2 * t, 0, 1);
        const float apart = 0.5f * bike_clampf(2 * t - 1, 0, 1);
        peg_l = peg_l + V3{-apart, up, back};
        peg_r = peg_r + V3{apart, up, back};
    }
    const V3 pl = world_point(frame, peg_l), pr = world_point(frame, peg_r);
    V3 left = pl, right = pr;
    float wl = 0, wr = 0;

    if (bike->dab_blend != 0 && bike->crash_timer <= 127) {
        dBodyID rider = bike->bodies[BIKE_RIDER];
        const V3 hl = world_point(rider, v3(info.hip_points[0]));
        const V3 hr = world_point(rider, v3(info.hip_points[1]));
        const V3 h = hr - hl;
        const dReal *r = dBodyGetRotation(frame);
        // ODE stores a rotation as rows of four, so elements 2, 6 and 10 are the frame's z axis,
        // and forward is its negative.
        const V3 forward{(float)-r[2], (float)-r[6], (float)-r[10]};
        const dReal *vel = dBodyGetLinearVel(frame);
        const V3 v{(float)vel[0], (float)vel[1], (float)vel[2]};
        const float lean = bike_lean_angle(frame);
        const float w = 1 - bike->dab_blend;
        const float s = bike_clampf(bike_dot(forward, v) / 15, 0, 1);
        const float k = bike_clampf(std::fabs(lean) * 1.2732395f, 0, 1);
        // With k at 1 (a lean of about 0.785), a standing bike sets the foot 0.625 behind, and a
        // forward speed of 15 or more sets it 2.5 ahead.
        const V3 offset = forward * ((1.25f * s - 0.25f) * k * 2.5f);
        // A lean between -0.1 and 0.1 passes this test and the next, so both feet go down.
        if (lean > -0.1f) {
            // Upright (k = 0) the foot lands half a hip width outside its hip; at k = 1 it is
            // level with the hip.
            const V3 p = hl + h * (0.5f * k - 0.5f) + offset;
            const float u = bike_clampf((lean + 0.5f) * 2.5f, 0, 1);
            wl = 1 - u * w;
            left = pl + (V3{p.x, ground_at(p.x, p.z) + 0.125f, p.z} - pl) * wl;
        }
        if (lean < 0.1f) {
            const V3 p = hr + h * (0.5f - 0.5f * k) + offset;
            const float u = bike_clampf((0.5f - lean) * 2.5f, 0, 1);
            wr = 1 - u * w;
            right = pr + (V3{p.x, ground_at(p.x, p.z) + 0.125f, p.z} - pr) * wr;
        }
    }

    if (bike->crash_timer > 0) {
        // The pull stays at 1/128 up to timer 64, is 0.5 at 96 and complete at 128.
        const float t = bike_clampf(2.0f * (float)bike->crash_timer - 128, 1, 128) / 128;
        left = towards(left, v3(bike->crash_feet[0]), t);
        right = towards(right, v3(bike->crash_feet[2]), t);
        wl = wr = 1;
    }
    v3_store(left_out, left);
    v3_store(right_out, right);
    if (left_weight)
        *left_weight = wl;
    if (right_weight)
        *right_weight = wr;
}
