// The race view: a 20-rider race on the long track ("valley") drawn at 1024 x 768 in the chase view and
// the broadcast view from the trackside cameras, 15 s after the start so the field is strung out down
// the start straight, the race ticking between frames outside the timing. Against, in the same run: the
// terrain-only frame (the same chase camera with no riders, statues, billboards or flares: the sky box,
// the terrain and its ground update), the clear-and-swap baseline of the same window, and, for the
// cost of a drawn bike and of a flare's readback, the chase frame without riders and without flares.
// A few frames of every view are saved as PNG pictures into $KV_RACE_VIEW_DIR (else $TMPDIR, else /tmp)
// to look at.
//
// The track is read from KV_HOME, else from the build's game folder beside this program's folder.
#include "bench/bench_home.h"
#include "bench/bench_ratio.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/render_stats.h"
#include "render/rider_pose.h"
#include "render/scene.h"
#include "tests/render/race_rig.h"
#include "tests/render/race_views.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const int k_width = 1024, k_height = 768;
const int k_riders = 20, k_viewed = 12;
const int k_lead_in_ticks = 15 * 128;

WexlWindow *s_window;
RaceRig s_rig;
bool s_ready;

// The window and the race, made once; false (the run skipped) without a display or a track.
bool ready(benchmark::State &state)
{
    if (!s_ready && !s_window) {
        s_window = race_views_open(k_width, k_height, 3);
        if (s_window) {
            SDL_GL_SetSwapInterval(0);
            track_discover();
            if (s_rig.start("valley", k_riders)) {
                for (int t = 0; t < k_lead_in_ticks; t++)
                    s_rig.tick();
                g_view_slot = k_viewed;
                race_views_reset(g_riders[k_viewed]);
                // The rings and blocks built, as after the loading screen.
                for (int f = 0; f < 150; f++) {
                    race_view_draw(VIEW_CHASE);
                    race_view_swap();
                }
                s_ready = true;
            }
        }
    }
    if (!s_ready)
        state.SkipWithError("no display or no track");
    return s_ready;
}

// What the terrain-only and rider-free frames leave out for their draw, put back afterwards.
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

// One timed frame of a view, the race ticked once before it outside the timing.
template <typename Before> void timed_frames(benchmark::State &state, int view, Before before)
{
    double bikes = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s_rig.tick();
        race_view_tick(view, g_riders[k_viewed]);
        state.ResumeTiming();
        before();
        race_view_draw(view);
        race_view_swap();
        bikes += g_render_stats.model_triangles;
        frames += 1;
    }
    glFinish();
    state.counters["model_triangles"] = bikes / (frames > 0 ? frames : 1);
}

