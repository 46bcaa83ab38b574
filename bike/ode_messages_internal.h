// ODE's error, internal-check and warning messages routed to the log (bike_startup turns it on,
// bike_shutdown off). An error or a failed internal check still ends the process, as ODE does, but
// only after its line "ODE error <n>: <text>" or "ODE internal error <n>: <text>" reached the log's
// disk and standard error; a warning is logged as "ODE message <n>: <text>" and the step goes on.
//
// Threads: the thread that steps the world (the main thread).
#pragma once

// 1 routes the messages to the log, 0 gives them back to ODE's own printing.
void bike_route_ode_messages(int on);
