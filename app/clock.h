// The frame loop's clock: how far one frame moves the simulated time. A frame counts its wall time,
// at most 1/8 s (16 ticks), after sleeping until at least one tick is due; "--lock-fps" makes every
// frame exactly 1/rate; "--warp" makes every frame 100 ticks. While the client's socket is open the
// clock follows the race server's tick: ahead of it, time runs slower; behind it, faster (up to 4 times
// before the gate drop, 1 1/8 times after it). All times are doubles in seconds from program start.
//
// Main thread only.
#pragma once

enum { FRAME_ADVANCE_WARP_TICKS = 100 };
// The most one frame of wall time counts for.
constexpr double FRAME_ADVANCE_MAX = 0.125;

// The wall clock and the sleep the clock uses (wexl_time and wexl_sleep in the program; tests give
// their own).
struct ClockSource {
    double (*now)(void *context);
    void (*sleep)(void *context, double seconds);
    void *context;
};
// The program's: wexl_time in seconds, wexl_sleep of floor(s) seconds and the microseconds of the rest.
ClockSource clock_source_wall();

struct LoopClock {
    double previous_wall; // the wall time of the previous frame
    double target;        // simulated time the ticks must reach
    double done;          // simulated time the ticks have reached
};

// The histogram bucket of a frame time: the smallest b in 0 .. 6 with ft < 2^b / 128, else 7.
int frame_hist_bucket(double frame_time);
// The factor time runs at while the socket is open: with R = (server tick - tick - 1) / 128 as a
// 32-bit float, 0.5 + 0.5 clamp(R + 1, 0, 1) when R < 0, 1 + 3 clamp(R, 0, 1) before the gate drop,
// else 1 + clamp(8R, 0, 1) / 8.
float clock_server_factor(int server_tick_estimate, int tick, int gate_drop_tick);
// One frame of the clock: measures the frame's wall time (counted in g_frame_hist), applies the frame
// lock (lock_fps > 0) or warp when offline, else sleeps until a tick is due and caps the advance; keeps
// g_frame_time_min and g_frame_time_max; applies the server factor while g_net_link.socket_open; adds
// the advance to the target and g_now. Returns the advance.
double clock_advance(LoopClock *clock, const ClockSource &source, float lock_fps, int warp);
