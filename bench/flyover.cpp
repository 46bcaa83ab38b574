// The ground fly-over: a terrain drawn from a camera riding along its track at 1024 x 768, in each
// render mode (1 software, 2 copy, 3 framebuffer object), with its ground texture updates, against the
// empty frame (clear and swap) of the same window. Also the first ground_update_textures of a freshly
// made ground (every block built) at N = 7 and N = 10, and a few frames saved as PNG pictures into
// $KV_FLYOVER_DIR (else $TMPDIR, else /tmp) to look at.
//
// The terrain is the sample track's ("<data>/sample/terrain.hf") when it exists and loads, else a
// procedural one of level 7 and 10 (2 ft spacing) with a winding dirt track.
#include "bench/bench_ratio.h"
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "platform/window_internal.h"
#include "tests/track/procedural_ground.h"
#include "track/ground_draw.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

const int k_width = 1024, k_height = 768;
WexlWindow *s_window;
std::unique_ptr<Terrain> s_terrain(new Terrain());
ProceduralGround s_ground;
int s_level = -1, s_mode = -1;
bool s_sample;

WexlWindow *bench_window()
{
    if (!s_window) {
        s_window = wexl_open_gl_window("flyover", k_width, k_height, 24, 0, 16, 0, 0);
        if (s_window) {
            SDL_GL_SetSwapInterval(0);
            gl_detect_capabilities();
            ground_draw_install_gl();
        }
    }
    return s_window;
}

std::string sample_folder()
{
    const char *home = getenv("KV_HOME");
    std::string dir = std::string(home ? home : "build/game") + "/sample";
    struct stat st;
    return stat((dir + "/terrain.hf").c_str(), &st) == 0 ? dir : std::string();
}

// The ground of level N (or the sample track) in render mode, made once per pair.
Terrain *ground(int level, int mode)
{
    Terrain *t = s_terrain.get();
    if (level == s_level && mode == s_mode)
        return t;
    procedural_ground_free(t, &s_ground);
    s_level = s_mode = -1;
    std::string sample = sample_folder();
    s_sample = !sample.empty() && level == 10 && terrain_load(t, sample.c_str(), mode);
    if (!s_sample && !procedural_ground_make(t, &s_ground, level, 2.0f, mode))
        return nullptr;
    s_level = level;
    s_mode = mode;
    return t;
}

// The camera at path position s (0..1, ping-pong beyond): along the winding track, 7 ft above the
// ground, looking ahead and a little down.
void camera_at(Terrain *t, double s, float eye[3], float fwd[3])
{
    double w = (double)t->world_size;
    double u = fmod(s, 2.0);
    if (u > 1.0)
        u = 2.0 - u;
    auto point = [&](double v, float out[2]) {
        double z = (0.08 + 0.84 * v) * w;
        double x = (0.5 + 0.3 * sin(z / w * 12.0)) * w;
        out[0] = (float)x;
        out[1] = (float)z;
    };
    float a[2], b[2];
    point(u, a);
    point(u + (fmod(s, 2.0) > 1.0 ? -0.002 : 0.002), b);
    eye[0] = a[0];
    eye[2] = a[1];
    eye[1] = terrain_height_at(t, a[0], a[1]) + 7.0f;
    float dx = b[0] - a[0], dz = b[1] - a[1], len = sqrtf(dx * dx + dz * dz);
    fwd[0] = dx / len * 0.97f;
    fwd[1] = -0.24f;
    fwd[2] = dz / len * 0.97f;
}

void look_at(const float eye[3], const float f[3])
{
    float fl = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    float F[3] = {f[0] / fl, f[1] / fl, f[2] / fl};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float s[3] = {F[1] * up[2] - F[2] * up[1], F[2] * up[0] - F[0] * up[2], F[0] * up[1] - F[1] * up[0]};
    float sl = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float &c : s)
        c /= sl;
    float u[3] = {s[1] * F[2] - s[2] * F[1], s[2] * F[0] - s[0] * F[2], s[0] * F[1] - s[1] * F[0]};
    float m[16] = {s[0], u[0], -F[0], 0, s[1], u[1], -F[1], 0, s[2], u[2], -F[2], 0, 0, 0, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
}

// One frame of the view at path position s: the ground update, then the scene with the terrain.
void draw_frame(Terrain *t, double s)
{
    float eye[3], fwd[3];
    camera_at(t, s, eye, fwd);
    for (int k = 0; k < 3; k++) {
        t->view_position[k] = eye[k];
        t->view_params[k] = fwd[k];
    }
    ground_update_textures(t);
    glViewport(0, 0, k_width, k_height);
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double near_plane = 1.0, half_w = near_plane * tan(55.0 * M_PI / 180.0); // 110 degrees wide
    glFrustum(-half_w, half_w, -half_w * 0.75, half_w * 0.75, near_plane, 8000.0);
    look_at(eye, fwd);
    terrain_draw(t);
}

