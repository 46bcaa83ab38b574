// The bike folder's start-up and shut-down.
#include "bike/bike_startup.h"

#include "bike/crash.h"
#include "bike/ode_messages_internal.h"
#include "bike/packed_state.h"
#include "bike/packed_state_internal.h"
#include "bike/physics.h"
#include "core/core.h"
#include "track/track_startup.h"

#include <cstring>

static int s_started;

// The step memory the world reserves when it first needs some: enough for a full field of riders
// apart, so that the world step does not grow it again tick after tick as riders join and contacts
// come and go; a larger need (riders heaped in one island) still grows it, with room to spare.
enum { PHYSICS_STEP_MEMORY_RESERVE = 4 << 20 };

// Makes the world with gravity (0, -32, 0) ft/s^2, its step memory policy and the contact group (ODE
// must be initialised).
static void physics_create()
{
    g_physics.world = dWorldCreate();
    dWorldSetGravity(g_physics.world, 0, -32, 0);
    dWorldStepReserveInfo reserve;
    reserve.struct_size = sizeof reserve;
    reserve.reserve_factor = 1.5f;
    reserve.reserve_minimum = PHYSICS_STEP_MEMORY_RESERVE;
    dWorldSetStepMemoryReservationPolicy(g_physics.world, &reserve);
    g_physics.contacts = dJointGroupCreate(0);
    packed_front_bodies_create();
}

static void physics_destroy()
{
    packed_front_bodies_destroy();
    dJointGroupDestroy(g_physics.contacts);
    dWorldDestroy(g_physics.world);
    g_physics = Physics{};
}

int bike_startup()
{
    if (s_started) {
        print_message("bike_startup: the bike folder is started already");
        return 0;
    }
    if (!track_started()) {
        print_message("bike_startup: track_startup has not run");
        return 0;
    }
    bike_route_ode_messages(1);
    physics_create();
    memset(g_crash_delays, 0, sizeof g_crash_delays);
    s_started = 1;
    return 1;
}

void bike_shutdown()
{
    if (!s_started)
        return;
    physics_destroy();
    bike_route_ode_messages(0);
    s_started = 0;
}

int bike_started()
{
    return s_started;
}
