// Brakes with antilock, the steering damping and the joint-reaction correction.
#include "bike/bike_step.h"
#include "bike/bike_step_internal.h"
#include "bike/step_internal.h"

#include "core/globals.h"

namespace {

// Compares squared lengths, so 4 means a contact point moving faster than 2 ft/s. A wheel off the
// ground never counts as sliding.
int sliding(const WheelContact &c)
{
    V3 v = v3(c.state.point_velocity);
    return wheel_down(c) && bike_dot(v, v) > 4;
}

void set_brake(dJointID axle, float torque)
{
    // A hinge motor with target speed 0 acts as a brake: ODE spends up to FMax to stop the axle.
    // Torque 0 therefore lets the wheel turn freely.
    dJointSetHingeParam(axle, dParamVel, 0);
    dJointSetHingeParam(axle, dParamFMax, torque);
}

} // namespace

void step_brakes(Bike *bike)
{
    float B = bike->brake_torque * bike->front_brake;
    if ((bike->options & BIKE_OPTION_FRONT_ANTILOCK) && sliding(bike->front_contact))
        B = 0;
    // Needs the front wheel down and the rear one up. With both wheels in the air the front brake
    // still holds.
    if ((bike->options & BIKE_OPTION_WHEELIE_BRAKE_RELEASE) && wheel_down(bike->front_contact) &&
        !wheel_down(bike->rear_contact))
        B = 0;
    set_brake(bike->joints[BIKE_FRONT_AXLE], B);
    B = bike->rear_brake_torque * bike->rear_brake;
    if ((bike->options & BIKE_OPTION_REAR_ANTILOCK) && sliding(bike->rear_contact))
        B = 0;
    set_brake(bike->joints[BIKE_REAR_AXLE], B);
}

void step_steering_damping(Bike *bike)
{
    dBodyID wheel = bike->bodies[BIKE_FRONT_WHEEL];
    V3 w = body_angular_velocity(wheel), a = vector_to_world(wheel, V3{1, 0, 0});
    // Removes the spin about the axle and damps only the rest. With a = (1,0,0), w = (30,2,0) and
    // damping 5, t is (0,-10,0), so rolling is not slowed. The frame takes the opposite torque.
    V3 t = (a * bike_dot(w, a) - w) * bike->steering_damping;
    add_torque(wheel, t);
    add_torque(bike->bodies[BIKE_FRAME], -t);
}

void apply_joint_reactions(Bike *bike)
{
    if (g_tick < 2 || bike->crash_timer > 0)
        return;
    V3 o = body_position(bike->bodies[BIKE_FRAME]);
    V3 F = {0, 0, 0}, T = {0, 0, 0};
    for (int k = 0; k < BIKE_JOINT_COUNT; k++) {
        dJointID j = bike->joints[k];
        dBodyID b1 = dJointGetBody(j, 0), b2 = dJointGetBody(j, 1);
        // A joint lacking a second body ends the whole correction. No force has been added yet, so
        // a partial sum is never applied.
        if (!b1 || !b2)
            return;
        const dJointFeedback &fb = bike->joint_feedback[k];
        V3 f1 = v3d(fb.f1), f2 = v3d(fb.f2), t1 = v3d(fb.t1), t2 = v3d(fb.t2);
        F = F + (f1 + f2);
        // Moments are taken about the frame's position, so each force adds its lever arm crossed
        // with itself. Whatever the joints add to the bike as a whole is then cancelled on the
        // frame.
        T = T + (t1 + t2 + bike_cross(body_position(b1) - o, f1) + bike_cross(body_position(b2) - o, f2));
    }
    add_force(bike->bodies[BIKE_FRAME], -F);
    add_torque(bike->bodies[BIKE_FRAME], -T);
}
