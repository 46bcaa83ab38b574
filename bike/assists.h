// Steering and stability assists: what the computer riders use of them (the pull toward a point, the
// front slip angle, the steering command); the assists the physics step runs and their controllers'
// pieces are in bike/assists_internal.h. The roll angle
// itself is bike_lean_angle (bike/lean_angle.h). Main thread only, inside the race tick; the one-step
// motors go into the contact group of g_physics.
#pragma once
#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/lean_angle.h"

// Pulls the body's linear velocity toward target (ft/s) with a horizontal force of up to strength:
// none below 0.25 ft/s of difference, the whole strength from 1.5 ft/s on.
void bike_pull_toward_point(dBodyID body, float strength, const float target[3]);
// The front wheel's slip angle in the steering's frame (radians): 0 rolling straight ahead or below
// 1 ft/s, negative when it moves toward the rider's right.
float bike_front_slip_angle(const Bike *bike);
// The steering input that turns the bars toward target (radians), within -2/3..2/3.
float bike_steering_command(const Bike *bike, float target);