void BM_RaceView(benchmark::State &state)
{
    if (!ready(state))
        return;
    timed_frames(state, (int)state.range(0), [] {});
}
BENCHMARK(BM_RaceView)->Arg(VIEW_CHASE)->Arg(VIEW_TRACKSIDE)->ArgName("view")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The chase frame without its riders: the difference to the full chase frame is the riders' cost.
void BM_ChaseWithoutRiders(benchmark::State &state)
{
    if (!ready(state))
        return;
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s_rig.tick();
        state.ResumeTiming();
        Hidden h;
        h.riders_out(k_viewed); // the camera follows it; drawn alone
        race_view_draw(VIEW_CHASE);
        race_view_swap();
        frames += 1;
    }
    glFinish();
}
BENCHMARK(BM_ChaseWithoutRiders)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The chase frame with the lens flares off: the difference is the flare's visibility readback and
// its elements.
void BM_ChaseWithoutFlares(benchmark::State &state)
{
    if (!ready(state))
        return;
    timed_frames(state, VIEW_CHASE, [] { g_settings.lens_flares.index = 0; });
    g_settings.lens_flares.index = 1;
}
BENCHMARK(BM_ChaseWithoutFlares)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The terrain-only frame from the same chase camera: sky box, ground update and terrain.
void BM_TerrainOnly(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        s_rig.tick();
        state.ResumeTiming();
        Hidden h;
        h.scenery_out();
        const Bike *viewed = g_riders[k_viewed];
        h.riders_out(-1);
        FrameInfo *f = wexl_begin_frame(g_window);
        if (f) {
            set_projection((float)f->width, (float)f->height, (float)g_settings.fov.value);
            BodyFrame frame;
            body_frame_of(viewed->bodies[BIKE_FRAME], &frame);
            float P[3], R[9];
            chase_camera_place(&frame, 0, P, R);
            render_scene(P, R, (float)g_settings.fov.value, -1);
        }
        race_view_swap();
    }
    glFinish();
}
BENCHMARK(BM_TerrainOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The baseline: the empty frame of the same window.
void BM_ClearSwap(benchmark::State &state)
{
    if (!ready(state))
        return;
    int frames = 0;
    for (auto _ : state) {
        if (wexl_begin_frame(g_window)) {
            glClearColor((frames & 1) ? 0.2f : 0.1f, 0.3f, 0.4f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        race_view_swap();
        frames++;
    }
    glFinish();
}
BENCHMARK(BM_ClearSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A few frames of every view as pictures, a second of racing apart.
void save_pictures()
{
    const char *dir = getenv("KV_RACE_VIEW_DIR");
    if (!dir)
        dir = getenv("TMPDIR");
    if (!dir)
        dir = "/tmp";
    if (!s_ready)
        return;
    std::unique_ptr<unsigned char[]> px(new unsigned char[(size_t)k_width * k_height * 3]);
    for (int view = 0; view < RACE_VIEWS; view++)
        for (int k = 0; k < 2; k++) {
            for (int t = 0; t < 128; t++) {
                s_rig.tick();
                race_view_tick(view, g_riders[k_viewed]);
            }
            race_view_draw(view);
            if (getenv("KV_RACE_VIEW_DEBUG")) {
                const dReal *p = dBodyGetPosition(g_riders[k_viewed]->bodies[BIKE_FRAME]);
                const TrackCamera *c = g_broadcast.current_camera >= 0 ? (const TrackCamera *)grow_array_at(&g_track_cameras, g_broadcast.current_camera) : &g_broadcast.free_camera;
                printf("rider %.1f %.1f %.1f cam %d at %.1f %.1f %.1f yaw %.3f pitch %.3f fov %.2f\n", p[0], p[1], p[2], g_broadcast.current_camera, c->x, c->y, c->z, c->yaw, c->pitch, c->fov);
            }
            glFinish();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, px.get());
            char path[1024];
            snprintf(path, sizeof path, "%s/race_view_%s_%d.png", dir, race_view_name(view), k);
            if (image_write_png_rgb_flipped(path, px.get(), k_width, k_height))
                printf("saved %s (%d model triangles, %d billboards)\n", path, g_render_stats.model_triangles,
                       g_render_stats.billboards_drawn);
            race_view_swap();
        }
}

} // namespace

int main(int argc, char **argv)
{
    g_run_options = run_options_defaults();
    bench_find_data_folder();
    dInitODE2(0);
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    const char *base = "BM_ClearSwap/min_time:2.000/real_time";
    const char *chase = "BM_RaceView/view:1/min_time:3.000/real_time";
    const char *broadcast = "BM_RaceView/view:3/min_time:3.000/real_time";
    const char *terrain = "BM_TerrainOnly/min_time:3.000/real_time";
    reporter.time_ratio("chase view frame, 20 riders", chase, base);
    reporter.time_ratio("broadcast view frame, 20 riders", broadcast, base);
    reporter.time_ratio("terrain-only frame", terrain, base);
    reporter.time_ratio("terrain-only frame against the chase frame", terrain, chase);
    const double tc = reporter.seconds(chase), tn = reporter.seconds("BM_ChaseWithoutRiders/min_time:3.000/real_time");
    const double tf = reporter.seconds("BM_ChaseWithoutFlares/min_time:3.000/real_time");
    if (tc > 0 && tn > 0)
        printf("per drawn bike: %.3f ms ((chase - chase with one rider) / %d)\n", (tc - tn) * 1e3 / (k_riders - 1),
               k_riders - 1);
    if (tc > 0 && tf > 0)
        printf("per flare (one flare: its two readbacks and elements): %.3f ms\n", (tc - tf) * 1e3);
    save_pictures();
    if (s_ready)
        s_rig.stop();
    if (s_window)
        race_views_close(s_window);
    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
