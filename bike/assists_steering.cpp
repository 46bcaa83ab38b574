// The steering controller of normal physics: one torque about the steering axis per tick.
#include "bike/assists.h"
#include "bike/bike_internal.h"
#include "bike/step_internal.h"

#include "core/globals.h"
#include "track/terrain.h"
#include "bike/assists_internal.h"

#include <cmath>

namespace {

// Computes the steering torque for one tick and hands it to apply_steering_torque.
// stability_assist adds a rider term D, taken from the steering input, to a damping and leveling
// term Q, then clamps the sum between bounds that narrow as the front wheel slips. Q comes from
// roll_term while the front wheel is down and turning, and from a plain centring spring otherwise.
// The two cases are linked through landing_damping, which the airborne case sets and roll_term
// decays, so each tick depends on the one before.
const float k_quarter = 0.7853982f; // pi/4

// A dead band: values within w of zero give 0 and others move towards zero by w, so the result has
// no jump at the edge. With w = 0.125, 0.3 gives 0.175.
float shrink(float x, float w)
{
    return x >= w ? x - w : x <= -w ? x + w : 0.0f;
}

// The first friction value of the tile under (x, z), at least 0.125; 1 without a terrain.
float tile_grip(float x, float z)
{
    if (!g_terrain || !g_terrain->tilemap)
        return 1;
    int tile = terrain_tile_at(g_terrain, x, z);
    return bike_maxf(g_terrain->friction_value[tile][0], 0.125f);
}

// The damping and leveling term with the front wheel down and turning (step 7).
float roll_term(Bike *bike, float roll_rate, float lean, float speed)
{
    float Q = roll_rate * bike->roll_damping * bike->landing_damping;
    if (bike->landing_damping > 1) {
        // A zero falloff ends the boost at once and avoids the division. Otherwise it shrinks
        // linearly: factor 3, falloff 400 and a step of 8 remove 2 * 8 / 400 = 0.04 per tick,
        // never going below 1.
        if (bike->land_damping_falloff == 0)
            bike->landing_damping = 1;
        else
            bike->landing_damping = bike_maxf(1, bike->landing_damping - (bike->land_damping_factor - 1) *
                                                                         (float)g_sim_step /
                                                                         bike->land_damping_falloff);
    }
    float P = lean * bike->leveling;
    if (speed < bike->slow_damping_speed) {
        float f = bike->slow_damping_factor +
                  (1 - bike->slow_damping_factor) * bike_clampf(speed / bike->slow_damping_speed, 0, 1);
        Q = Q * f;
        P = P * f;
    }
    bool same_sign = (roll_rate >= 0 && lean >= 0) || (roll_rate < 0 && lean < 0);
    if (same_sign && bike_absf(lean) > bike->roll_limit_angle)
        Q = Q * (1 + (bike_absf(lean) - bike->roll_limit_angle) * bike->roll_limit_factor);
    return Q + P;
}

// The roll-rate controller's steering torque (step 8).
float roll_rate_torque(const Bike *bike, float v2, float lean, float roll_rate)
{
    float k = lean_scale(bike, v2, 4);
    float rho = 2.5f * (-bike->steering * k - lean);
    // A target rate that opposes the lean brings the bike upright, and may be 2.5 times as fast as
    // one that leans it further.
    bool back_up = (rho < 0 && lean >= 0) || (rho >= 0 && lean < 0);
    float limit = back_up ? 9.817477f : 3.926991f;
    rho = bike_clampf(rho, -limit, limit);
    // Full strength is reached at a rate error of 0.375, since (0.375 - 0.125) * 4 = 1.
    return bike->steering_strength * bike_clampf(-4 * shrink(rho - roll_rate, 0.125f), -1, 1);
}

} // namespace

void stability_assist(Bike *bike)
{
    bike->dab_force_scale = 0;
    if (bike->crash_timer > 0)
        return;
    dBodyID frame = bike->bodies[BIKE_FRAME], front = bike->bodies[BIKE_FRONT_WHEEL];
    float upper = bike->max_steering_force, lower = -bike->max_steering_force;
    float D = bike->steering_strength * bike->steering * bike->direct_steering;

    const WheelInfo &fw = bike->info.front_wheel;
    float radius = fw.ring_radius + fw.tube_radius;
    float axle_rate = (float)dJointGetHingeAngleRate(bike->joints[BIKE_FRONT_AXLE]);
    float V = radius * axle_rate;
    float lean = bike_lean_angle(frame);
    float steer = (float)dJointGetHingeAngle(bike->joints[BIKE_STEERING]);
    float slip = bike_front_slip_angle(bike);

    V3 wp = body_position(front);
    float lock = steering_lock(bike, V, tile_grip(wp.x, wp.z));

    float height = wp.y - ground_height(wp.x, wp.z) - radius;
    if (V > 1 && height < 0.5f) {
        float L = lock + (k_quarter - lock) * bike_clampf(2 * height, 0, 1);
        // At slip L the factor is 1; at m it is -0.25, which moves the bound past zero, so the
        // clamp then forces a torque of at least a quarter of the maximum the other way.
        float m = 1.125f * L + 0.015f;
        if (slip > L)
            lower = lower * (1.25f * bike_clampf((slip - m) / (L - m), 0, 1) - 0.25f);
        if (slip < -L)
            upper = upper * (1.25f * bike_clampf((slip + m) / (m - L), 0, 1) - 0.25f);
    }

    V3 v = body_velocity(frame);
    float v2 = bike_dot(v, v);
    float Q;
    if (!wheel_down(bike->front_contact) || bike_absf(axle_rate) <= k_quarter) {
        // Rearmed on each airborne tick, so the first tick back on the ground gets the full boost.
        bike->landing_damping = bike->land_damping_factor;
        Q = -50 * steer;
        if (!(bike->options & BIKE_OPTION_ASSIST_MODE))
            D = 0;
    } else {
        float roll_rate = vector_from_world(frame, body_angular_velocity(frame)).z;
        Q = roll_term(bike, roll_rate, lean, std::sqrt(v2));
        if (bike->direct_steering < 1) {
            float G = roll_rate_torque(bike, v2, lean, roll_rate);
            D = G + (D - G) * bike->direct_steering;
        }
    }

    float t = bike->collision_timer;
    if (t > 0 && t <= 192) {
        float bound = 200 * (192 - t) / 192;
        // The bound falls from 200 towards 0 as t nears 192. Beyond that Q is reversed, by half at
        // t = 224 and fully from 256; D is untouched.
        Q = bike_clampf(Q, -bound, bound);
    } else if (t > 192) {
        Q = -bike_minf(1, (t - 192) / 64) * Q;
    }

    bike->dab_force_scale = dab_force_scale_of(V, lock, lean, slip, steer);
    apply_steering_torque(bike, bike_clampf(1.5f * (Q + D), lower, upper));
}
