// Text quads: laying text out into quads (escape handling, colours, batches of 256) against copying
// the same number of finished quads, and, when a display is there, drawing text through GL against
// drawing the same prebuilt quad batches. The closing lines give each pair's ratio from this run.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "gfx/font.h"
#include "gfx/gfx_startup.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "platform/wexl_window.h"

namespace {

// Measures text layout and text drawing, each against the same quads with the layout work taken
// out. The benchmarks share the page from page(), the made-up metrics in g_font_main and this
// window pointer, which stays null without a display and makes the two GL benchmarks skip
// themselves. main fills the font first, then opens the window and uploads the texture, and only
// then runs the benchmarks. Throughput is counted in quads through printable(), so the two sides
// of each ratio use the same unit.
WexlWindow *g_window_for_gl;

// A page of HUD-like lines with colour escapes: 4,000 printable characters.
const std::string &page()
{
    static std::string text;
    if (text.empty()) {
        const char *line = "\x1b[1;33mLap 3/10\x1b[0m  Pos 2  \x1b[32m+0.734\x1b[0m  Best 1:02.417\n";
        // Whole lines are appended, so no escape is cut in half: at 59 bytes a line the loop stops
        // after 102 lines, at 6018 bytes.
        while (text.size() < 6000)
            text += line;
    }
    return text;
}

// Counts the characters taken to produce a quad, leaving out escapes, spaces and newlines: 29 per
// line of the page, 2958 in total.
int printable(const std::string &t)
{
    int n = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == 27) {
            // The - 1 makes up for the loop's own i++, which would otherwise step over the
            // character after the escape.
            i = (size_t)(text_skip_escape(t.c_str() + i) - t.c_str()) - 1;
            continue;
        }
        n += t[i] != ' ' && t[i] != '\n';
    }
    return n;
}

void set_up_font()
{
    font_clear(&g_font_main);
    for (int c = 33; c < 127; c++) {
        g_font_main.advances[c] = 0.4f + 0.003f * c;
        // Glyph cells form a grid of 16 columns and 8 rows. c / 16 is an integer division: 'A'
        // (65) gets x = 1/16 and y = 4/8.
        const float x = (c % 16) / 16.0f, y = (c / 16) / 8.0f;
        const float g[4] = {x, y, x + 1 / 16.0f, y + 1 / 8.0f};
        memcpy(g_font_main.glyphs[c], g, sizeof g);
    }
    // The loop starts at 33, so the space needs its advance set here; it gets no glyph cell.
    g_font_main.advances[(unsigned char)' '] = 0.3f;
}

void no_sink(int n, const float *v, const float *, const uint32_t *, const float *, void *)
{
    // Reading the last position float keeps the result in use. n must be at least 1, or the index
    // falls before the array.
    benchmark::DoNotOptimize(v[n * 12 - 1]);
}

void BM_TextLayout(benchmark::State &state)
{
    const std::string &t = page();
    for (auto _ : state)
        text_emit_quads(1, 1, 1, 1, t.c_str(), TEXT_CALLER_COLOUR, no_sink, nullptr);
    state.SetItemsProcessed((int64_t)state.iterations() * printable(t));
}

// Finished quads copied into batch arrays: the bytes the layout writes, without the work.
struct Prebuilt {
    std::vector<float> v, tc, col;
    std::vector<uint32_t> idx;
    Prebuilt() : v(TEXT_BATCH_QUADS * 12, 0.5f), tc(TEXT_BATCH_QUADS * 8, 0.25f), col(TEXT_BATCH_QUADS * 16, 1.0f)
    {
        for (int q = 0; q < TEXT_BATCH_QUADS; q++) {
            // Two triangles share the edge between corners 1 and 2. Quad 1 gets 6, 5, 4, 6, 7, 5.
            const uint32_t order[6] = {2, 1, 0, 2, 3, 1};
            for (int k = 0; k < 6; k++)
                idx.push_back((uint32_t)q * 4 + order[k]);
        }
    }
};

