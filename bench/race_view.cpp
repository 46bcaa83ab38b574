// The race view: a 20-rider race on the long track ("valley") drawn at 1024 x 768 in the chase view and
// the broadcast view from the trackside cameras, from 15 s after the gate drop (the field strung out
// down the start straight and into the first turns), the race ticking (race_step) between frames
// outside the timing. Every figure replays the same stretch of the same race (restarted with the same
// seed before each, the same number of frames), so they differ only in what is drawn, and each frame is
// finished before the next and followed by an empty frame (clear and swap, the baseline) timed alike,
// so that the ratio to the baseline holds however loaded the machine is at that moment. Beside the
// views: the terrain-only frame (the same chase camera with no riders, statues, billboards or flares:
// the sky box, the ground update and the terrain); for the cost of a drawn bike and of the flare the
// chase frame drawn twice on every tick, whole and with only the followed rider or without flares; and
// the flare's visibility pass alone.
// A few frames of every view (each with its ground's builds finished, as on an unloaded machine), the
// title screen and a loading screen are saved as PNG pictures into $KV_RACE_VIEW_DIR (else $TMPDIR,
// else /tmp) to look at.
//
// The track is read from KV_HOME, else from the build's game folder beside this program's folder.
#include "bench/bench_home.h"
#include "bench/bench_race_views.h"
#include "bench/bench_ratio.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/render_stats.h"
#include "render/lens_flares.h"
#include "render/loading_screen.h"
#include "render/rider_pose.h"
#include "render/scene.h"
#include "track/ground_draw_internal.h"
#include "tests/render/race_rig.h"
#include "tests/render/race_views.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

const int k_width = 1024, k_height = 768;
const int k_riders = 20, k_viewed = 12;
const float k_lead_in_seconds = 15; // of racing after the gate drop
const int k_frames = 240;           // timed frames of every figure, one race tick apart

BenchRaceViews s_views{k_width, k_height, k_riders, k_viewed, k_lead_in_seconds};
WexlWindow *&s_window = s_views.window;
RaceRig &s_rig = s_views.rig;

// The window once, and the race started again and ridden to the first timed frame.
bool ready(benchmark::State &state)
{
    return s_views.ready(state);
}

