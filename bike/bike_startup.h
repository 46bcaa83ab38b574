// The bike folder's start-up and shut-down, used alike by the program, the tests, the benchmarks and
// the tools (docs/HACKING.md lists every folder's calls in order).
//
// bike_startup, after track_startup (bikes ride on g_terrain and collide with its statues) and with ODE
// initialised (dInitODE2): makes the physics world with gravity (0, -32, 0) ft/s^2 and its one contact
// joint group (g_physics) and the scratch bodies of packed_state_front_wheel, clears the crash delays
// and routes ODE's messages to the log (bike/ode_messages_internal.h). Without track_startup it says so
// in the log and refuses. bike_shutdown destroys the world, its group and the scratch bodies and gives
// ODE its own printing back; every Bike must be freed before it.
//
// Calls that need a missed step say so in the log and refuse: bike_create and the collision pass
// without bike_startup.
//
// Threads: main thread only.
#pragma once

// 1 when started; 0 with a message when track_startup has not run or the folder is started already.
int bike_startup();
// Undoes bike_startup; nothing when the folder is not started.
void bike_shutdown();
// 1 between bike_startup and bike_shutdown.
int bike_started();
