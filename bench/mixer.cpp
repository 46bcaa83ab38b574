// The software mixer: time to mix one fragment with 1, 16 and 160 playing voices, against a plain
// mixer with the same arithmetic given the same voices and the same voice limit; and the time one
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

// Voices made on out and playing, with voice k's settings.
bool make_voices(MixerOutput *out, int voices, const std::vector<uint8_t> &wave, std::vector<MixerVoice *> *made)
{
    for (int k = 0; k < voices; k++) {
        MixerVoice *v = mixer_create_sound(out, RING, wave.data(), 0);
        if (!v)
            return false;
        mixer_set_loop(v, 1);
        mixer_set_rate(v, voice_rate(k, out->rate));
        mixer_set_volume(v, voice_volume(k));
        mixer_set_pan(v, voice_pan(k));
        mixer_play(v);
        made->push_back(v);
    }
    return true;
}

void run_mixer(benchmark::State &state, Format f)
{
    int voices = (int)state.range(0);
    std::vector<int32_t> left(f.samples), right(f.samples);
    std::vector<uint8_t> bytes((size_t)f.samples * 2);
    MixerOutput out = {bytes.data(), left.data(), right.data(), VOICE_LIMIT, 1, f.rate, f.samples, 0};
    std::vector<uint8_t> wave = engine_wave();
    std::vector<MixerVoice *> made;
    if (make_voices(&out, voices, wave, &made)) {
        for (auto _ : state) {
            mixer_render(&out);
            benchmark::DoNotOptimize(bytes.data());
        }
    } else {
        state.SkipWithError("no memory");
    }
    for (MixerVoice *v : made)
        mixer_free_sound(v);
}

void BM_MixFragment(benchmark::State &state) { run_mixer(state, k_waveout); }
BENCHMARK(BM_MixFragment)->Arg(1)->Arg(16)->Arg(160);

void BM_MixFragmentReadback(benchmark::State &state) { run_mixer(state, k_readback); }
BENCHMARK(BM_MixFragmentReadback)->Arg(1)->Arg(16)->Arg(160);

// The baseline: the mixer a user would write with the same arithmetic, and nothing more. An array of
// side entries put in order of loudness once, when the voices start (the order ours keeps in its
// buckets); each fragment mixes the first VOICE_LIMIT through the same level tables, picking samples
// at a 32.32 fixed-point position with the same step, and only advances the others. No interpolation,
// no sort per fragment, no waiting for midpoint crossings.
struct PlainEntry {
    const int8_t *table;   // null: not heard
    int32_t *mix;          // the side's mix buffer
    uint64_t pos;          // 32.32 fixed point
    uint64_t step;
};

// The step of a voice as the mixer computes it: whole samples and the fraction in units of 2^-32.
uint64_t plain_step(int rate, int out)
{
    uint64_t whole = (uint64_t)(rate / out);
    uint32_t frac = (uint32_t)((uint64_t)(rate % out) * (0x80000000u / (uint64_t)out) * 2);
    return (whole << 32) + frac;
}

struct PlainMixer {
    std::vector<PlainEntry> entries;
    std::vector<int32_t> left, right;
    std::vector<uint8_t> bytes;
    const uint8_t *wave;
    int samples;

    void start(Format f, int voices, const std::vector<uint8_t> &w)
    {
        wave = w.data();
        samples = f.samples;
        left.assign(f.samples, 0);
        right.assign(f.samples, 0);
        bytes.assign((size_t)f.samples * 2, 0);
        // Levels as the mixer sets them; loudest first, the most recently started first within a level,
        // left and right taking turns.
        std::vector<int> level[2];
        for (int k = 0; k < voices; k++) {
            uint32_t vol = (uint32_t)voice_volume(k), pan = (uint32_t)voice_pan(k);
            level[0].push_back((int)(((0x7FFF - pan) * vol) >> 26));
            level[1].push_back((int)((vol * (pan + 0x8000)) >> 26));
        }
        entries.clear();
        int budget = VOICE_LIMIT;
        for (int l = 31; l >= 0; l--) {
            std::vector<int> side[2];
            for (int s = 0; s < 2; s++)
                for (int k = voices - 1; k >= 0; k--)
                    if (level[s][k] == l)
                        side[s].push_back(k);
            for (size_t n = 0; n < std::max(side[0].size(), side[1].size()); n++) {
                for (int s = 0; s < 2; s++) {
                    if (n >= side[s].size())
                        continue;
                    int k = side[s][n];
                    bool heard = budget > 0 && l >= 1;
                    budget -= heard ? 1 : 0;
                    entries.push_back({heard ? mixer_volume_table(l) : nullptr, s ? right.data() : left.data(), 0,
                                       plain_step(voice_rate(k, f.rate), f.rate)});
                }
            }
        }
    }

