// The operations the assists share with the physics step, the crash code and the computer riders.
#include "bike/assists.h"
#include "bike/bike_internal.h"
#include "bike/step_internal.h"

#include <cmath>

// Supplies forces, angles and scale factors for steering and balance. The functions keep no state
// between calls: they read the bike or plain numbers, and only this one and apply_steering_torque
// act on bodies. Many results are clamped, so extreme speeds or angles level off at a limit.
void bike_pull_toward_point(dBodyID body, float strength, const float target[3])
{
    V3 d = body_velocity(body) - v3(target);
    float dd = bike_dot(d, d);
    // 0.0625 is 0.25 squared. The negated test also turns away NaN, and the division by len below
    // cannot meet zero.
    if (!(dd >= 0.0625f))
        return;
    float len = std::sqrt(dd);
    // Half strength at a difference of 0.875 ft/s. Dividing by len makes d a unit direction.
    float k = strength * bike_clampf((len - 0.25f) * 0.8f, 0, 1) / len;
    dBodyAddForce(body, -k * d.x, 0, -k * d.z);
}

void apply_steering_torque(Bike *bike, float torque)
{
    V3 a = vector_to_world(bike->bodies[BIKE_FRAME], bike_steering_axis(bike));
    add_torque(bike->bodies[BIKE_FRONT_WHEEL], a * torque);
    add_torque(bike->bodies[BIKE_FRAME], a * -torque);
}

float bike_front_slip_angle(const Bike *bike)
{
    V3 a = bike_steering_axis(bike);
    V3 e = V3{0, -a.z, a.y};
    V3 w = vector_from_world(bike->bodies[BIKE_FORK_UPPER], body_velocity(bike->bodies[BIKE_FRONT_WHEEL]));
    float s = bike_dot(w, e), x = w.x;
    if (!(x * x + s * s > 1))
        return 0;
    return (float)-std::atan2(x, -s);
}

namespace {

float shrink(float x, float w)
{
    return x >= w ? x - w : x <= -w ? x + w : 0.0f;
}

} // namespace

float steering_command_of(float error, float rate)
{
    // An error of 0.125 at rate 0 gives 8 * 0.09375 = 0.75, and a command of about 0.375.
    float k = 8 * shrink(bike_clampf(error, -0.25f, 0.25f), 0.03125f) - rate;
    return bike_clampf(0.5f * shrink(k, 1.0f / 2400.0f), -2.0f / 3.0f, 2.0f / 3.0f);
}

float bike_steering_command(const Bike *bike, float target)
{
    dJointID j = bike->joints[BIKE_STEERING];
    return steering_command_of(target - (float)dJointGetHingeAngle(j), (float)dJointGetHingeAngleRate(j));
}

float lean_scale(const Bike *bike, float v2, int exponent)
{
    const float two_pi = 6.2831855f;
    float m2 = bike->max_dab_speed * bike->max_dab_speed;
    if (v2 == 0)
        return 0;
    // Returning here also keeps a zero m2 out of the divisions below.
    if (v2 >= m2)
        return two_pi;
    if (v2 <= 225) {
        float r = 1 - bike_clampf(v2 / m2, 0, 1), p = 1;
        // A higher exponent nears the limit sooner: at v2 / m2 = 0.25, exponent 4 gives 0.68 of it
        // and 32 almost all.
        for (int i = 0; i < exponent; i++)
            p = p * r;
        return bike->roll_limit_angle * (1 - p);
    }
    return bike->roll_limit_angle + (two_pi - bike->roll_limit_angle) * bike_clampf((v2 - 225) / (m2 - 225), 0, 1);
}

float steering_lock(const Bike *bike, float V, float g)
{
    const float quarter = 0.7853982f;
    // M exceeds full_lock_speed by at least 1, so the divisor in b is not zero.
    float M = bike_maxf(bike->full_lock_speed + 1, bike->restricted_lock_speed);
    float b = bike_clampf((1 / bike_maxf(V, 1) - 1 / M) / (1 / bike->full_lock_speed - 1 / M), 0, 1);
    float lock = bike_minf(bike->restricted_lock / bike_maxf(g, 0.125f), quarter);
    return lock + (quarter - lock) * b;
}

float dab_force_scale_of(float V, float lock, float lean, float slip, float steer_angle)
{
    float s = bike_clampf((V - 5) / (15 - 5), 0, 1);
    float lo = 0.25f * s * lock, hi = (0.125f + 0.625f * s) * lock;
    float slide = lean >= 0 ? -slip : slip;
    // With no lock the band has no width: a slide past its low end counts whole.
    float a = hi - lo > 0 ? bike_clampf((slide - lo) / (hi - lo), 0, 1) : slide > lo ? 1.0f : 0.0f;
    // Starts at 15 degrees of steering toward the lean and reaches 1 at 30.
    float n = lean >= 0 ? bike_clampf((steer_angle - 0.2617994f) * 3.8197186f, 0, 1)
                        : bike_clampf((steer_angle + 0.2617994f) * -3.8197186f, 0, 1);
    return bike_maxf(a, n);
}
