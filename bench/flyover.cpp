// The ground fly-over: each sample track ("practice", N = 7, and "valley", N = 10) loaded through
// track_load and drawn at 1024 x 768 from a camera riding round its loop through the timing gates at a
// rider's eye height, looking ahead, in each render mode (1 software, 2 copy, 3 framebuffer object),
// with its ground texture update every frame, against the empty frame (clear and swap) of the same
// window. Also the first ground_update_textures after a load (every finest block built at once), and
// a few frames with the sky box saved as PNG pictures into $KV_FLYOVER_DIR (else $TMPDIR, else /tmp)
// to look at.
//
// The tracks are read from KV_HOME, else from the build's game folder beside this program's folder.
// KV_FLYOVER_FLAT set: no normal maps (the ground of modes 2 and 3 as without dynamic lighting).
#include "bench/bench_home.h"
#include "bench/bench_ratio.h"
#include "core/globals.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/shader.h"
#include "platform/window_internal.h"
#include "tests/track/track_gl_window.h"
#include "tests/track/track_loop_path.h"
#include "track/ground_draw.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const int k_width = 1024, k_height = 768;
const char *const k_tracks[] = {"practice", "valley"};
const float k_eye_height = 5.5f;  // feet above the ground
const float k_pitch = 0.12f;      // looking a little down
const double k_feet_per_frame = 1.5; // about 60 mph at 60 frames a second

WexlWindow *s_window;
bool s_shaders;
int s_track = -1, s_mode = -1;
std::vector<double> s_section_feet; // length of each path section of the loaded track

WexlWindow *bench_window()
{
    if (!s_window) {
        int programs = 0;
        s_window = track_gl_window_open("flyover", k_width, k_height, &programs);
        if (s_window) {
            SDL_GL_SetSwapInterval(0);
            s_shaders = programs == 1;
            if (!s_shaders)
                g_run_options.normal_mapping = 0; // the normal-mapped ground needs the terrain program
            g_track_load_hooks.apply_fog = track_loop_apply_fog;
        }
    }
    return s_window;
}

void unload()
{
    if (s_track >= 0)
        track_free();
    s_track = s_mode = -1;
}

// Track index loaded in render mode, once per pair; null when it does not load.
Terrain *track(int index, int mode)
{
    if (index == s_track && mode == s_mode)
        return g_terrain;
    unload();
    g_track_render_mode = mode;
    g_track_path = k_tracks[index];
    if (!track_load() || track_loop_sections() < 2)
        return nullptr;
    if (g_terrain->render_mode != mode) {
        track_free();
        return nullptr;
    }
    s_track = index;
    s_mode = mode;
    s_section_feet.assign(track_loop_sections(), 0.0);
    for (int i = 0; i < track_loop_sections(); i++) {
        double a[2], b[2], h[2];
        track_loop_point(i, a, h);
        for (int k = 1; k <= 32; k++) {
            track_loop_point(i + k / 32.0, b, h);
            s_section_feet[i] += hypot(b[0] - a[0], b[1] - a[1]);
            a[0] = b[0];
            a[1] = b[1];
        }
    }
    return g_terrain;
}

// The path position k_feet_per_frame further on.
double advance(double s)
{
    int n = track_loop_sections();
    int i = (int)floor(s) % n;
    double next = s + k_feet_per_frame / (s_section_feet[i] > 1.0 ? s_section_feet[i] : 1.0);
    return next >= n ? next - n : next;
}

void projection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double near_plane = 0.5, half_w = near_plane * tan(55.0 * M_PI / 180.0); // 110 degrees across
    glFrustum(-half_w, half_w, -half_w * k_height / k_width, half_w * k_height / k_width, near_plane, 8000.0);
}

