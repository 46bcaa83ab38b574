// The per-rider, per-tick force model of the bike: after the tick's contact pass and world step it
// turns the Bike's inputs, setup and state into forces, torques, joint motor settings and one-step
// soft contacts on the seven bodies. Main thread only, inside the race tick; every joint made here goes
// into the contact group of g_physics and lasts one world step.
#pragma once
#include "bike/bike.h"

// One tick of bike physics. simulate is 0 for riders whose state comes from the network or a demo:
// their accumulated forces are cleared and nothing else but the stop marker changes.
void bike_step(Bike *bike, int simulate);
// The engine speed in revolutions per minute.
float bike_engine_rpm(const Bike *bike);
// The engine torque (lbf ft) at the current engine speed and throttle, with the wheelie cut of the
// stop-wheelies setting.
float bike_engine_torque(const Bike *bike);
