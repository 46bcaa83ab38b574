// The main of a benchmark program whose code runs on ODE.
#pragma once
#include "bench/bench_ratio.h"
#include "bike/bike_startup.h"
#include "track/track_startup.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

// ODE and the track and bike folders started, the selected benchmarks run through a RatioReporter, then
// report(reporter) prints the figures and frees the bikes the benchmarks kept, and the folders, Google
// Benchmark and ODE shut down. 1, after naming it, for an argument that is not one of Google
// Benchmark's options; else 0.
template <typename Report>
int bench_main_ode(int argc, char **argv, Report report)
{
    dInitODE2(0);
    track_startup(0);
    bike_startup();
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    report(reporter);
    bike_shutdown();
    track_shutdown();
    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
