// The empty frame: clear and swap at 640 x 480, the baseline for later drawing figures.
//
// Beside it: the same clear and swap made straight on SDL without the frame bracket.
#include "platform/window_internal.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>

// Two benchmarks time a clear and swap on one shared window, one through the frame bracket and one
// straight on SDL. Whichever runs first opens the window and looks up the GL calls through
// bench_window; the other reuses them. main closes the window once the runs are over.
static WexlWindow *s_window;
static void (*s_clear_color)(GLfloat, GLfloat, GLfloat, GLfloat);
static void (*s_clear)(GLbitfield);
static void (*s_finish)();

static WexlWindow *bench_window(benchmark::State &state)
{
    // A failed open leaves s_window null, so the next call tries again.
    if (!s_window) {
        s_window = wexl_open_gl_window("bench", 640, 480, 24, 0, 16, 0, 0);
        if (s_window) {
            // Interval 0 keeps swaps from waiting for the display's refresh, which would otherwise
            // cap both rates.
            SDL_GL_SetSwapInterval(0);
            s_clear_color = (void (*)(GLfloat, GLfloat, GLfloat, GLfloat))wexl_gl_proc_address("glClearColor");
            s_clear = (void (*)(GLbitfield))wexl_gl_proc_address("glClear");
            s_finish = (void (*)())wexl_gl_proc_address("glFinish");
        }
    }
    if (!s_window || !s_clear)
        state.SkipWithError("no display");
    return s_window;
}

static void BM_ClearSwapFrame(benchmark::State &state)
{
    WexlWindow *w = bench_window(state);
    if (!w)
        return;
    int frames = 0;
    for (auto _ : state) {
        FrameInfo *f = wexl_begin_frame(w);
        if (f) {
            // Red alternates between 0.1 on even frames and 0.2 on odd ones, so successive frames
            // differ.
            s_clear_color((frames & 1) ? 0.2f : 0.1f, 0.3f, 0.4f, 1.0f);
            s_clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            wexl_end_frame(w);
        }
        pump_window_messages(w);
        frames++;
    }
    // The timer stops when the loop ends, so this wait for outstanding GL work is not timed.
    s_finish();
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides by elapsed time: 600 frames in 2 s give 300.
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearSwapFrame)->UseRealTime();

static void BM_BaselineSdlClearSwap(benchmark::State &state)
{
    WexlWindow *w = bench_window(state);
    if (!w)
        return;
    SDL_Window *native = (SDL_Window *)wexl_window_handle(w);
    int frames = 0;
    for (auto _ : state) {
        s_clear_color((frames & 1) ? 0.2f : 0.1f, 0.3f, 0.4f, 1.0f);
        s_clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(native);
        SDL_PumpEvents();
        frames++;
    }
    s_finish();
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}
// Wall time also counts time blocked in the swap, which CPU time would miss.
BENCHMARK(BM_BaselineSdlClearSwap)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Still null if no benchmark ran or the window never opened.
    if (s_window)
        wexl_close_gl_window(s_window);
    benchmark::Shutdown();
    return 0;
}