// Riders, statues, billboards and flares left out of a draw and put back afterwards.
struct Hidden {
    Bike *riders[BIKE_RIDER_SLOTS] = {};
    bool riders_hidden = false;
    int statues = -1, billboards = 0, flares = 0;
    // Every rider out but keep (-1: none kept).
    void riders_out(int keep)
    {
        for (int s = 0; s < BIKE_RIDER_SLOTS; s++) {
            riders[s] = g_riders[s];
            if (s != keep)
                g_riders[s] = nullptr;
        }
        riders_hidden = true;
    }
    void scenery_out()
    {
        statues = g_statues.count;
        billboards = g_billboards.count;
        flares = g_lens_flares.count;
        g_statues.count = g_billboards.count = g_lens_flares.count = 0;
    }
    ~Hidden()
    {
        if (riders_hidden)
            for (int s = 0; s < BIKE_RIDER_SLOTS; s++)
                g_riders[s] = riders[s];
        if (statues >= 0) {
            g_statues.count = statues;
            g_billboards.count = billboards;
            g_lens_flares.count = flares;
        }
    }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The empty frame: clear and swap.
void clear_swap_frame()
{
    static int frames = 0;
    if (wexl_begin_frame(g_window)) {
        glClearColor((frames & 1) ? 0.2f : 0.1f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    frames++;
    race_view_swap();
}

// The timed frames of a view: per iteration the race ticked once (not timed), then the frame drawn,
// swapped and finished (its time), then the empty frame likewise, so that the baseline shares the
// machine's load of the moment. Counters: the empty frame in ms and the frame's ratio to it.
template <typename Draw> void timed_frames(benchmark::State &state, int view, Draw draw)
{
    if (!ready(state))
        return;
    double triangles = 0, billboards = 0, frames = 0, empty = 0;
    for (auto _ : state) {
        s_rig.tick();
        race_view_tick(view, g_riders[k_viewed]);
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        race_view_swap();
        glFinish();
        const double t = bench_elapsed(t0);
        state.SetIterationTime(t);
        frames += t;
        triangles += g_render_stats.model_triangles;
        billboards += g_render_stats.billboards_drawn;
        const auto t1 = std::chrono::steady_clock::now();
        clear_swap_frame();
        glFinish();
        empty += bench_elapsed(t1);
    }
    state.counters["model_triangles"] = triangles / k_frames;
    state.counters["billboards"] = billboards / k_frames;
    state.counters["clear_swap_ms"] = empty / k_frames * 1e3;
    state.counters["to_clear_swap"] = empty > 0 ? frames / empty : 0;
}

void BM_RaceView(benchmark::State &state)
{
    const int view = (int)state.range(0);
    timed_frames(state, view, [view] { race_view_draw(view); });
}
BENCHMARK(BM_RaceView)->Arg(VIEW_CHASE)->Arg(VIEW_TRACKSIDE)->ArgName("view")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_frames);

// The chase frame with and without part of its content, both drawn on every race tick one after the
// other (their order swapped from tick to tick) and each timed to its finish, so that their difference
// is what that part costs, whatever the machine's load of the moment. The iteration's time is the
// lesser frame's; counters: both frames in ms, of the frame and of the main thread's processor, and
// the median of the ticks' differences (what a frame that the machine's load disturbs cannot move).
template <typename Lesser> void paired_frames(benchmark::State &state, Lesser lesser)
{
    if (!ready(state))
        return;
    double full = 0, part = 0, full_cpu = 0, part_cpu = 0;
    std::vector<double> differences, cpu_differences;
    int n = 0;
    for (auto _ : state) {
        s_rig.tick();
        race_view_tick(VIEW_CHASE, g_riders[k_viewed]);
        double t_full = 0, t_part = 0, c_full = 0, c_part = 0;
        for (int k = 0; k < 2; k++) {
            const bool whole = (k == 0) == ((n & 1) == 0);
            const double c0 = bench_thread_seconds();
            const auto t0 = std::chrono::steady_clock::now();
            if (whole)
                race_view_draw(VIEW_CHASE);
            else
                lesser();
            race_view_swap();
            glFinish();
            const double t = bench_elapsed(t0), c = bench_thread_seconds() - c0;
            (whole ? t_full : t_part) = t;
            (whole ? c_full : c_part) = c;
        }
        full_cpu += c_full;
        part_cpu += c_part;
        differences.push_back(t_full - t_part);
        cpu_differences.push_back(c_full - c_part);
        state.SetIterationTime(t_part);
        full += t_full;
        part += t_part;
        n++;
    }
    state.counters["full_ms"] = full / k_frames * 1e3;
    state.counters["lesser_ms"] = part / k_frames * 1e3;
    state.counters["full_cpu_ms"] = full_cpu / k_frames * 1e3;
    state.counters["lesser_cpu_ms"] = part_cpu / k_frames * 1e3;
    state.counters["median_difference_ms"] = median(differences) * 1e3;
    state.counters["median_cpu_difference_ms"] = median(cpu_differences) * 1e3;
}

// Against the chase frame with only the followed rider drawn: the other 19 bikes.
void BM_ChaseOneRider(benchmark::State &state)
{
    paired_frames(state, [] {
        Hidden h;
        h.riders_out(k_viewed);
        race_view_draw(VIEW_CHASE);
    });
}
BENCHMARK(BM_ChaseOneRider)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_frames);

// Against the chase frame with the lens flares off: the flare's readbacks and elements.
void BM_ChaseWithoutFlares(benchmark::State &state)
{
    paired_frames(state, [] {
        g_settings.lens_flares.index = 0;
        race_view_draw(VIEW_CHASE);
        g_settings.lens_flares.index = 1;
    });
}
BENCHMARK(BM_ChaseWithoutFlares)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_frames);

// The flares' visibility pass alone, at the end of a chase frame drawn outside the timing: with the
// frame already finished (the two readbacks themselves), and straight after the scene was sent (the
// readback then waits for the driver to draw it, which the frame would otherwise overlap).
void BM_FlareReadback(benchmark::State &state)
{
    const bool finished = state.range(0) != 0;
    if (!ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        s_rig.tick();
        g_settings.lens_flares.index = 0;
        race_view_draw(VIEW_CHASE);
        g_settings.lens_flares.index = 1;
        if (finished)
            glFinish();
        const float *p = g_listener.position, *R = g_listener.orientation;
        state.ResumeTiming();
        for (int i = 0; i < g_lens_flares.count; i++)
            lens_flare_visibility((LensFlare *)grow_array_at(&g_lens_flares, i), p, R);
        state.PauseTiming();
        race_view_swap();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FlareReadback)->Arg(1)->Arg(0)->ArgName("finished")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(k_frames);

// The terrain-only frame from the same chase camera: sky box, ground update and terrain.
void BM_TerrainOnly(benchmark::State &state)
{
    timed_frames(state, VIEW_CHASE, [] {
        Hidden h;
        h.scenery_out();
        const Bike *viewed = g_riders[k_viewed];
        h.riders_out(-1);
        FrameInfo *f = wexl_begin_frame(g_window);
        if (!f)
            return;
        set_projection((float)f->width, (float)f->height, (float)g_settings.fov.value);
        BodyFrame frame;
        body_frame_of(viewed->bodies[BIKE_FRAME], &frame);
        float P[3], R[9];
        chase_camera_place(&frame, 0, P, R);
        render_scene(P, R, (float)g_settings.fov.value, -1);
    });
}
BENCHMARK(BM_TerrainOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_frames);

// The baseline alone: the empty frame of the same window.
void BM_ClearSwap(benchmark::State &state)
{
    timed_frames(state, VIEW_CHASE, clear_swap_frame);
}
BENCHMARK(BM_ClearSwap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_frames);

// Two frames of every view as pictures, a second of racing apart.
void save_pictures()
{
    const char *dir = bench_picture_dir("KV_RACE_VIEW_DIR");
    if (!s_window)
        return;
    s_rig.stop();
    if (!s_rig.start("valley", k_riders))
        return;
    s_rig.run_past_the_drop(k_lead_in_seconds);
    g_view_slot = k_viewed;
    race_views_reset(g_riders[k_viewed]);
    std::unique_ptr<unsigned char[]> px(new unsigned char[(size_t)k_width * k_height * 3]);
    auto save = [&](const char *what, int k) {
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, px.get());
        char path[1024];
        snprintf(path, sizeof path, "%s/race_view_%s_%d.png", dir, what, k);
        if (image_write_png_rgb_flipped(path, px.get(), k_width, k_height))
            printf("saved %s (%d model triangles, %d billboards)\n", path, g_render_stats.model_triangles,
                   g_render_stats.billboards_drawn);
        race_view_swap();
    };
    for (int view = 0; view < RACE_VIEWS; view++)
        for (int k = 0; k < 2; k++) {
            for (int t = 0; t < 128; t++) {
                s_rig.tick();
                race_view_tick(view, g_riders[k_viewed]);
            }
            bench_draw_with_the_ground_built(view);
            save(race_view_name(view), k);
        }
    // The title screen and a loading screen, as the frame loop and the loading hook draw them.
    const char *const messages[2] = {"", "Loading track valley"};
    for (int k = 0; k < 2; k++) {
        FrameInfo *f = wexl_begin_frame(g_window);
        if (!f)
            return;
        set_projection((float)f->width, (float)f->height, k ? 110.0f : (float)g_settings.fov.value);
        draw_loading_screen(messages[k]);
        save(k ? "loading" : "title", 0);
    }
}

