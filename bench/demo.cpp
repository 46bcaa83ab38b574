// Demos on the sample track "practice": the frames of one recorded tick written (every rider packed,
// written and flushed, with the write checked) at 20 and 160 riders, against fwrite and fflush of the
// same bytes already packed, the physical floor of a recording that reaches the kernel every tick; and
// the packing alone. Then a seek in a 10-minute demo of 20 riders, back and forth five minutes (the
// stream moved, two frames of every rider read and applied, the gates and standings taken back),
// against fseek and fread of the same two ticks' bytes, and applying the two ticks alone. And the
// front wheel's position from a rider's packed state, which times riders near a checkpoint.
#include "bench/bench_home.h"
#include "bench/bench_ode.h"

#include "bike/packed_state.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/demo.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "tests/support/temp_folder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int k_riders[] = {20, 160};
enum { RESTART_TICKS = 4096, SEEK_RIDERS = 20, TEN_MINUTES = 10 * 60 * 128 };

std::string home_demo()
{
    return temp_folder("bench-demo") + "/Kelvarro/demos/default.kvdemo";
}

// A race of n riders, the recording opened when asked.
void start_field(int n, int record)
{
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, n, 2);
    race_harness_restart(lineup, 0, record, 0, 3, 0);
}

void BM_DemoWriteTick(benchmark::State &state)
{
    const int n = (int)state.range(0);
    start_field(n, 1);
    int ticks = 0;
    for (auto _ : state) {
        demo_write_frames();
        if (++ticks % RESTART_TICKS == 0) { // keep the file small: the recording starts again
            state.PauseTiming();
            start_demo_recording();
            state.ResumeTiming();
        }
    }
    stop_demo_recording();
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_FwriteTick(benchmark::State &state)
{
    const int n = (int)state.range(0);
    start_field(n, 0);
    std::vector<uint8_t> frames((size_t)n * PACKED_STATE_BYTES);
    for (int k = 0; k < n; k++)
        bike_pack_state(g_riders[k], &frames[(size_t)k * PACKED_STATE_BYTES]);
    const std::string path = temp_folder("bench-demo") + "/fwrite.bin";
    FILE *f = fopen(path.c_str(), "wb");
    int ticks = 0;
    for (auto _ : state) {
        fwrite(frames.data(), 1, frames.size(), f);
        fflush(f);
        if (++ticks % RESTART_TICKS == 0) {
            state.PauseTiming();
            fclose(f);
            f = fopen(path.c_str(), "wb");
            state.ResumeTiming();
        }
    }
    fclose(f);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PackTick(benchmark::State &state)
{
    const int n = (int)state.range(0);
    start_field(n, 0);
    uint8_t frame[PACKED_STATE_BYTES];
    for (auto _ : state)
        for (int k = 0; k < n; k++) {
            bike_pack_state(g_riders[k], frame);
            benchmark::DoNotOptimize(frame);
        }
    state.SetItemsProcessed(state.iterations() * n);
}

// Near a checkpoint a rider is timed where its packed state puts the front wheel: the state packed and
// the wheel placed, against packing alone.
void BM_PackedFrontWheel(benchmark::State &state)
{
    start_field(1, 0);
    uint8_t frame[PACKED_STATE_BYTES];
    double w[3];
    for (auto _ : state) {
        bike_pack_state(g_riders[0], frame);
        packed_state_front_wheel(g_riders[0], frame, w);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_PackedFrontWheel)->UseRealTime();
BENCHMARK(BM_PackTick)->Arg(1)->ArgName("riders")->UseRealTime();

void rider_args(benchmark::internal::Benchmark *b)
{
    for (int n : k_riders)
        b->Arg(n);
    b->ArgName("riders");
}
BENCHMARK(BM_DemoWriteTick)->Apply(rider_args)->UseRealTime();
BENCHMARK(BM_FwriteTick)->Apply(rider_args)->UseRealTime();
BENCHMARK(BM_PackTick)->Apply(rider_args)->UseRealTime();

long s_frames_start; // where the frames of the 10-minute demo begin

// A 10-minute demo of 20 riders: the header of a recording, then every tick the frames of its riders
// as they stand.
void write_ten_minute_demo()
{
    if (s_frames_start)
        return;
    start_field(SEEK_RIDERS, 1);
    stop_demo_recording();
    std::vector<uint8_t> tick((size_t)SEEK_RIDERS * PACKED_STATE_BYTES);
    for (int k = 0; k < SEEK_RIDERS; k++)
        bike_pack_state(g_riders[k], &tick[(size_t)k * PACKED_STATE_BYTES]);
    FILE *f = fopen(home_demo().c_str(), "ab");
    fseek(f, 0, SEEK_END);
    s_frames_start = ftell(f) - (long)tick.size(); // the race start wrote the first frame
    for (int t = 0; t < TEN_MINUTES; t++)
        fwrite(tick.data(), 1, tick.size(), f);
    fclose(f);
}

void BM_SeekTenMinuteDemo(benchmark::State &state)
{
    write_ten_minute_demo();
    int lineup[RIDER_SLOTS] = {0};
    race_harness_restart(lineup, 1, 0, 0, 3, 0);
    seek_replay(300.0f);
    if (g_tick != 300 * 128)
        state.SkipWithError("the demo did not seek");
    float step = -300.0f;
    for (auto _ : state) {
        seek_replay(step);
        step = -step;
    }
    close_demo_playback();
    demo_rider_count = 0;
}

void BM_FseekFreadTwoTicks(benchmark::State &state)
{
    write_ten_minute_demo();
    FILE *f = fopen(home_demo().c_str(), "rb");
    const long tick_bytes = (long)SEEK_RIDERS * PACKED_STATE_BYTES;
    std::vector<uint8_t> frames((size_t)tick_bytes * 2);
    const long at[2] = {s_frames_start, s_frames_start + 300L * 128 * tick_bytes};
    int k = 0;
    for (auto _ : state) {
        fseek(f, at[k ^= 1], SEEK_SET);
        benchmark::DoNotOptimize(fread(frames.data(), 1, frames.size(), f));
    }
    fclose(f);
}
// What a seek does beside reading: two frames of every rider applied.
void BM_UnpackTwoTicks(benchmark::State &state)
{
    start_field(SEEK_RIDERS, 0);
    std::vector<uint8_t> frames((size_t)SEEK_RIDERS * PACKED_STATE_BYTES);
    for (int k = 0; k < SEEK_RIDERS; k++)
        bike_pack_state(g_riders[k], &frames[(size_t)k * PACKED_STATE_BYTES]);
    for (auto _ : state)
        for (int twice = 0; twice < 2; twice++)
            for (int k = 0; k < SEEK_RIDERS; k++)
                bike_unpack_state(g_riders[k], &frames[(size_t)k * PACKED_STATE_BYTES], PACKED_FORMAT, 1);
}
BENCHMARK(BM_SeekTenMinuteDemo)->UseRealTime();
BENCHMARK(BM_FseekFreadTwoTicks)->UseRealTime();
BENCHMARK(BM_UnpackTwoTicks)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench_find_data_folder();
    setenv("XDG_DATA_HOME", temp_folder("bench-demo").c_str(), 1);
    g_run_options = run_options_defaults();
    if (!race_harness_choose_track("practice"))
        return 1;
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        for (int n : k_riders) {
            char what[128], ours[128], base[128], pack[128];
            snprintf(ours, sizeof ours, "BM_DemoWriteTick/riders:%d/real_time", n);
            snprintf(base, sizeof base, "BM_FwriteTick/riders:%d/real_time", n);
            snprintf(pack, sizeof pack, "BM_PackTick/riders:%d/real_time", n);
            snprintf(what, sizeof what, "demo frames of a tick, %d riders, against fwrite and fflush", n);
            r.time_ratio(what, ours, base);
            snprintf(what, sizeof what, "packing the %d riders alone, against fwrite and fflush", n);
            r.time_ratio(what, pack, base);
        }
        r.time_ratio("the timed wheel of a rider near a checkpoint, against packing its state alone",
                     "BM_PackedFrontWheel/real_time", "BM_PackTick/riders:1/real_time");
        r.time_ratio("a seek in a 10-minute demo of 20 riders, against fseek and fread of its two ticks",
                     "BM_SeekTenMinuteDemo/real_time", "BM_FseekFreadTwoTicks/real_time");
        r.time_ratio("applying the two ticks alone, against fseek and fread of them", "BM_UnpackTwoTicks/real_time",
                     "BM_FseekFreadTwoTicks/real_time");
        race_harness_end();
    });
}
