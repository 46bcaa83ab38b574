// Engine sound: one frame of the game at 60 frames a second for 20 riders (update_engine_sound on
// each bike, 735 new samples each, through the readback driver), and the worst case of all 160 slots
// catching up 8820 samples in one call. The baseline writes the same samples into the same rings and
// sounds with a plain loop: one read of a fixed wave per sample, no echo taps and no table voices.
// Run with KV_HOME at the data folder (found beside the program otherwise) so that the bikes sound
// from the builder's engine files.
#include "bench/bench_home.h"
#include "bench/bench_ode.h"

#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "core/globals.h"
#include "gfx/render_stats.h"
#include "platform/wexl_audio.h"
#include "render/engine_sound_internal.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

enum { FRAME = 735 };

const char *const k_models[] = {"crf450(2013)", "crf250(2013)", "yz250(2012)", "yz125", "rs50yz"};

struct Riders {
    WexlAudio *audio = nullptr;
    std::vector<Bike *> bikes;

    bool start(int count)
    {
        audio = wexl_audio_open_readback(nullptr, ENGINE_SAMPLE_RATE, FRAME);
        g_audio = audio;
        for (int i = 0; audio && i < count; i++) {
            Bike *b = bike_create(k_models[i % 5], i, "1", nullptr, nullptr, nullptr, nullptr);
            if (!b)
                return false;
            b->engine_speed = (float)(300 + 37 * i);
            b->throttle = (i % 4) / 3.0f;
            bikes.push_back(b);
            setup_engine_sound(&g_engine_sounds[i], b, nullptr);
            dBodySetPosition(bike_get_frame_body(b), 10.0 * i, 0, -30);
            dBodySetLinearVel(bike_get_frame_body(b), 0, 0, 40);
        }
        return audio && (int)bikes.size() == count;
    }
    ~Riders()
    {
        for (size_t i = 0; i < bikes.size(); i++) {
            engine_sound_free_slot((int)i);
            bike_free(bikes[i]);
        }
        wexl_audio_close(audio);
        g_audio = nullptr;
    }
};

// The baseline's samples: a fixed wave, read once per sample at the engine's phase.
struct PlainSound {
    std::vector<float> wave = std::vector<float>(1024);
    uint32_t phase = 0;
    PlainSound()
    {
        for (int i = 0; i < 1024; i++)
            wave[i] = 0.5f * std::sin(i * 0.0061359232f);
    }
    void make(EngineSound *es, int n, uint32_t step)
    {
        int w = es->write_position;
        for (int i = 0; i < n; i++) {
            es->ring[w] = wave[phase >> 22];
            phase += step;
            w = (w + 1) & ENGINE_RING_MASK;
        }
        es->write_position = w;
    }
};

// The last n samples of the ring, as bytes, into the sound.
void send_samples(EngineSound *es, int n)
{
    static uint8_t bytes[ENGINE_MAX_SAMPLES_PER_CALL];
    engine_ring_bytes(es, n, bytes);
    wexl_sound_write(es->sound, n, bytes, (es->write_position - n) & ENGINE_RING_MASK);
}

void BM_EngineSoundFrame(benchmark::State &state)
{
    Riders riders;
    if (!riders.start((int)state.range(0))) {
        state.SkipWithError("no audio or no bikes");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wexl_audio_render(riders.audio); // a frame of play: every sound moves on 735 samples
        state.ResumeTiming();
        for (size_t i = 0; i < riders.bikes.size(); i++) {
            int before = g_engine_sounds[i].write_position;
            update_engine_sound(riders.bikes[i], &g_engine_sounds[i], (int)i, 1);
            samples += (g_engine_sounds[i].write_position - before) & ENGINE_RING_MASK;
        }
    }
    state.counters["samples_per_frame"] = (double)samples / (double)state.iterations();
}
BENCHMARK(BM_EngineSoundFrame)->Arg(20);

// The same frame for the plain loop: the same sounds and positions, the same bytes and placement calls.
void BM_PlainSoundFrame(benchmark::State &state)
{
    Riders riders;
    if (!riders.start((int)state.range(0))) {
        state.SkipWithError("no audio or no bikes");
        return;
    }
    PlainSound plain;
    for (auto _ : state) {
        state.PauseTiming();
        wexl_audio_render(riders.audio);
        state.ResumeTiming();
        for (size_t i = 0; i < riders.bikes.size(); i++) {
            EngineSound *es = &g_engine_sounds[i];
            int n = engine_samples_due(es, wexl_sound_position(es->sound));
            plain.make(es, n, 6000000u + (uint32_t)i);
            send_samples(es, n);
            const dReal *p = dBodyGetPosition(bike_get_frame_body(riders.bikes[i]));
            const dReal *v = dBodyGetLinearVel(bike_get_frame_body(riders.bikes[i]));
            double pd[3] = {p[0], p[1], p[2]}, vd[3] = {v[0], v[1], v[2]};
            EnginePlacement place = engine_placement(pd, vd, &g_listener, 1);
            wexl_sound_set_rate(es->sound, place.rate);
            wexl_sound_set_volume(es->sound, place.volume);
            wexl_sound_set_pan(es->sound, place.pan);
        }
    }
}
BENCHMARK(BM_PlainSoundFrame)->Arg(20);

// Every slot 8820 samples behind: 160 x 8820 samples made by make (slot, sound), turned into bytes and
// written into the slots' sounds.
template <class Make> void catch_up(benchmark::State &state, Make make)
{
    Riders riders;
    if (!riders.start(ENGINE_SLOTS)) {
        state.SkipWithError("no audio or no bikes");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < ENGINE_SLOTS; i++) {
            make(i, &g_engine_sounds[i]);
            send_samples(&g_engine_sounds[i], ENGINE_MAX_SAMPLES_PER_CALL);
        }
    state.SetItemsProcessed(state.iterations() * ENGINE_SLOTS * ENGINE_MAX_SAMPLES_PER_CALL);
}

void BM_EngineSoundCatchUp(benchmark::State &state)
{
    catch_up(state, [](int i, EngineSound *es) {
        engine_synthesise(es, 2000.0f + 60 * i, (float)(i % 30), ENGINE_MAX_SAMPLES_PER_CALL);
    });
}
BENCHMARK(BM_EngineSoundCatchUp)->Unit(benchmark::kMillisecond);

void BM_PlainCatchUp(benchmark::State &state)
{
    PlainSound plain;
    catch_up(state, [&plain](int i, EngineSound *es) {
        plain.make(es, ENGINE_MAX_SAMPLES_PER_CALL, 6000000u + (uint32_t)i);
    });
}
BENCHMARK(BM_PlainCatchUp)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench_find_data_folder();
    return bench_main_ode(argc, argv, [](RatioReporter &r) {
        r.time_ratio("engine sound, 20 riders, one frame", "BM_EngineSoundFrame/20", "BM_PlainSoundFrame/20");
        double ms = r.seconds("BM_EngineSoundFrame/20") * 1e3;
        if (ms > 0)
            printf("engine sound, 20 riders: %.3f ms a frame (goal: 1 ms or less)\n", ms);
        r.time_ratio("engine sound, 160 slots x 8820 samples", "BM_EngineSoundCatchUp", "BM_PlainCatchUp");
        r.rate_ratio("engine sound, samples a second", "BM_EngineSoundCatchUp", "BM_PlainCatchUp");
        engine_sound_free_tables();
    });
}