void BM_TextLayout_BaselineCopy(benchmark::State &state)
{
    // Static, so the arrays are allocated and filled once, outside the timed loop.
    static Prebuilt src, dst;
    const int quads = printable(page());
    for (auto _ : state) {
        for (int done = 0; done < quads; done += TEXT_BATCH_QUADS) {
            // The last batch may be partial: 2958 quads make 11 batches of 256 and one of 142.
            const int n = quads - done < TEXT_BATCH_QUADS ? quads - done : TEXT_BATCH_QUADS;
            memcpy(dst.v.data(), src.v.data(), (size_t)n * 12 * sizeof(float));
            memcpy(dst.tc.data(), src.tc.data(), (size_t)n * 8 * sizeof(float));
            memcpy(dst.col.data(), src.col.data(), (size_t)n * 16 * sizeof(float));
            memcpy(dst.idx.data(), src.idx.data(), (size_t)n * 6 * sizeof(uint32_t));
            benchmark::DoNotOptimize(dst.v[0]);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * quads);
}

void set_up_gl_view()
{
    glViewport(0, 0, 512, 512);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 512, 0, 512, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The scale applies to a vertex before the translation, so the point (1, 1) lands at pixel (8,
    // 508).
    glTranslatef(0, 500, 0);
    glScalef(8, 8, 1);
}

void BM_TextDraw_Gl(benchmark::State &state)
{
    if (!g_window_for_gl) {
        state.SkipWithError("no display");
        return;
    }
    set_up_gl_view();
    const std::string &t = page();
    for (auto _ : state) {
        text_draw_flags(1, 1, 1, 1, t.c_str(), TEXT_CALLER_COLOUR);
        // GL may queue commands; waiting here brings the drawing itself into the measured time.
        glFinish();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * printable(t));
}

// The page's own quads, laid out once, drawn batch by batch.
struct Captured {
    std::vector<std::vector<float>> v, tc, col;
    std::vector<std::vector<uint32_t>> idx;
    std::vector<int> n;
};

void keep(int n, const float *v, const float *tc, const uint32_t *idx, const float *col, void *user)
{
    // user must point to a Captured. The arrays are copied so that the batches outlast this call,
    // and entry b of each vector belongs to the same batch.
    Captured *c = (Captured *)user;
    c->n.push_back(n);
    c->v.emplace_back(v, v + n * 12);
    c->tc.emplace_back(tc, tc + n * 8);
    c->col.emplace_back(col, col + n * 16);
    c->idx.emplace_back(idx, idx + n * 6);
}

void BM_QuadBatch_Gl_Baseline(benchmark::State &state)
{
    if (!g_window_for_gl) {
        state.SkipWithError("no display");
        return;
    }
    set_up_gl_view();
    Captured page_quads;
    text_emit_quads(1, 1, 1, 1, page().c_str(), TEXT_CALLER_COLOUR, keep, &page_quads);
    // Texture state is set once before the loop, as the batches carry only vertex data.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g_font_main.texture);
    for (auto _ : state) {
        for (size_t b = 0; b < page_quads.n.size(); b++)
            draw_quad_batch(page_quads.n[b], page_quads.v[b].data(), page_quads.tc[b].data(),
                            page_quads.idx[b].data(), page_quads.col[b].data());
        glFinish();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * printable(page()));
}

BENCHMARK(BM_TextLayout);
BENCHMARK(BM_TextLayout_BaselineCopy);
// UseRealTime counts the time spent waiting in glFinish, and adds the "/real_time" that the names
// in main must match.
BENCHMARK(BM_TextDraw_Gl)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuadBatch_Gl_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    set_up_font();
    g_window_for_gl = wexl_open_gl_window("Kelvarro text bench", 512, 512, 24, 8, 16, 0, 0);
    if (g_window_for_gl) {
        gfx_startup();
        std::vector<unsigned char> white((size_t)image_chain_bytes(64, 64, 4), 255);
        g_font_main.texture = texture_upload(white.data(), 64, 64, 4);
        glEnable(GL_BLEND);
    }
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    reporter.rate_ratio("text layout vs copying finished quads", "BM_TextLayout", "BM_TextLayout_BaselineCopy", "items_per_second", 1e6, "M quads/s");
    reporter.rate_ratio("text drawn through GL vs prebuilt quad batches", "BM_TextDraw_Gl/real_time", "BM_QuadBatch_Gl_Baseline/real_time", "items_per_second", 1e6, "M quads/s");
    benchmark::Shutdown();
    if (g_window_for_gl) {
        // Graphics shut down while the window and its context still exist.
        gfx_shutdown();
        wexl_close_gl_window(g_window_for_gl);
    }
    return 0;
}