// A view figure: its frame against the empty frame drawn beside each of its frames.
void report_view(const RatioReporter &r, const char *what, const std::string &run)
{
    const double t = r.seconds(run), base = r.counter(run, "clear_swap_ms"), ratio = r.counter(run, "to_clear_swap");
    if (t <= 0 || base <= 0) {
        printf("%s: not measured\n", what);
        return;
    }
    printf("%s: %.2f ms, ours / baseline (clear and swap, %.2f ms, interleaved) = %.2f\n", what, t * 1e3, base, ratio);
}

} // namespace

int main(int argc, char **argv)
{
    bench_race_views_setup();
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    const std::string chase = bench_frames_run("BM_RaceView/view:1", k_frames),
                      broadcast = bench_frames_run("BM_RaceView/view:3", k_frames),
                      terrain = bench_frames_run("BM_TerrainOnly", k_frames);
    report_view(reporter, "chase view frame, 20 riders", chase);
    report_view(reporter, "broadcast view frame, 20 riders", broadcast);
    report_view(reporter, "terrain-only frame", terrain);
    report_view(reporter, "clear and swap alone", bench_frames_run("BM_ClearSwap", k_frames));
    reporter.time_ratio("terrain-only frame against the chase frame", terrain.c_str(), chase.c_str());
    const std::string one = bench_frames_run("BM_ChaseOneRider", k_frames),
                      unflared = bench_frames_run("BM_ChaseWithoutFlares", k_frames);
    auto difference = [&](const std::string &run, const char *full, const char *lesser) {
        return reporter.counter(run, full) - reporter.counter(run, lesser);
    };
    const char *const how = "the mean difference of the frames on the same ticks, median in brackets";
    if (reporter.counter(one, "full_ms") > 0)
        printf("per drawn bike (chase - chase with the followed rider alone) / %d, %s: %.3f (%.3f) ms of the frame, "
               "%.3f (%.3f) ms of the main thread\n", k_riders - 1, how,
               difference(one, "full_ms", "lesser_ms") / (k_riders - 1),
               reporter.counter(one, "median_difference_ms") / (k_riders - 1),
               difference(one, "full_cpu_ms", "lesser_cpu_ms") / (k_riders - 1),
               reporter.counter(one, "median_cpu_difference_ms") / (k_riders - 1));
    if (reporter.counter(unflared, "full_ms") > 0)
        printf("per flare (the track's one flare, readbacks and elements: chase - chase without flares), %s: %.3f "
               "(%.3f) ms of the frame, %.3f (%.3f) ms of the main thread\n", how,
               difference(unflared, "full_ms", "lesser_ms"), reporter.counter(unflared, "median_difference_ms"),
               difference(unflared, "full_cpu_ms", "lesser_cpu_ms"),
               reporter.counter(unflared, "median_cpu_difference_ms"));
    const double rf = reporter.seconds(bench_frames_run("BM_FlareReadback/finished:1", k_frames, "real_time"));
    const double rw = reporter.seconds(bench_frames_run("BM_FlareReadback/finished:0", k_frames, "real_time"));
    if (rf > 0 && rw > 0)
        printf("flare visibility pass: %.3f ms on a finished frame, %.3f ms straight after the scene\n", rf * 1e3,
               rw * 1e3);
    save_pictures();
    s_views.close();
    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
