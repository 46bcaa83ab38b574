// Steering and stability assists: the steering controller of normal physics (stability_assist), the
// low-speed assists while the dab is held (low_speed_assists), and the small operations they share
// with the physics step, the crash code, the rider's feet and the computer riders. The roll angle
// itself is bike_lean_angle (bike/lean_angle.h). Main thread only, inside the race tick; the one-step
// motors go into the contact group of g_physics.
#pragma once
#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/lean_angle.h"

// Pulls the body's linear velocity toward target (ft/s) with a horizontal force of up to strength:
// none below 0.25 ft/s of difference, the whole strength from 1.5 ft/s on.
void bike_pull_toward_point(dBodyID body, float strength, const float target[3]);
// torque about the steering axis on the front wheel, and its opposite on the frame.
void apply_steering_torque(Bike *bike, float torque);
// The front wheel's slip angle in the steering's frame (radians): 0 rolling straight ahead or below
// 1 ft/s, negative when it moves toward the rider's right.
float bike_front_slip_angle(const Bike *bike);
// The steering input that turns the bars toward target (radians), within -2/3..2/3.
float bike_steering_command(const Bike *bike, float target);
// The same from the angle error and the hinge's rate.
float steering_command_of(float error, float rate);

// The lean scale of the roll-rate controller for speed squared v2: the lean that full steering asks
// for; exponent 4 for the steering controller, 32 for the upright push of the low-speed assists.
float lean_scale(const Bike *bike, float v2, int exponent);
// The steering lock (radians) for front-wheel ground speed V on a tile of first friction value g.
float steering_lock(const Bike *bike, float V, float g);
// How hard the low-speed upright push may act at speed: 1 once the front slides or the bars turn 30
// degrees toward the lean. lock 0 gives 0 or 1, never a number that is not one.
float dab_force_scale_of(float V, float lock, float lean, float slip, float steer_angle);

// Once per tick in normal physics: the steering torque that damps and levels the roll, limits the
// front slip and passes or turns the steering input; sets dab_force_scale and landing_damping.
void stability_assist(Bike *bike);
// Once per tick: the dab blend, the realign after a fall, the late-finisher mark and the upright push.
void low_speed_assists(Bike *bike);
