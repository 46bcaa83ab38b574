// The race the drawing benchmarks measure: a field on a sample track drawn in one window of the real
// driver (opened once, swap interval off), started again before every figure and ridden to the stretch
// timed, the views reset on the viewed rider and the ground's rings built by a hundred chase frames and
// its pending builds finished, as after the loading screen. Main thread only.
#pragma once
#include "bench/bench_home.h"
#include "bench/bench_ratio.h"
#include "gfx/gl_funcs_internal.h"
#include "tests/render/race_rig.h"
#include "track/ground_draw_internal.h"
#include "tests/render/race_views.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

// A frame of a view whose ground update finishes every build it has pending for the camera, as the
// loading screen leaves the ground: the updates of a loaded machine, whose builds take many times
// their time budget, would otherwise still be showing unbuilt (black) ground cells.
inline void bench_draw_with_the_ground_built(int view)
{
    const int budget = g_ground_frame_budget_us;
    g_ground_frame_budget_us = 0;
    race_view_draw(view);
    g_ground_frame_budget_us = budget;
}

struct BenchRaceViews {
    int width, height, riders, viewed;
    float lead_in_seconds; // of racing after the gate drop
    WexlWindow *window = nullptr;
    RaceRig rig;

    BenchRaceViews(int w, int h, int n, int slot, float lead_in)
        : width(w), height(h), riders(n), viewed(slot), lead_in_seconds(lead_in)
    {
    }

    // false (the run skipped with a message) without a display or a track.
    bool ready(benchmark::State &state)
    {
        if (!window) {
            window = race_views_open(width, height, 3);
            if (window)
                SDL_GL_SetSwapInterval(0);
        }
        bool started = false;
        if (window) {
            rig.stop();
            started = rig.start("valley", riders);
        }
        if (!started) {
            state.SkipWithError("no display or no track");
            return false;
        }
        rig.run_past_the_drop(lead_in_seconds);
        g_view_slot = viewed;
        race_views_reset(g_riders[viewed]);
        for (int f = 0; f < 100; f++) {
            race_view_draw(VIEW_CHASE);
            race_view_swap();
        }
        bench_draw_with_the_ground_built(VIEW_CHASE);
        race_view_swap();
        glFinish();
        return true;
    }

    void close()
    {
        rig.stop();
        if (window)
            race_views_close(window);
        window = nullptr;
    }
};

// The name of a run of a fixed count of iterations as the reporter knows it:
// "<base>/iterations:<count>", then "/<clock>" unless clock is empty.
inline std::string bench_frames_run(const char *base, int count, const char *clock = "manual_time")
{
    return std::string(base) + "/iterations:" + std::to_string(count) + (clock[0] ? "/" : "") + clock;
}

// What a drawing benchmark's main sets up before its runs: the run options at their defaults, the data
// folder and ODE.
inline void bench_race_views_setup()
{
    g_run_options = run_options_defaults();
    bench_find_data_folder();
    dInitODE2(0);
}

// The processor time of this thread so far, in seconds (the driver rasterises on threads of its own).
inline double bench_thread_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}
