// The computer rider's pieces that its tests and benchmarks take apart: the followed line's points, line
// picking and joining, and the controllers (the start sequence, the launch, the main controller with its
// pursuit arc, avoidance and pedals, the recovery controller). Main thread only.
#pragma once
#include "bike/bike.h"
#include "game/line_math_internal.h"

// The velocity frame of a bike: back is opposite to the frame's velocity ((0, 0, 1) at rest), side
// points to the rider's right, horizontal.
struct VelocityFrame {
    Vec3f side; // A0 = (back.z, 0, -back.x)
    Vec3f back; // A2
};
VelocityFrame velocity_frame(const Bike *bike);

// The race time in seconds and the gate drop's.
float race_seconds();
float drop_seconds();
// A fresh random number in [0, 1) from mt_next.
float autopilot_random();

// Point k of the followed line, k clamped into it (null for an empty line).
const LinePoint *followed_point(const Bike *bike, int k);
// The position at fractional index f along the followed line (indices clamped to its last point).
Vec3f followed_position(const Bike *bike, float f);
// The first index q from k up to min(k + 20, n) - 1 whose point and the next are both in the air; -1.
int next_jump(const Bike *bike, int k);

// Line picking for race segment bike->next_pick_segment (store segment g), and its join onto the
// followed line; 1 when a line was picked.
int autopilot_pick_line(Bike *bike, int g);
// The skill the rider plans with: its personality's skill when close, or when leading by more than
// the lead margin.
int autopilot_planning_skill(const Bike *bike);
// Appends line to the followed line, blended in with a Hermite curve where both ends are on the ground.
void autopilot_join_line(Bike *bike, const RacingLine *line);

// The start sequence up to the end of the launch; 1 while it drives the bike this tick.
int autopilot_start_sequence(Bike *bike);
void autopilot_launch(Bike *bike, float e);
void autopilot_pedals(Bike *bike, float v, float target);
void autopilot_steer_and_speed(Bike *bike);
void autopilot_recover(Bike *bike);

// Step 9 of the main controller for one point: lambda clamped within the grip of the ground tile under
// (x, z), atan of its first friction value (at most 1.1780972) either side of the ground's tilt seen
// from the frame, whose lean is lean.
void grip_clamp(dBodyID frame, float x, float z, float lean, float *lambda);
// Step 11: upright below 7.5 ft/s, the lean target and the front slide's throttle cut blended in up to
// 10 ft/s.
void slow_speed_lean(float v, float *lambda, float *phi);
// Step 12: a jump T seconds ahead (less than 3 s) opens the throttle, holds the speed (at least v, or
// the line's speed + 2), keeps the bike near upright and slows the lean rate.
struct JumpInputs {
    float phi, target, lambda, omega;
};
void jump_approach(float T, float v, float line_speed, JumpInputs *in);

void bike_box_corners(Vec3f out[4], Vec3f centre, const VelocityFrame &frame, float s1, float f1, float s2, float f2);
// The signed radius of the arc to steer along toward target (positive to the right), from the current
// turning radius s.
float pursuit_radius(const Bike *bike, Vec3f target, float s, const VelocityFrame &frame);
// The speed limit behind another rider: own turning radius s, speed a, current limit.
float avoid_rider_speed(Bike *bike, float s, const VelocityFrame &frame, float a, float limit, const Bike *other);
// The nearest other rider ahead whose box meets this rider's, closer than 1000 ft; null when none.
const Bike *rider_in_the_way(const Bike *bike, const VelocityFrame &frame, float v);