void BM_Flyover(benchmark::State &state)
{
    if (!bench_window()) {
        state.SkipWithError("no display");
        return;
    }
    Terrain *t = ground((int)state.range(0), (int)state.range(1));
    if (!t) {
        state.SkipWithError("render mode not available");
        return;
    }
    t->ring_centre_x = TERRAIN_RING_NOWHERE;
    for (int i = 0; i < 200; i++) // blocks and rings built, as after the loading screen
        ground_update_textures(t);
    double s = 0.0, triangles = 0.0, frames = 0.0;
    for (auto _ : state) {
        FrameInfo *f = wexl_begin_frame(s_window);
        if (f) {
            draw_frame(t, s);
            wexl_end_frame(s_window);
        }
        pump_window_messages(s_window);
        triangles += t->triangles_drawn;
        frames += 1.0;
        s += 1.5 / (double)t->world_size; // 1.5 ft of track per frame
    }
    glFinish();
    state.counters["triangles"] = triangles / (frames > 0 ? frames : 1);
    state.counters["sample"] = s_sample ? 1 : 0;
}
BENCHMARK(BM_Flyover)
    ->ArgsProduct({{7, 10}, {1, 2, 3}})
    ->ArgNames({"N", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The first update of a freshly made ground: every finest block composited at once.
void BM_FirstUpdate(benchmark::State &state)
{
    if (!bench_window()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s_level = s_mode = -1;
        Terrain *t = ground((int)state.range(0), (int)state.range(1));
        if (!t) {
            state.ResumeTiming();
            state.SkipWithError("render mode not available");
            return;
        }
        t->view_position[0] = t->view_position[2] = t->world_size * 0.5f;
        glFinish();
        state.ResumeTiming();
        ground_update_textures(t);
        glFinish();
    }
    s_level = s_mode = -1;
}
BENCHMARK(BM_FirstUpdate)
    ->ArgsProduct({{7, 10}, {1, 2, 3}})
    ->ArgNames({"N", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The baseline: the empty frame of the same window.
void BM_ClearSwap(benchmark::State &state)
{
    if (!bench_window()) {
        state.SkipWithError("no display");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        FrameInfo *f = wexl_begin_frame(s_window);
        if (f) {
            glClearColor((frames & 1) ? 0.2f : 0.1f, 0.3f, 0.4f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            wexl_end_frame(s_window);
        }
        pump_window_messages(s_window);
        frames++;
    }
    glFinish();
}
BENCHMARK(BM_ClearSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A few frames of each ground as pictures.
void save_pictures()
{
    const char *dir = getenv("KV_FLYOVER_DIR");
    if (!dir)
        dir = getenv("TMPDIR");
    if (!dir)
        dir = "/tmp";
    if (!bench_window())
        return;
    std::unique_ptr<unsigned char[]> px(new unsigned char[(size_t)k_width * k_height * 3]);
    const int modes[] = {1, 3};
    for (int level : {7, 10})
        for (int mode : modes) {
            Terrain *t = ground(level, mode);
            if (!t)
                continue;
            t->ring_centre_x = TERRAIN_RING_NOWHERE;
            for (int i = 0; i < 200; i++)
                ground_update_textures(t);
            const double at[] = {0.12, 0.45, 0.8};
            for (int k = 0; k < 3; k++) {
                for (int warm = 0; warm < 30; warm++) // the rings follow the camera
                    draw_frame(t, at[k] - 0.0001 * (30 - warm));
                glFinish();
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, px.get());
                char path[1024];
                snprintf(path, sizeof path, "%s/flyover_n%d_mode%d_%d.png", dir, level, mode, k);
                if (image_write_png_rgb_flipped(path, px.get(), k_width, k_height))
                    printf("saved %s (%d triangles)\n", path, t->triangles_drawn);
                wexl_end_frame(s_window);
            }
        }
}

} // namespace

int main(int argc, char **argv)
{
    g_run_options = run_options_defaults();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char *names[] = {"", "software", "copy", "framebuffer object"};
    double base = reporter.seconds("BM_ClearSwap/min_time:2.000/real_time");
    for (int level : {7, 10})
        for (int mode = 1; mode <= 3; mode++) {
            char what[96], ours[96];
            snprintf(what, sizeof what, "fly-over N=%d %s frame", level, names[mode]);
            snprintf(ours, sizeof ours, "BM_Flyover/N:%d/mode:%d/min_time:2.000/real_time", level, mode);
            reporter.time_ratio(what, ours, "BM_ClearSwap/min_time:2.000/real_time");
            double ta = reporter.seconds(ours);
            if (ta > 0 && base > 0)
                printf("  terrain share %.2f ms against the 8 ms goal\n", (ta - base) * 1e3);
        }
    save_pictures();
    procedural_ground_free(s_terrain.get(), &s_ground);
    if (s_window)
        wexl_close_gl_window(s_window);
    benchmark::Shutdown();
    return 0;
}
