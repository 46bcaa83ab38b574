// Starting a crash, its three triggers' shared start, the rope and the tether that bring the rider
// back, and the rider-ejection test.
#include "bike/crash.h"
#include "bike/assists.h"
#include "bike/body_set.h"
#include "bike/bike_internal.h"
#include "bike/step_internal.h"

#include "core/globals.h"

#include <cmath>

// Indexed by how many crashes came before; crash_start_timer clamps both the index and the entry,
// so short or negative values are tolerated.
int g_crash_delays[BIKE_CRASH_DELAYS];

int crash_start_timer(int crash_count)
{
    int k = crash_count < 0 ? 0 : crash_count > BIKE_CRASH_DELAYS - 1 ? BIKE_CRASH_DELAYS - 1 : crash_count;
    int delay = g_crash_delays[k];
    delay = delay < 0 ? 0 : delay > BIKE_CRASH_DELAY_MAX ? BIKE_CRASH_DELAY_MAX : delay;
    // The 512 keeps the tether at full length through the whole delay: tether_rider starts
    // shortening it only below 512.
    return delay + 512;
}

void bike_start_crash(Bike *bike)
{
    // Attaching to two null bodies frees the rider from the frame but keeps the joint for later
    // reuse.
    dJointAttach(bike->joints[BIKE_RIDER_JOINT], nullptr, nullptr);
    float left[3], right[3];
    rider_feet_positions(bike, left, nullptr, right, nullptr);
    dBodyID rider = bike->bodies[BIKE_RIDER];
    v3_store(bike->crash_feet[0], v3(left));
    v3_store(bike->crash_feet[1], body_point_velocity(rider, v3(left)));
    v3_store(bike->crash_feet[2], v3(right));
    v3_store(bike->crash_feet[3], body_point_velocity(rider, v3(right)));
    bike->crash_timer = crash_start_timer(bike->crash_count);
    // Counted after the timer is set, so a first crash uses entry 0; the count stops at the int
    // maximum instead of overflowing.
    if (bike->crash_count < 0x7fffffff)
        bike->crash_count += 1;
}

void rope_constraint(dBodyID a, const float point_a[3], dBodyID b, const float point_b[3], float length)
{
    V3 pa = body_point(a, v3(point_a)), pb = body_point(b, v3(point_b));
    V3 d = pb - pa;
    float dd = bike_dot(d, d);
    if (length * length >= dd)
        return;
    // A spring of 5000 and damper of 500 as ERP and CFM: a step of 0.01 gives hk 50, so 50/550 and
    // 1/550.
    double hk = g_sim_step * 5000;
    // The normal is the line between the points, not made unit: its length is the distance.
    one_step_soft_contact(a, b, pa, d, std::sqrt(dd) - length, hk / (hk + 500), 1 / (hk + 500));
}

void tether_rider(Bike *bike)
{
    const BikeInfo &i = bike->info;
    dBodyID frame = bike->bodies[BIKE_FRAME], rider = bike->bodies[BIKE_RIDER];
    // The rope length falls from 5 at timer 512 to 2.5 at 320 and 0 from 128 down.
    float L = 5 * bike_clampf((float)(bike->crash_timer - 128) / 384, 0, 1);
    V3 seat = v3(i.rider_pos) - v3(i.frame_pos);
    const V3 offsets[3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
    for (const V3 &o : offsets) {
        float on_frame[3], on_rider[3];
        v3_store(on_frame, seat + o);
        v3_store(on_rider, o);
        rope_constraint(frame, on_frame, rider, on_rider, L);
    }
    if (bike->crash_timer > 319)
        return;
    int side = bike_lean_angle(frame) >= 0 ? 1 : 0; // the upper foot: right when leaning left
    const float *peg = i.peg_points[side];
    V3 T = body_point(frame, V3{peg[0], peg[1] + 3, peg[2] + 1});
    float *foot = bike->crash_feet[2 * side], *foot_velocity = bike->crash_feet[2 * side + 1];
    V3 d = T - v3(foot);
    if (bike_dot(d, d) == 0)
        return;
    // Beyond 1/32 from the target the foot moves at speed 4; nearer it slows in proportion, so
    // 0.01 away gives 1.28.
    V3 w = d * 32.0f;
    float ww = bike_dot(w, w);
    if (ww > 1)
        w = w * (1 / std::sqrt(ww));
    v3_store(foot_velocity, w * 4.0f);
}

void detect_rider_ejection(Bike *bike)
{
    if (bike->crash_timer != 0 || bike->collision_timer < 0)
        return;
    dBodyID rider = bike->bodies[BIKE_RIDER], frame = bike->bodies[BIKE_FRAME];
    V3 p = body_position(rider), v = body_velocity(rider);
    V3 r = v - body_point_velocity(frame, p);
    // 961 is 31 squared, the limit on speed relative to the frame at the rider's position.
    if (bike_dot(r, r) > 961) {
        bike_start_crash(bike);
        return;
    }
    V3 s = v3(bike->rider_velocity_samples[(unsigned)g_tick & 3]);
    // Velocity change over four ticks, with gravity's 32 cancelled so free fall reads zero; the
    // limit below is 1376 squared, 43 times gravity.
    V3 a = (v - s) * (float)(0.25 / g_sim_step) + V3{0, 32, 0};
    if (bike_dot(a, a) > 1893376)
        bike_start_crash(bike);
}
