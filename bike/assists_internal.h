// Inside the steering and stability assists: the two assists the physics step runs and the small
// operations of their controllers. Only the bike folder and its tests call these.
//
// Main thread only, inside the race tick.
#pragma once
#include "bike/assists.h"

// torque about the steering axis on the front wheel, and its opposite on the frame.
void apply_steering_torque(Bike *bike, float torque);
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