// The scene's sky box: five textured faces round the eye, drawn before the camera's translation.
void draw_sky(const float forward[3])
{
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    float m[16];
    track_loop_look_matrix(origin, forward, m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    glScalef(2886.0f, 2886.0f, 2886.0f);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    static const float faces[5][4][3] = {
        {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
        {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
        {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
        {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
        {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
    };
    static const float st[4][2] = {{1 / 128.f, 1 / 128.f}, {1 / 128.f, 127 / 128.f}, {127 / 128.f, 127 / 128.f},
                                   {127 / 128.f, 1 / 128.f}};
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int f = 0; f < 5; f++) {
        glBindTexture(GL_TEXTURE_2D, g_track_sky.textures[f]);
        glBegin(GL_QUADS);
        for (int v = 0; v < 4; v++) {
            glTexCoord2fv(st[v]);
            glVertex3fv(faces[f][v]);
        }
        glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
}

// One frame of the view from eye along forward: the ground update, then the terrain as the scene
// draws it (sun light, fog, the depth test passing always).
void draw_view(Terrain *t, const float eye[3], const float forward[3], bool sky)
{
    for (int k = 0; k < 3; k++) {
        t->view_position[k] = eye[k];
        t->view_params[k] = forward[k];
    }
    ground_update_textures(t);
    glViewport(0, 0, k_width, k_height);
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    projection();
    if (sky)
        draw_sky(forward);
    float m[16];
    track_loop_look_matrix(eye, forward, m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    track_loop_scene_lighting();
    terrain_draw(t);
    glDisable(GL_FOG);
    glDepthFunc(GL_LESS);
}

void draw_frame(Terrain *t, double s, bool sky)
{
    float eye[3], forward[3];
    track_loop_camera(t, s, k_eye_height, k_pitch, eye, forward);
    draw_view(t, eye, forward, sky);
}

// One shown frame of the window: draw, then (before the swap) look, then swap.
template <typename Draw, typename Look>
void window_frame(Draw draw, Look look)
{
    if (wexl_begin_frame(s_window)) {
        draw();
        look();
        wexl_end_frame(s_window);
    }
    pump_window_messages(s_window);
}
template <typename Draw>
void window_frame(Draw draw)
{
    window_frame(draw, [] {});
}

// The track of the benchmark's arguments (track, render mode) loaded in the window; null, with the
// run marked skipped, without a display or when the track does not load in that mode.
Terrain *bench_track(benchmark::State &state)
{
    if (!bench_window()) {
        state.SkipWithError("no display");
        return nullptr;
    }
    Terrain *t = track((int)state.range(0), (int)state.range(1));
    if (!t)
        state.SkipWithError("track or render mode not available");
    return t;
}

// Every track in every render mode, in milliseconds of real time.
void track_mode_args(benchmark::internal::Benchmark *b)
{
    b->ArgsProduct({{0, 1}, {1, 2, 3}})->ArgNames({"track", "mode"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The camera at path position s: the eye into the terrain's view position, the view direction into
// its view parameters.
void ride_camera(Terrain *t, double s)
{
    float forward[3];
    track_loop_camera(t, s, k_eye_height, k_pitch, t->view_position, forward);
    for (int k = 0; k < 3; k++)
        t->view_params[k] = forward[k];
}

void BM_Flyover(benchmark::State &state)
{
    Terrain *t = bench_track(state);
    if (!t)
        return;
    double s = 0.0, triangles = 0.0, frames = 0.0;
    t->ring_centre_x = TERRAIN_RING_NOWHERE;
    for (int i = 0; i < 200; i++) // blocks and rings built, as after the loading screen
        window_frame([&] { draw_frame(t, s, false); });
    for (auto _ : state) {
        window_frame([&] { draw_frame(t, s, false); });
        triangles += t->triangles_drawn;
        frames += 1.0;
        s = advance(s);
    }
    glFinish();
    state.counters["triangles"] = triangles / (frames > 0 ? frames : 1);
    state.counters["laps"] = s / track_loop_sections();
}
BENCHMARK(BM_Flyover)->Apply(track_mode_args)->MinTime(2.0);

// The ground texture update alone along the same ride (the ring cell built each frame), finished.
void BM_RideUpdate(benchmark::State &state)
{
    Terrain *t = bench_track(state);
    if (!t)
        return;
    double s = 0.0;
    float forward[3];
    t->ring_centre_x = TERRAIN_RING_NOWHERE;
    for (int i = 0; i < 200; i++) {
        track_loop_camera(t, s, k_eye_height, k_pitch, t->view_position, forward);
        ground_update_textures(t);
    }
    glFinish();
    for (auto _ : state) {
        ride_camera(t, s);
        ground_update_textures(t);
        glFinish();
        s = advance(s);
    }
}
BENCHMARK(BM_RideUpdate)->Apply(track_mode_args)->MinTime(1.0);

// The first update after a load: every finest block built at once, the camera at the first gate.
void BM_FirstUpdate(benchmark::State &state)
{
    if (!bench_window()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        unload();
        Terrain *t = track((int)state.range(0), (int)state.range(1));
        if (!t) {
            state.ResumeTiming();
            state.SkipWithError("track or render mode not available");
            return;
        }
        ride_camera(t, 0.0);
        glFinish();
        state.ResumeTiming();
        ground_update_textures(t);
        glFinish();
    }
    unload();
}
BENCHMARK(BM_FirstUpdate)->Apply(track_mode_args)->Iterations(3);

// The baseline: the empty frame of the same window.
void BM_ClearSwap(benchmark::State &state)
{
    if (!bench_window()) {
        state.SkipWithError("no display");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        window_frame([&] {
            glClearColor((frames & 1) ? 0.2f : 0.1f, 0.3f, 0.4f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        });
        frames++;
    }
    glFinish();
}
BENCHMARK(BM_ClearSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The picture in the back buffer, before its swap.
void save(const char *dir, const char *what, int mode, int k, const Terrain *t)
{
    static std::unique_ptr<unsigned char[]> px(new unsigned char[(size_t)k_width * k_height * 3]);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, px.get());
    char path[1024];
    snprintf(path, sizeof path, "%s/flyover_%s_mode%d_%d.png", dir, what, mode, k);
    if (image_write_png_rgb_flipped(path, px.get(), k_width, k_height))
        printf("saved %s (%d triangles)\n", path, t->triangles_drawn);
}

// A few frames of each track as pictures: along the loop, and the whole track from above.
void save_pictures()
{
    const char *dir = bench_picture_dir("KV_FLYOVER_DIR");
    if (!bench_window())
        return;
    for (int index = 0; index < 2; index++)
        for (int mode : {1, 3}) {
            Terrain *t = track(index, mode);
            if (!t)
                continue;
            t->ring_centre_x = TERRAIN_RING_NOWHERE;
            const int n = track_loop_sections();
            const double at[] = {0.02 * n, 0.2 * n, 0.45 * n, 0.7 * n};
            for (int k = 0; k < 4; k++) {
                double s = at[k] - 40 * k_feet_per_frame / s_section_feet[(int)at[k]];
                if (s < 0)
                    s += n;
                for (int ride = 0; ride < 40; ride++) { // ride up to the place: the rings follow
                    window_frame([&] { draw_frame(t, s, true); });
                    s = advance(s);
                }
                window_frame([&] { draw_frame(t, s, true); }, [&] { save(dir, k_tracks[index], mode, k, t); });
            }
            const float c = t->world_size * 0.5f;
            const float eye[3] = {c, t->max_height + 0.55f * t->world_size, c};
            const float down[3] = {0.0f, -1.0f, 0.0001f};
            for (int i = 0; i < 30; i++)
                window_frame([&] { draw_view(t, eye, down, false); });
            window_frame([&] { draw_view(t, eye, down, false); }, [&] { save(dir, k_tracks[index], mode, 4, t); });
        }
    unload();
}

} // namespace

int main(int argc, char **argv)
{
    g_run_options = run_options_defaults();
    if (getenv("KV_FLYOVER_FLAT"))
        g_run_options.normal_mapping = 0;
    bench_find_data_folder();
    track_startup(0);
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    const char *names[] = {"", "software", "copy", "framebuffer object"};
    const char *base = "BM_ClearSwap/min_time:2.000/real_time";
    for (int index = 0; index < 2; index++)
        for (int mode = 1; mode <= 3; mode++) {
            char what[96], ours[96], first[96];
            snprintf(what, sizeof what, "fly-over %s %s frame", k_tracks[index], names[mode]);
            snprintf(ours, sizeof ours, "BM_Flyover/track:%d/mode:%d/min_time:2.000/real_time", index, mode);
            reporter.time_ratio(what, ours, base);
            double ta = reporter.seconds(ours), tb = reporter.seconds(base);
            if (ta > 0 && tb > 0)
                printf("  terrain share %.2f ms against the 8 ms goal\n", (ta - tb) * 1e3);
            snprintf(first, sizeof first, "BM_RideUpdate/track:%d/mode:%d/min_time:1.000/real_time", index, mode);
            double tu = reporter.seconds(first);
            if (tu > 0)
                printf("  of which the ground texture update alone %.2f ms\n", tu * 1e3);
            snprintf(first, sizeof first, "BM_FirstUpdate/track:%d/mode:%d/iterations:3/real_time", index, mode);
            double tf = reporter.seconds(first);
            if (tf > 0)
                printf("  first ground_update_textures %.1f ms\n", tf * 1e3);
        }
    save_pictures();
    track_gl_window_close(s_window);
    track_shutdown();
    benchmark::Shutdown();
    return 0;
}
