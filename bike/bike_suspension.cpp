// The rider's seat springs, the fork and the shock.
#include "bike/bike_internal.h"
#include "bike/bike_step_internal.h"
#include "bike/step_internal.h"

#include "core/globals.h"

#include <cmath>

namespace {

const float k_air = 82.4616928100586f; // the fork's air spring at full extension, pounds

// One seat contact of stiffness k and damping b (per unit of the rider's mass share) along +axis or
// -axis by the sign of e.
void seat_contact(Bike *bike, V3 p, V3 axis, float e, float K, float B)
{
    const double h = g_sim_step;
    V3 n = e < 0 ? -axis : axis;
    double cfm = 1 / (h * K + B);
    one_step_soft_contact(bike->bodies[BIKE_RIDER], bike->bodies[BIKE_FRAME], p, n, bike_absf(e), h * K * cfm, cfm);
}

// The motor's force limit. A motor whose limit is 0 drops out of the step, and a fork or shock resting
// on its stop without it leaves a stop row with no force that, beside any contact, stalls the world
// step's solver; the least limit keeps the row in at a force no bike can feel.
float motor_limit(float force)
{
    const float least = 1.0f / 1024.0f;
    float f = bike_absf(force);
    return f > least ? f : least;
}

} // namespace

void step_seat_springs(Bike *bike)
{
    const BikeInfo &i = bike->info;
    dBodyID frame = bike->bodies[BIKE_FRAME], rider = bike->bodies[BIKE_RIDER];
    V3 p = body_position(rider);
    V3 home = body_point(frame, v3(i.rider_pos) - v3(i.frame_pos));
    V3 d = home - p, zaxis = body_axis(frame, 2), yaxis = body_axis(frame, 1);
    float dz = bike_dot(d, zaxis), dy = bike_dot(d, yaxis);
    float share = i.rider_mass * 0.21333333333333335f;

    float e = dz - bike_clampf((0.5f + 0.5f * bike->dab) * dy - bike->lean, -0.75f, 0.75f);
    float k, b;
    if (dz >= -0.75f && dz <= 0.75f) {
        k = bike_absf(e) * 100 + bike->rider_zspring * 600;
        b = 0;
    } else {
        k = b = 2500;
    }
    if (k * share > 0)
        seat_contact(bike, p, zaxis, e, k * share, b * share);

    e = dy + 0.125f - 0.5f * bike->dab;
    if (dy >= -0.75f && dy <= 0.5f) {
        k = bike->rider_yspring * 400;
        b = bike->rider_ydamping * 100;
    } else {
        k = b = 2500;
    }
    if (k * share + b * share > 0)
        seat_contact(bike, p, yaxis, e, k * share, b * share);

    dJointID joint = bike->joints[BIKE_RIDER_JOINT];
    dJointSetHinge2Param(joint, dParamSuspensionERP, 0);
    dJointSetHinge2Param(joint, dParamSuspensionCFM, 1 / ((bike->rider_zdamping * 30 + 5) * share));
}

float fork_force(const Bike *bike, float x, float r)
{
    const float T = bike->info.fork_travel, L = bike->fork_oil_level;
    float D = r * (r >= 0 ? bike->fork_rebound : bike->fork_compression);
    float S = (bike->fork_preload - x) * bike->fork_spring_rate - D;
    float P = bike_clampf(-x, 0, T);
    // The air gap never closes (an oil level of 0 at full compression would divide by 0).
    float gap = bike_maxf(T + L - P, 1e-3f);
    float A = powf((T + L) / gap, 1.4f) * k_air - k_air;
    float W = -32 * x / T;
    return W >= 0 ? (A + S) * bike_minf(W, 1) : 0.0f;
}

float shock_torque(const Bike *bike, float angle, float rate)
{
    const BikeInfo &i = bike->info;
    const float T = i.swingarm_travel;
    float q = -angle / T;
    float X = (i.shock_ratio_end - i.shock_ratio) / T * q;
    float t = i.shock_ratio * q + q * X * 0.5f;
    float G = -rate * (rate >= 0 ? bike->shock_rebound : bike->shock_compression);
    float r = i.shock_ratio + X;
    float W = bike_clampf(angle / (T * -0.03125f), 0, 1);
    return (r * ((t + bike->shock_preload) * bike->shock_spring_rate) + r * (r * G)) * W;
}

void step_suspension(Bike *bike)
{
    dJointID slider = bike->joints[BIKE_FORK_SLIDER];
    float F = fork_force(bike, (float)dJointGetSliderPosition(slider), (float)dJointGetSliderPositionRate(slider));
    dJointSetSliderParam(slider, dParamVel, F >= 0 ? 100 : 0);
    dJointSetSliderParam(slider, dParamFMax, motor_limit(F));

    dJointID hinge = bike->joints[BIKE_SWINGARM_HINGE];
    float S = shock_torque(bike, (float)dJointGetHingeAngle(hinge), (float)dJointGetHingeAngleRate(hinge));
    dJointSetHingeParam(hinge, dParamVel, S >= 0 ? 100 : 0);
    dJointSetHingeParam(hinge, dParamFMax, motor_limit(S));
}
