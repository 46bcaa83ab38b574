// Events through the window's queue, and one pump of an idle window.
//
// Baselines beside them: the bare queue (no mutex, no pump), two lock/unlock pairs of the library's
// mutex, and SDL's own pump and poll of an idle window.
#include "platform/window_internal.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

static void BM_QueuePushTake(benchmark::State &state)
{
    EventQueue q = {};
    int code, pressed, s, us;
    int t = 0;
    for (auto _ : state) {
        event_queue_push(&q, 0x101E, 1, t / 1000, (t % 1000) * 1000);
        event_queue_take(&q, &code, &pressed, &s, &us, nullptr, nullptr);
        t++;
        benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueuePushTake);

// A full queue's worth pushed in time order, then taken.
static void BM_QueueBurst256(benchmark::State &state)
{
    EventQueue q = {};
    int code, pressed, s, us;
    for (auto _ : state) {
        for (int i = 0; i < EVENT_QUEUE_SIZE; i++)
            event_queue_push(&q, 0x1000 + i, i & 1, 1, i * 10);
        while (event_queue_take(&q, &code, &pressed, &s, &us, nullptr, nullptr))
            benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(state.iterations() * EVENT_QUEUE_SIZE);
}
BENCHMARK(BM_QueueBurst256);

// What the game sees: an event pushed under the queue mutex and taken with wexl_next_event, which
// also runs the window's messages (none: a record without a system window) and the device poll.
static void BM_WindowEventRoundTrip(benchmark::State &state)
{
    WexlWindow *w = window_record_create("bench", 64, 64, 0);
    int code, pressed;
    for (auto _ : state) {
        push_window_event(w, 0x101E, 1, 0, 0);
        wexl_next_event(w, &code, &pressed);
        benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(state.iterations());
    window_record_free(w);
}
BENCHMARK(BM_WindowEventRoundTrip);

static void BM_BaselineTwoMutexPairs(benchmark::State &state)
{
    WexlMutex *m = mutex_create();
    for (auto _ : state) {
        mutex_lock(m);
        mutex_unlock(m);
        mutex_lock(m);
        mutex_unlock(m);
    }
    state.SetItemsProcessed(state.iterations());
    mutex_close(m);
}
BENCHMARK(BM_BaselineTwoMutexPairs);

static WexlWindow *s_window;

static WexlWindow *bench_window(benchmark::State &state)
{
    if (!s_window)
        s_window = wexl_open_gl_window("bench", 640, 480, 24, 0, 16, 0, 0);
    if (!s_window)
        state.SkipWithError("no display");
    return s_window;
}

// One pump of an idle window: SDL's pump, an empty event poll, no request.
static void BM_IdlePump(benchmark::State &state)
{
    WexlWindow *w = bench_window(state);
    if (!w)
        return;
    for (auto _ : state)
        pump_window_messages(w);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdlePump);

// The same pump taken through wexl_next_event on an empty queue (pump, then device poll, then retry).
static void BM_IdleNextEvent(benchmark::State &state)
{
    WexlWindow *w = bench_window(state);
    if (!w)
        return;
    int code, pressed;
    for (auto _ : state)
        benchmark::DoNotOptimize(wexl_next_event(w, &code, &pressed));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleNextEvent);

static void BM_BaselineSdlPumpPoll(benchmark::State &state)
{
    if (!bench_window(state))
        return;
    SDL_Event ev;
    for (auto _ : state) {
        SDL_PumpEvents();
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            benchmark::DoNotOptimize(ev.type);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineSdlPumpPoll);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (s_window)
        wexl_close_gl_window(s_window);
    benchmark::Shutdown();
    return 0;
}