    void mix()
    {
        std::fill(left.begin(), left.end(), 0);
        std::fill(right.begin(), right.end(), 0);
        const uint64_t ring = (uint64_t)RING << 32;
        for (PlainEntry &e : entries) {
            uint64_t p = e.pos;
            if (e.table) {
                for (int i = 0; i < samples; i++) {
                    e.mix[i] += e.table[wave[p >> 32]];
                    p += e.step;
                    if (p >= ring)
                        p -= ring;
                }
            } else {
                p = (p + e.step * (uint64_t)samples) % ring;
            }
            e.pos = p;
        }
        for (int i = 0; i < samples; i++) {
            int32_t a = left[i] + 128, b = right[i] + 128;
            bytes[2 * i] = (uint8_t)(a < 0 ? 0 : a > 255 ? 255 : a);
            bytes[2 * i + 1] = (uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b);
        }
    }
};

// The first fragment of our mixer for the same voices, against which the baseline is checked.
std::vector<uint8_t> our_first_fragment(Format f, int voices, const std::vector<uint8_t> &wave)
{
    std::vector<int32_t> left(f.samples), right(f.samples);
    std::vector<uint8_t> bytes((size_t)f.samples * 2);
    MixerOutput out = {bytes.data(), left.data(), right.data(), VOICE_LIMIT, 1, f.rate, f.samples, 0};
    std::vector<MixerVoice *> made;
    if (make_voices(&out, voices, wave, &made))
        mixer_render(&out);
    else
        bytes.clear();
    for (MixerVoice *v : made)
        mixer_free_sound(v);
    return bytes;
}

void BM_PlainMix(benchmark::State &state)
{
    Format f = k_waveout;
    int voices = (int)state.range(0);
    std::vector<uint8_t> wave = engine_wave();
    std::vector<uint8_t> ours = our_first_fragment(f, voices, wave);
    PlainMixer plain;
    plain.start(f, voices, wave);
    plain.mix();
    if (plain.bytes != ours) {
        state.SkipWithError("the plain mixer's first fragment differs from ours");
        return;
    }
    plain.start(f, voices, wave);
    for (auto _ : state) {
        plain.mix();
        benchmark::DoNotOptimize(plain.bytes.data());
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
    RatioReporter c;
    if (!bench_run(&argc, argv, c))
        return 1;
    // With repetitions the median of a run carries the suffix "_median".
    auto seconds = [&](const std::string &name) {
        double t = c.seconds(name);
        return t > 0 ? t : c.seconds(name + "_median");
    };
    for (int n : {1, 16, 160}) {
        std::string tag = "/" + std::to_string(n);
        double ours = seconds("BM_MixFragment" + tag), plain = seconds("BM_PlainMix" + tag);
        double rb = seconds("BM_MixFragmentReadback" + tag);
        if (ours > 0 && plain > 0)
            printf("%3d voices: %.2f us per 344-sample fragment = %.5f of its 15.6 ms; plain mixer %.2f us "
                   "(ours / plain = %.3f); readback 690-sample fragment %.2f us = %.5f of 7.8 ms\n",
                   n, ours * 1e6, ours * 64, plain * 1e6, ours / plain, rb * 1e6, rb * 128);
    }
    double wo = seconds("BM_EngineFrameWaveout"), rb = seconds("BM_EngineFrameReadback");
    if (wo > 0 && rb > 0)
        printf("40 riders, one frame of engine writes: %.2f us holding the audio mutex (waveout), %.2f us "
               "without a lock (readback), ratio %.3f\n",
               wo * 1e6, rb * 1e6, wo / rb);
    benchmark::Shutdown();
    return 0;
}
