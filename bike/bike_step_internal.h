// The formulas of the physics step, apart from the bodies, so that they can be checked on their own,
// and the step's pieces shared by its files.
#pragma once
#include "bike/bike.h"

// The torque curves at rpm, blended by throttle: closed + (full - closed) x throttle.
float engine_curve_torque(const BikeInfo *info, float rpm, float throttle);
// x brought into [-pi, pi] by whole turns (remainder, so any finite value takes one step); a value that
// is not finite gives 0.
float wrap_to_pi(float x);

struct ClutchIn {
    float windup;       // clutch_windup
    float engine_speed; // rad/s
    float clutch;       // the lever, 0..1
    float auto_rpms;    // auto_clutch_rpms
    float ratio;        // N: gear x primary x final
    float wheel_angle;  // rear axle hinge angle
    float wheel_rate;   // its rate
    float engine_torque; // E
    float stiffness, damping, inertia;
};
struct ClutchOut {
    float torque;       // T, on the rear wheel about -x and on the frame about +x
    float windup;       // within [-pi, pi]
    float engine_speed;
    float engagement;   // kappa, the effective clutch
};
// One tick of the clutch and the engine (h = g_sim_step).
ClutchOut clutch_step(const ClutchIn &in);

// The fork's force for slider position x and rate r; the shock's torque for swingarm angle and rate.
float fork_force(const Bike *bike, float x, float r);
float shock_torque(const Bike *bike, float angle, float rate);

// The pieces of bike_step, in the order it runs them.
void step_crash_phase(Bike *bike);
void step_back_up_and_dab(Bike *bike);
void step_seat_springs(Bike *bike);
void step_suspension(Bike *bike);
void step_arcade_steering(Bike *bike);
void step_auto_shift(Bike *bike);
void step_engine(Bike *bike);
void step_brakes(Bike *bike);
void step_steering_damping(Bike *bike);

// Takes the sum of the joints' reaction forces and torques (about the frame's centre) off the frame.
void apply_joint_reactions(Bike *bike);
