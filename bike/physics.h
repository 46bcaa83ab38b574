// The physics world with its gravity and the one contact joint group. Every body and joint of the
// bikes lives in this world; every contact joint and one-step motor goes into the group, which the race
// tick empties after each world step. Main thread only.
#pragma once
#include <ode/ode.h>

struct Physics {
    dWorldID world;          // null before physics_create
    dJointGroupID contacts;
};
extern Physics g_physics;

// Makes the world with gravity (0, -32, 0) ft/s^2 and the contact group (ODE must be initialised).
// Does nothing when they exist already.
void physics_create();
// Destroys the group and the world; nothing when they do not exist.
void physics_destroy();
