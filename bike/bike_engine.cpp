// The engine, the clutch and the gearbox: torque curves, the clutch's wind-up spring and slip damping
// with the automatic clutch, and the automatic shifting.
#include "bike/bike_step.h"
#include "bike/bike_controls.h"
#include "bike/bike_internal.h"
#include "bike/bike_step_internal.h"
#include "bike/step_internal.h"

#include "core/globals.h"

#include <cmath>

namespace {

const float k_rpm = 9.549296585513721f; // rpm per rad/s
const float k_pi = 3.1415927f;

// Engine turns per turn of the rear wheel. The gear is clamped before it indexes the table.
float gear_ratio(const Bike *bike)
{
    int g = bike->gear < 0 ? 0 : bike->gear > BIKE_GEARS - 1 ? BIKE_GEARS - 1 : bike->gear;
    return bike->info.gear_ratios[g] * bike->info.primary_ratio * bike->final_ratio;
}

} // namespace

float bike_engine_rpm(const Bike *bike)
{
    return bike->engine_speed * k_rpm;
}

float engine_curve_torque(const BikeInfo *info, float rpm, float throttle)
{
    // Points lie 500 rpm apart, so 6250 rpm gives x = 12.5, halfway between points 12 and 13.
    // Speeds outside the table use its end values.
    float x = bike_clampf(rpm * 0.002f, 0, BIKE_TORQUE_POINTS - 1);
    int i = (int)std::floor(x);
    float f = x - (float)i;
    // At the last point the upper neighbour is the point itself, which keeps the read inside the
    // array.
    int i1 = i + 1 > BIKE_TORQUE_POINTS - 1 ? BIKE_TORQUE_POINTS - 1 : i + 1;
    float closed = info->closed_torque[i] + (info->closed_torque[i1] - info->closed_torque[i]) * f;
    float full = info->full_torque[i] + (info->full_torque[i1] - info->full_torque[i]) * f;
    return closed + (full - closed) * throttle;
}

float bike_engine_torque(const Bike *bike)
{
    float E = engine_curve_torque(&bike->info, bike_engine_rpm(bike), bike->throttle);
    // Cuts only driving torque, and only with the front wheel up and the rear down; engine braking
    // passes unchanged.
    if ((bike->options & BIKE_OPTION_WHEELIE_TORQUE_CUT) && !wheel_down(bike->front_contact) &&
        wheel_down(bike->rear_contact) && E > 0) {
        dBodyID frame = bike->bodies[BIKE_FRAME];
        float pitch_rate = vector_from_world(frame, body_angular_velocity(frame)).x;
        // Positive x rotation lifts the nose. Torque returns once the front is dropping faster
        // than 1/32 rad/s.
        if (pitch_rate > -0.03125f)
            E = 0;
    }
    return E;
}

float wrap_to_pi(float x)
{
    // clutch_step stores this result as the next wind-up, so a value that is not finite must not
    // carry over into later steps.
    if (!std::isfinite(x))
        return 0;
    return std::remainder(x, 6.2831855f);
}

ClutchOut clutch_step(const ClutchIn &in)
{
    const float h = (float)g_sim_step;
    ClutchOut out;
    // How far the clutch spring leads the wheel. Both angles lie within -pi..pi, so one correction
    // is enough: 3.1 against -3.1 gives 6.2, which becomes about -0.083.
    float delta = in.windup - in.wheel_angle;
    if (delta > k_pi)
        delta = delta - 6.2831855f;
    else if (delta < -k_pi)
        delta = delta + 6.2831855f;
    float rpm = in.engine_speed * k_rpm;
    // The automatic clutch closes over the 2000 rpm above auto_rpms, and the lever can only reduce
    // it. With auto_rpms 2000 and the engine at 3000, kappa is at most 0.5.
    float kappa = bike_minf(in.clutch, bike_clampf((rpm - in.auto_rpms) / 2000, 0, 1));
    // The limit of 500 covers the slip damping alone; the spring term is added outside it.
    float Q = bike_clampf((in.engine_speed - in.ratio * in.wheel_rate) * in.damping, -500, 500) +
              delta * in.stiffness;
    // Negative torque means the wheel is driving the engine. Only the lever counts then, so engine
    // braking remains at low revs.
    if (Q < 0)
        kappa = in.clutch;
    Q = bike_clampf(Q, -1000000, 1000000);
    // The spring holds at most pi/4 of wind-up, scaled by engagement. Past that the clutch slips
    // and the wind-up is dragged along with the wheel; fully released, it simply follows the
    // wheel.
    float windup = in.windup, limit = kappa * 0.7853982f;
    if (delta > limit)
        windup = in.wheel_angle + limit;
    else if (delta < -limit)
        windup = in.wheel_angle - limit;
    out.engagement = kappa;
    // Engagement counts squared, so a half-closed clutch passes a quarter of Q.
    out.torque = kappa * kappa * Q;
    // The torque is measured at the wheel, so the engine feels it divided by the ratio. The
    // wind-up below then advances with the updated engine speed.
    out.engine_speed = in.engine_speed + h * (in.engine_torque - out.torque / in.ratio) / in.inertia;
    out.windup = wrap_to_pi(windup + h * out.engine_speed / in.ratio);
    return out;
}

void step_engine(Bike *bike)
{
    dJointID axle = bike->joints[BIKE_REAR_AXLE];
    ClutchIn in;
    in.windup = bike->clutch_windup;
    in.engine_speed = bike->engine_speed;
    in.clutch = bike->clutch;
    in.auto_rpms = bike->auto_clutch_rpms;
    in.ratio = gear_ratio(bike);
    in.wheel_angle = (float)dJointGetHingeAngle(axle);
    in.wheel_rate = (float)dJointGetHingeAngleRate(axle);
    in.engine_torque = bike_engine_torque(bike);
    in.stiffness = bike->info.clutch_stiffness;
    in.damping = bike->info.clutch_damping;
    in.inertia = bike->engine_inertia;
    ClutchOut out = clutch_step(in);
    // The bike points along -z, so negative torque about x drives it forwards. The frame takes the
    // equal reaction.
    dBodyAddRelTorque(bike->bodies[BIKE_REAR_WHEEL], -out.torque, 0, 0);
    dBodyAddRelTorque(bike->bodies[BIKE_FRAME], out.torque, 0, 0);
    bike->engine_speed = out.engine_speed;
    bike->clutch_windup = out.windup;
}

void step_auto_shift(Bike *bike)
{
    if (!(bike->options & BIKE_OPTION_AUTO_SHIFT))
        return;
    // The hinge runs from -swingarm_travel to 0, so this asks for a compressed rear suspension.
    // Checking every 32nd tick allows at most one shift per 32 ticks.
    if (!((float)dJointGetHingeAngle(bike->joints[BIKE_SWINGARM_HINGE]) < -0.01f) || (g_tick & 31) != 0)
        return;
    const WheelContact &rear = bike->rear_contact;
    V3 slip = v3(rear.state.point_velocity);
    // A tyre slipping faster than 2 ft/s would give a wheel speed that does not match the road.
    if (wheel_down(rear) && bike_dot(slip, slip) > 4)
        return;
    // Revs come from the wheel, not from engine_speed, so a slipping clutch cannot trigger a
    // shift.
    float n = gear_ratio(bike) * (float)dJointGetHingeAngleRate(bike->joints[BIKE_REAR_AXLE]) * k_rpm;
    if (n < bike->info.shift_down_rpm)
        bike_set_gear(bike, bike->gear - 1);
    else if (n > bike->info.shift_up_rpm)
        bike_set_gear(bike, bike->gear + 1);
}
