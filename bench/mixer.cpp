// The software mixer: time to mix one fragment with 1, 16 and 160 playing voices, against a plain
// multiplying, interpolating mixer given the same voices and the same voice limit; and the time one
// frame of engine-sound writes for 40 riders holds the "waveout" audio mutex, against the same calls
// on the lock-free readback driver. The closing lines give each mixing time as a share of the
// fragment's own play time, and the ratios against the baselines.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/audio_internal.h"
#include "platform/wexl_audio.h"
#include "platform/wexl_base.h"

namespace {

enum { RING = 32768, VOICE_LIMIT = 16 };

std::vector<uint8_t> engine_wave()
{
    std::vector<uint8_t> w(RING);
    for (int i = 0; i < RING; i++) {
        double x = 0.6 * std::sin(i * 0.031) + 0.3 * std::sin(i * 0.173) + 0.1 * std::sin(i * 0.911);
        w[i] = (uint8_t)std::lround(128 + 120 * x);
    }
    return w;
}

struct Format {
    int rate, samples;
};
const Format k_waveout = {22050, 22050 / 64};
const Format k_readback = {88320, 690};

// Voice k's settings, shared by both mixers: rates around the engine's, volumes and pans spread.
int voice_rate(int k, int out) { return out * (60 + (k * 37) % 140) / 100 + k; }
int voice_volume(int k) { return 0x7FFF - (k * 181) % 0x6000; }
int voice_pan(int k) { return (k * 2731) % 0xFFFF - 0x8000; }

void run_mixer(benchmark::State &state, Format f)
{
    int voices = (int)state.range(0);
    std::vector<int32_t> left(f.samples), right(f.samples);
    std::vector<uint8_t> bytes((size_t)f.samples * 2);
    MixerOutput out = {bytes.data(), left.data(), right.data(), VOICE_LIMIT, 1, f.rate, f.samples, 0};
    std::vector<uint8_t> wave = engine_wave();
    std::vector<MixerVoice *> made;
    for (int k = 0; k < voices; k++) {
        MixerVoice *v = mixer_create_sound(&out, RING, wave.data(), 0);
        if (!v) {
            state.SkipWithError("no memory");
            return;
        }
        mixer_set_loop(v, 1);
        mixer_set_rate(v, voice_rate(k, f.rate));
        mixer_set_volume(v, voice_volume(k));
        mixer_set_pan(v, voice_pan(k));
        mixer_play(v);
        made.push_back(v);
    }
    for (auto _ : state) {
        mixer_render(&out);
        benchmark::DoNotOptimize(bytes.data());
    }
    for (MixerVoice *v : made)
        mixer_free_sound(v);
}

void BM_MixFragment(benchmark::State &state) { run_mixer(state, k_waveout); }
BENCHMARK(BM_MixFragment)->Arg(1)->Arg(16)->Arg(160);

void BM_MixFragmentReadback(benchmark::State &state) { run_mixer(state, k_readback); }
BENCHMARK(BM_MixFragmentReadback)->Arg(1)->Arg(16)->Arg(160);

// The baseline: float gains per side and linear interpolation at a double position, one multiply
// per sample and side; the loudest VOICE_LIMIT voices are mixed, the others only advance.
struct PlainVoice {
    double pos, step, gain_left, gain_right, loudness;
};

void BM_PlainMix(benchmark::State &state)
{
    Format f = k_waveout;
    int voices = (int)state.range(0);
    std::vector<uint8_t> wave = engine_wave();
    std::vector<PlainVoice> vs;
    for (int k = 0; k < voices; k++) {
        double vol = voice_volume(k) / 32767.0, pan = (voice_pan(k) + 0x8000) / 65535.0;
        vs.push_back({0, (double)voice_rate(k, f.rate) / f.rate, vol * (1 - pan), vol * pan, vol});
    }
    std::vector<float> left(f.samples), right(f.samples);
    std::vector<uint8_t> bytes((size_t)f.samples * 2);
    std::vector<int> order;
    for (auto _ : state) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        order.clear();
        for (int k = 0; k < voices; k++)
            order.push_back(k);
        std::partial_sort(order.begin(), order.begin() + std::min(voices, (int)VOICE_LIMIT), order.end(),
                          [&](int a, int b) { return vs[a].loudness > vs[b].loudness; });
        for (int n = 0; n < voices; n++) {
            PlainVoice &v = vs[order[n]];
            if (n < VOICE_LIMIT) {
                for (int i = 0; i < f.samples; i++) {
                    int at = (int)v.pos;
                    double t = v.pos - at;
                    int next = at + 1 < RING ? at + 1 : 0;
                    float s = (float)((wave[at] + (wave[next] - wave[at]) * t) - 128.0);
                    left[i] += s * (float)v.gain_left;
                    right[i] += s * (float)v.gain_right;
                    v.pos += v.step;
                    if (v.pos >= RING)
                        v.pos -= RING;
                }
            } else {
                v.pos = std::fmod(v.pos + v.step * f.samples, (double)RING);
            }
        }
        for (int i = 0; i < f.samples; i++) {
            float a = left[i] + 128.0f, b = right[i] + 128.0f;
            bytes[2 * i] = (uint8_t)(a < 0 ? 0 : a > 255 ? 255 : a);
            bytes[2 * i + 1] = (uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_PlainMix)->Arg(1)->Arg(16)->Arg(160);

// One frame of the engine sound for 40 riders at 60 frames a second: new samples into each ring
// at (write position - count) & 0x7FFF, then rate, volume and pan.
void engine_frame(std::vector<WexlSound *> &sounds, const std::vector<uint8_t> &fresh, int &write_pos)
{
    int n = (int)fresh.size();
    write_pos += n;
    for (size_t k = 0; k < sounds.size(); k++) {
        wexl_sound_write(sounds[k], n, fresh.data(), (write_pos - n) & 0x7FFF);
        wexl_sound_set_rate(sounds[k], 30000 + (int)k * 100 + (write_pos & 255));
        wexl_sound_set_volume(sounds[k], 0x2000 + (int)k * 300);
        wexl_sound_set_pan(sounds[k], (int)k * 1500 - 0x7000);
    }
}

void run_engine(benchmark::State &state, WexlAudio *audio)
{
    if (!audio) {
        state.SkipWithError("audio did not open");
        return;
    }
    std::vector<uint8_t> silence(RING, 128), fresh(22050 / 60);
    for (size_t i = 0; i < fresh.size(); i++)
        fresh[i] = (uint8_t)(128 + 100 * std::sin(i * 0.05));
    std::vector<WexlSound *> sounds;
    for (int k = 0; k < 40; k++) {
        WexlSound *s = wexl_sound_create(audio, RING, silence.data(), 0);
        wexl_sound_set_loop(s, 1);
        wexl_sound_set_volume(s, 0);
        wexl_sound_play(s);
        sounds.push_back(s);
    }
    int write_pos = 0;
    for (auto _ : state)
        engine_frame(sounds, fresh, write_pos);
    for (WexlSound *s : sounds)
        wexl_sound_free(s);
    wexl_audio_close(audio);
}

void BM_EngineFrameWaveout(benchmark::State &state) { run_engine(state, wexl_audio_open(nullptr)); }
BENCHMARK(BM_EngineFrameWaveout)->Unit(benchmark::kMicrosecond);

void BM_EngineFrameReadback(benchmark::State &state)
{
    run_engine(state, wexl_audio_open_readback(nullptr, k_waveout.rate, k_waveout.samples));
}
BENCHMARK(BM_EngineFrameReadback)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("WEXL_OPTIONS", "[messagebox:no][dsnd:no]", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    for (int n : {1, 16, 160}) {
        std::string tag = "/" + std::to_string(n);
        double ours = c.seconds("BM_MixFragment" + tag), plain = c.seconds("BM_PlainMix" + tag);
        double rb = c.seconds("BM_MixFragmentReadback" + tag);
        if (ours > 0 && plain > 0)
            printf("%3d voices: %.2f us per 344-sample fragment = %.5f of its 15.6 ms; plain mixer %.2f us "
                   "(ours / plain = %.3f); readback 690-sample fragment %.2f us = %.5f of 7.8 ms\n",
                   n, ours * 1e6, ours * 64, plain * 1e6, ours / plain, rb * 1e6, rb * 128);
    }
    double wo = c.seconds("BM_EngineFrameWaveout"), rb = c.seconds("BM_EngineFrameReadback");
    if (wo > 0 && rb > 0)
        printf("40 riders, one frame of engine writes: %.2f us holding the audio mutex (waveout), %.2f us "
               "without a lock (readback), ratio %.3f\n",
               wo * 1e6, rb * 1e6, wo / rb);
    benchmark::Shutdown();
    return 0;
}
