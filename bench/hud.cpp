// The HUD and the overlay over a 20-rider race on the long track ("valley") at 1024 x 768 in the chase
// view, 10 s after the gate drop, with the heaviest overlay: the final results board of all 20 riders,
// the frame rate, the race time, the six render-statistics lines and five message lines. The driver
// draws a frame in one pass however little is in it, so the HUD is measured as what it adds to a
// finished frame: each iteration ticks the race and draws the same frame three ways, to the finish,
// in an order that turns from iteration to iteration: the chase view alone, with draw_hud and
// draw_overlay_text, and with the baseline, the same texts and pictures put on the screen as plainly
// as they can be (one text_draw per text, one quad per picture, nothing worked out). Also the main
// thread's own time for each, and the HUD's work alone through the GL seam's null calls.
//
// The track is read from KV_HOME, else from the build's game folder beside this program's folder.
#include "bench/bench_home.h"
#include "bench/bench_race_views.h"
#include "bench/bench_ratio.h"
#include "core/core.h"
#include "game/standings.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/render_stats.h"
#include "render/hud.h"
#include "render/hud_draw_internal.h"
#include "render/overlay.h"
#include "render/render_gl_internal.h"
#include "tests/render/race_rig.h"
#include "tests/render/race_views.h"
#include "track/track_load.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int k_width = 1024, k_height = 768;
const int k_riders = 20, k_viewed = 12;
const int k_frames = 240;
const float k_lead_in_seconds = 10;

BenchRaceViews s_views{k_width, k_height, k_riders, k_viewed, k_lead_in_seconds};
WexlWindow *&s_window = s_views.window;
RaceRig &s_rig = s_views.rig;

// The race 10 s after the drop with the overlay at its fullest; false (the run skipped) without a
// display or a track.
bool ready(benchmark::State &state)
{
    if (!s_views.ready(state))
        return false;
    g_riders[g_race.running_order[0].slot]->finished = 1;
    results_final = 1;
    results_order_count = g_race.running_order_count;
    memcpy(results_order, g_race.running_order, sizeof results_order);
    g_draw_fps = g_draw_time = 1;
    g_render_stats.shown = 1;
    for (int i = 0; i < 5; i++)
        print_messagef("Message line %d of the race", i + 1);
    return true;
}

// The texts the HUD and the overlay show at this moment, and the plain drawing of them.
struct PlainTexts {
    std::vector<std::string> texts;
    void gather()
    {
        texts.clear();
        static ResultsBoard board;
        results_board_texts(&board);
        texts.push_back(board.title);
        for (const char *h : {"Pos.", "No.", "Lap", "Gap", "Best Time", "BLap"})
            texts.push_back(h);
        for (int i = 0; i < board.row_count; i++) {
            const ResultsRow &r = board.rows[i];
            for (const char *t : {r.place, r.number, r.lap, r.gap, r.best, r.best_lap})
                texts.push_back(t);
        }
        texts.push_back(board.total);
        PitBoardTexts p;
        hud_pit_board_texts(g_riders[g_view_slot], g_view_slot, &p);
        for (const char *t : {p.number, p.place, p.gap, p.last, p.best})
            texts.push_back(t);
        OverlayLines lines;
        const double max = g_frame_time_max, min = g_frame_time_min;
        overlay_lines(overlay_take_fps(), &lines);
        g_frame_time_max = max;
        g_frame_time_min = min;
        for (int i = 0; i < lines.count; i++)
            texts.push_back(lines.lines[i]);
        for (int i = overlay_message_count(); i >= 1; i--)
            texts.push_back(g_message_ring.slots[overlay_message_slot(i)]);
    }
    void draw() const
    {
        const float W = g_view_extents.half_width, H = g_view_extents.half_height;
        hud_begin_2d();
        const HudCell whole{0, 0, 1, 1};
        const unsigned pictures[4] = {g_hud_tach_texture, g_hud_shifter_texture, g_hud_pitboard_texture,
                                      g_track_map_texture};
        const float sizes[4] = {0.233402512737f, 0.0778f, 0.311358951990f, 0.233402512737f};
        const float places[4][2] = {{W, -H}, {W, -H}, {-W, -H}, {W, H}};
        for (int i = 0; i < 4; i++) {
            g_render_gl.load_identity();
            g_render_gl.translate(places[i][0], places[i][1], -1);
            const float s = sizes[i] * H;
            hud_picture(pictures[i], -s, s, s, -s, whole);
        }
        ui_begin_overlay(50);
        for (const std::string &t : texts) {
            text_draw(0.75f, 0.75f, 0.75f, 1, t.c_str());
            g_render_gl.translate(0, -1, 0);
        }
        ui_end_page();
    }
};

