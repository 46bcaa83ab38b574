// The physics world with its gravity and the one contact joint group, made by bike_startup and destroyed
// by bike_shutdown (bike/bike_startup.h). Every body and joint of the bikes lives in this world; every
// contact joint and one-step motor goes into the group, which the race tick empties after each world
// step. Main thread only.
#pragma once
#include <ode/ode.h>

struct Physics {
    dWorldID world;          // null before bike_startup
    dJointGroupID contacts;
};
extern Physics g_physics;
