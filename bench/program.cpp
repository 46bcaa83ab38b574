// The whole program in this process, as a player starts it on a 1024 x 768 window: a demo of a
// 20-rider race (recorded first by the headless race harness) named on the command line. Figures:
// - start-up split by step (the program's own step timer) and the first frame of the loop, the race's;
// - the loop's pass (app_frame: the view drawn, the engine sounds, the clock, the ticks) in the chase
//   view of the demo's field, each frame advancing the race by 1/60 s (the clock's frame lock at 60
//   without its sleep), interleaved frame by frame with the empty frame (clear and swap) as the
//   baseline measured alike;
// - "--warp" passes (100 ticks each): the demo's 20 replayed riders, then a race of 20 computer riders
//   started through restart_race; the real-time factor is simulated seconds per second of wall time.
// Needs a display (xvfb-run). The data folder is KV_HOME, else the build's game folder.
#include "app/app_internal.h"
#include "app/program.h"
#include "bench/bench_home.h"
#include "bench/bench_ratio.h"
#include "bike/bike_startup.h"
#include "core/globals.h"
#include "game/demo.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "game/standings.h"
#include "gfx/frame_gl.h"
#include "platform/wexl.h"
#include "tests/support/temp_folder.h"
#include "track/track_startup.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

const int k_riders = 20, k_frames = 240, k_warp_frames = 30;

bool s_started;
double s_first_frame_seconds;

// The demo of a 20-rider, 3-lap race as "@demos/default.kvdemo" in the home folder.
bool record_demo()
{
    if (!track_startup(0) || !bike_startup())
        return false;
    bool ok = race_harness_choose_track("practice");
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, k_riders, LINEUP_ROBOT);
    ok = ok && race_harness_restart(lineup, 0, 1, 0, 3, 5);
    for (int t = 0; ok && !results_final && t < 20000; t++)
        ok = race_harness_run_hopping(1, 96, 0);
    stop_demo_recording();
    race_harness_end();
    bike_shutdown();
    track_shutdown();
    return ok;
}

// The program started on the demo, and its first pass.
bool start_program()
{
    static char a0[] = "kelvarro", a1[] = "@demos/default.kvdemo";
    static char *argv[] = {a0, a1, nullptr};
    if (app_startup(2, argv) != -1)
        return false;
    auto t0 = std::chrono::steady_clock::now();
    app_frame();
    s_first_frame_seconds = bench_elapsed(t0);
    // The clock's sleeps would only wait for the wall clock: the passes run back to back.
    g_app.source.sleep = [](void *, double) {};
    return true;
}

// One pass of the loop, finished: its time is the iteration's.
double timed_pass(benchmark::State &state)
{
    auto t0 = std::chrono::steady_clock::now();
    app_frame();
    gl_frame_finish();
    double t = bench_elapsed(t0);
    state.SetIterationTime(t);
    return t;
}

void clear_swap_frame()
{
    if (wexl_begin_frame(g_window))
        gl_frame_clear();
    wexl_end_frame(g_window);
}

// Passes of the loop, each finished, with the empty frame after each timed alike.
void BM_ProgramFrame(benchmark::State &state)
{
    if (!s_started) {
        state.SkipWithError("the program did not start");
        return;
    }
    g_app.switches.lock_fps = 60;
    g_app.switches.warp = 0;
    g_view_mode = 3;
    double frames = 0, empty = 0;
    for (auto _ : state) {
        frames += timed_pass(state);
        auto t1 = std::chrono::steady_clock::now();
        clear_swap_frame();
        gl_frame_finish();
        empty += bench_elapsed(t1);
    }
    state.counters["fps"] = frames > 0 ? state.iterations() / frames : 0;
    state.counters["clear_swap_ms"] = empty / (double)state.iterations() * 1e3;
    state.counters["to_clear_swap"] = empty > 0 ? frames / empty : 0;
    state.counters["riders"] = g_race.running_order_count;
}
BENCHMARK(BM_ProgramFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_frames);

void warp_frames(benchmark::State &state)
{
    g_app.switches.lock_fps = 0;
    g_app.switches.warp = 1;
    g_view_mode = 3;
    double wall = 0;
    for (auto _ : state)
        wall += timed_pass(state);
    state.counters["realtime_factor"] = wall > 0 ? state.iterations() * 100 * RACE_TICK_SECONDS / wall : 0;
    state.counters["riders"] = g_race.running_order_count;
    g_app.switches.warp = 0;
}

// The demo's riders, replayed.
void BM_WarpDemo(benchmark::State &state)
{
    if (!s_started) {
        state.SkipWithError("the program did not start");
        return;
    }
    warp_frames(state);
}
BENCHMARK(BM_WarpDemo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_warp_frames);

// 20 computer riders on the same track, their physics stepped every tick.
void BM_WarpComputerRiders(benchmark::State &state)
{
    if (!s_started) {
        state.SkipWithError("the program did not start");
        return;
    }
    race_harness_lineup(g_app.lineup, k_riders, LINEUP_ROBOT);
    restart_race(g_app.lineup, 0, 0, 0, 1000, g_settings.robot_skill.index);
    warp_frames(state);
}
BENCHMARK(BM_WarpComputerRiders)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_warp_frames);

} // namespace

int main(int argc, char **argv)
{
    bench_find_data_folder();
    const std::string home = temp_folder("bench-program");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("WEXL_OPTIONS", "[messagebox:no]", 0);
    mkdir((home + "/Kelvarro").c_str(), 0755);
    if (FILE *f = fopen((home + "/Kelvarro/config").c_str(), "w")) {
        fputs("video_mode=Windowed\nxres=1024\nyres=768\n", f);
        fclose(f);
    }
    dInitODE2(0);
    g_run_options = run_options_defaults();
    s_started = record_demo() && start_program();
    RatioReporter reporter;
    bool ran = bench_run(&argc, argv, reporter);
    if (s_started) {
        const StartupTimes &t = g_startup_times;
        const double loop = t.total - t.race;
        printf("start-up to the loop: %.1f ms (data %.1f, settings %.1f, index %.1f, window %.1f, GL %.1f, "
               "fonts %.1f, inputs %.1f)\n",
               loop * 1e3, t.data * 1e3, t.settings * 1e3, t.index * 1e3, t.window * 1e3, t.gl * 1e3, t.fonts * 1e3,
               t.inputs * 1e3);
        printf("start-up to the first race frame: %.1f ms (the race's start %.1f, its first pass %.1f)\n",
               (t.total + s_first_frame_seconds) * 1e3, t.race * 1e3, s_first_frame_seconds * 1e3);
        const char *frame = "BM_ProgramFrame/iterations:240/manual_time";
        printf("program frame, 20 riders, chase view: %.2f ms = %.1f fps, ours / baseline (clear and swap, %.2f ms, "
               "interleaved) = %.2f\n",
               reporter.seconds(frame) * 1e3, reporter.counter(frame, "fps"), reporter.counter(frame, "clear_swap_ms"),
               reporter.counter(frame, "to_clear_swap"));
        printf("warp real-time factor: %.1f with the demo's 20 replayed riders, %.1f with 20 computer riders\n",
               reporter.counter("BM_WarpDemo/iterations:30/manual_time", "realtime_factor"),
               reporter.counter("BM_WarpComputerRiders/iterations:30/manual_time", "realtime_factor"));
        app_shutdown();
    }
    benchmark::Shutdown();
    dCloseODE();
    return ran && s_started ? 0 : 1;
}