void hud_and_overlay()
{
    draw_hud(g_view_slot);
    draw_overlay_text(g_view_slot);
}

// One frame to the finish: the chase view and then what is drawn over it; its time, and in *cpu the
// main thread's time for the part drawn over it.
template <typename Over> double frame(Over over, double *cpu)
{
    const auto t0 = std::chrono::steady_clock::now();
    race_view_draw(VIEW_CHASE);
    const double c0 = bench_thread_seconds();
    over();
    *cpu += bench_thread_seconds() - c0;
    glFinish();
    const double t = bench_elapsed(t0);
    race_view_swap();
    return t;
}

// Per iteration the race ticks once; then the same frame three times: the chase view alone, with the
// HUD and the overlay, and with the plain drawing of their texts and pictures, in an order that turns
// from iteration to iteration. The iteration's time is the frame with the HUD; the counters give the
// differences to the bare frame.
void BM_HudOverlay(benchmark::State &state)
{
    if (!ready(state))
        return;
    PlainTexts plain;
    double bare = 0, hud = 0, base = 0, cpu_bare = 0, cpu_hud = 0, cpu_base = 0;
    int k = 0;
    for (auto _ : state) {
        s_rig.tick();
        plain.gather();
        double t[3] = {0, 0, 0};
        for (int i = 0; i < 3; i++) {
            g_frame_time_max = 1.0 / 60;
            switch ((i + k) % 3) {
            case 0: t[0] = frame([] {}, &cpu_bare); break;
            case 1: t[1] = frame(hud_and_overlay, &cpu_hud); break;
            default: t[2] = frame([&plain] { plain.draw(); }, &cpu_base); break;
            }
        }
        k++;
        state.SetIterationTime(t[1]);
        bare += t[0];
        hud += t[1];
        base += t[2];
    }
    const double n = k_frames;
    state.counters["texts"] = (double)plain.texts.size();
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["hud_added_ms"] = (hud - bare) / n * 1e3;
    state.counters["plain_added_ms"] = (base - bare) / n * 1e3;
    state.counters["hud_thread_ms"] = (cpu_hud - cpu_bare) / n * 1e3;
    state.counters["plain_thread_ms"] = (cpu_base - cpu_bare) / n * 1e3;
}
BENCHMARK(BM_HudOverlay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(k_frames);

// What the HUD and the overlay work out, with every GL call of the seam doing nothing and the text
// drawing left out (the font's texture taken away for the time).
void BM_HudWorkOnly(benchmark::State &state)
{
    if (!ready(state))
        return;
    const RenderGlOps saved = g_render_gl;
    const unsigned font = g_font_main.texture;
    for (auto _ : state) {
        state.PauseTiming();
        s_rig.tick();
        g_frame_time_max = 1.0 / 60;
        g_render_gl = render_gl_null_ops();
        g_font_main.texture = 0;
        state.ResumeTiming();
        hud_and_overlay();
        state.PauseTiming();
        g_render_gl = saved;
        g_font_main.texture = font;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HudWorkOnly)->Unit(benchmark::kMicrosecond)->Iterations(k_frames);

} // namespace

int main(int argc, char **argv)
{
    bench_race_views_setup();
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    const std::string hud = bench_frames_run("BM_HudOverlay", k_frames);
    const double added = reporter.counter(hud, "hud_added_ms"), plain = reporter.counter(hud, "plain_added_ms");
    const double thread = reporter.counter(hud, "hud_thread_ms"), plain_thread = reporter.counter(hud, "plain_thread_ms");
    if (reporter.seconds(hud) > 0) {
        printf("HUD and overlay, 20 riders, final board: %.3f ms added to the finished frame (goal 1 ms; chase frame "
               "%.2f ms); baseline, the same %.0f texts and 4 pictures drawn plainly: %.3f ms added; ours / baseline "
               "= %.2f\n",
               added, reporter.counter(hud, "bare_ms"), reporter.counter(hud, "texts"), plain,
               plain > 0 ? added / plain : 0.0);
        printf("main thread: %.3f ms for the HUD and overlay against %.3f ms for the plain drawing, ours / baseline "
               "= %.2f\n", thread, plain_thread, plain_thread > 0 ? thread / plain_thread : 0.0);
    } else {
        printf("HUD and overlay: not measured\n");
    }
    const double work = reporter.seconds(bench_frames_run("BM_HudWorkOnly", k_frames, ""));
    if (work > 0)
        printf("HUD and overlay work without a driver: %.1f us a frame\n", work * 1e6);
    s_views.close();
    benchmark::Shutdown();
    dCloseODE();
    return 0;
}
