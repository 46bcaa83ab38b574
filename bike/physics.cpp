// The physics world and its contact joint group.
#include "bike/physics.h"

Physics g_physics;

void physics_create()
{
    if (g_physics.world)
        return;
    g_physics.world = dWorldCreate();
    dWorldSetGravity(g_physics.world, 0, -32, 0);
    g_physics.contacts = dJointGroupCreate(0);
}

void physics_destroy()
{
    if (g_physics.contacts)
        dJointGroupDestroy(g_physics.contacts);
    if (g_physics.world)
        dWorldDestroy(g_physics.world);
    g_physics = Physics{};
}
