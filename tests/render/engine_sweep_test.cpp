// Every bike class sounds from the builder's engine files, and what it sounds like: an engine swept
// from 2000 to 12000 rpm at full throttle through the readback driver, one frame of 735 samples at a
// time as the game runs at 60 frames a second. Its pitch (the engine cycle, rpm x firings / 60 a
// second) follows the rpm all the way, and it is rough rather than a buzz: one cycle is like the next
// but not the same. With KV_SWEEP_WAV=<prefix> each class's sweep, with an idle before it and a
// closed-throttle run down after it, is also written to <prefix>-<class>.wav to be listened to.
#include "tests/render/engine_fixture.h"

#include "core/globals.h"
#include "gfx/render_stats.h"
#include "platform/wexl_audio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int k_frame = 735; // samples of one frame at 60 frames a second
const int k_decimate = 4; // the pitch is looked for at 11025 samples a second

struct EngineSweepTest : ::testing::Test {
    WexlAudio *audio = nullptr;
    OwnedEngineSound sound;

    void SetUp() override
    {
        audio = wexl_audio_open_readback(nullptr, ENGINE_SAMPLE_RATE, k_frame);
        ASSERT_NE(audio, nullptr);
        g_audio = audio;
        g_listener = Listener{{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    }
    void TearDown() override
    {
        wexl_audio_close(audio);
        g_audio = nullptr;
        engine_sound_free_tables();
    }
};

// The rendered sound: both channels, and the left one as numbers about 0.
struct Take {
    std::vector<uint8_t> stereo;
    std::vector<float> mono;
};

// Frames of the engine with rpm and throttle as functions of the frame's time in seconds.
template <class Rpm, class Throttle> void play(EngineSound *es, FakeBike &bike, WexlAudio *audio, int frames,
                                                Rpm rpm, Throttle throttle, Take *take)
{
    for (int f = 0; f < frames; f++) {
        double t = f * (double)k_frame / ENGINE_SAMPLE_RATE;
        bike.run((float)rpm(t), (float)throttle(t));
        update_engine_sound(bike.bike, es, 0, 1);
        const uint8_t *out = wexl_audio_render(audio);
        ASSERT_NE(out, nullptr);
        take->stereo.insert(take->stereo.end(), out, out + 2 * k_frame);
        for (int i = 0; i < k_frame; i++)
            take->mono.push_back(out[2 * i] - 128.0f);
    }
}

std::vector<float> decimate(const std::vector<float> &x, size_t from, size_t count)
{
    std::vector<float> out;
    for (size_t i = from; i + k_decimate <= from + count && i + k_decimate <= x.size(); i += k_decimate) {
        float s = 0;
        for (int k = 0; k < k_decimate; k++)
            s += x[i + k];
        out.push_back(s / k_decimate);
    }
    double mean = 0;
    for (float v : out)
        mean += v;
    mean /= out.empty() ? 1 : out.size();
    for (float &v : out)
        v -= (float)mean;
    return out;
}

// Normalised autocorrelation of x at lag.
double correlation(const std::vector<float> &x, size_t lag)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i + lag < x.size(); i++) {
        xy += (double)x[i] * x[i + lag];
        xx += (double)x[i] * x[i];
        yy += (double)x[i + lag] * x[i + lag];
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// The period (in samples at 44100 a second) of the strongest repetition within 0.8 .. 1.25 times the
// expected one, and how alike the signal is with itself one such period later.
struct Pitch {
    double period, likeness;
};
Pitch find_pitch(const std::vector<float> &x, double expected)
{
    size_t lo = (size_t)(expected * 0.8 / k_decimate), hi = (size_t)(expected * 1.25 / k_decimate) + 1;
    Pitch best{0, -2};
    for (size_t lag = lo; lag <= hi; lag++) {
        double r = correlation(x, lag);
        if (r > best.likeness)
            best = Pitch{(double)lag * k_decimate, r};
    }
    return best;
}

void write_wav(const std::string &path, const std::vector<uint8_t> &stereo)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    auto u32 = [f](uint32_t v) {
        for (int i = 0; i < 4; i++)
            fputc((int)(v >> (8 * i)) & 0xFF, f);
    };
    auto u16 = [f](uint16_t v) {
        fputc(v & 0xFF, f);
        fputc(v >> 8, f);
    };
    fwrite("RIFF", 1, 4, f);
    u32(36 + (uint32_t)stereo.size());
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(ENGINE_SAMPLE_RATE);
    u32(ENGINE_SAMPLE_RATE * 2);
    u16(2);
    u16(8);
    fwrite("data", 1, 4, f);
    u32((uint32_t)stereo.size());
    fwrite(stereo.data(), 1, stereo.size(), f);
    fclose(f);
}

TEST_F(EngineSweepTest, EveryClassSoundsFromItsOwnFiles)
{
    for (const char *c : {"50", "125", "250", "250f", "450f"}) {
        SCOPED_TRACE(c);
        FakeBike bike(engine_test_model(c));
        message_ring_clear();
        setup_engine_sound(sound.es, bike.bike, nullptr);
        const SoundTable *t = sound.es->params.table;
        ASSERT_NE(t->name, nullptr);
        EXPECT_EQ(std::string(t->name), std::string("@sounds/") + c + "/engine.table");
        EXPECT_FALSE(message_seen("Error"));
        EXPECT_GT(t->rows, 1);
        EXPECT_EQ(t->columns, 3);
        EXPECT_LT(sound.es->params.low_torque, sound.es->params.high_torque);
        EXPECT_NE(sound.es->params.tap_gains[0], 0) << "the file's own pipe";
    }
}

TEST_F(EngineSweepTest, SweepFollowsTheRpmAndRunsRough)
{
    const char *wav = getenv("KV_SWEEP_WAV");
    for (const char *c : {"450f", "125"}) {
        SCOPED_TRACE(c);
        FakeBike bike(engine_test_model(c));
        setup_engine_sound(sound.es, bike.bike, nullptr);
        const float firings = sound.es->params.firings;
        const double seconds = 8;
        const int frames = (int)(seconds * 60);
        auto sweep = [seconds](double t) { return 2000 + 10000 * t / seconds; };
        Take idle, take, down;
        if (wav)
            play(sound.es, bike, audio, 120, [](double t) { return 1500 + 40 * std::sin(t * 7); },
                 [](double) { return 0.1; }, &idle);
        play(sound.es, bike, audio, frames, sweep, [](double) { return 1.0; }, &take);
        // Past the first half second, when the writes have settled 0.1 s ahead of play: windows of 0.15 s.
        double worst = 0, likeness_low = 1, likeness_high = 0;
        const size_t window = (size_t)(0.15 * ENGINE_SAMPLE_RATE);
        for (size_t from = 22050; from + window <= take.mono.size(); from += window) {
            double t = (from + window / 2.0 - ENGINE_AHEAD) / ENGINE_SAMPLE_RATE;
            double expected = ENGINE_SAMPLE_RATE * 60.0 / (sweep(t) * firings);
            Pitch p = find_pitch(decimate(take.mono, from, window), expected);
            double error = std::fabs(p.period / expected - 1);
            if (getenv("KV_SWEEP_TRACE"))
                printf("  %5.0f rpm: period %6.1f of %6.1f, likeness %.3f\n", sweep(t), p.period, expected, p.likeness);
            worst = error > worst ? error : worst;
            likeness_low = p.likeness < likeness_low ? p.likeness : likeness_low;
            likeness_high = p.likeness > likeness_high ? p.likeness : likeness_high;
        }
        printf("%s: worst pitch error %.1f%%, cycle likeness %.2f .. %.2f\n", c, worst * 100, likeness_low,
               likeness_high);
        EXPECT_LT(worst, 0.04) << "the pitch follows rpm x firings / 60";
        EXPECT_GT(likeness_low, 0.3) << "a repeating engine note";
        EXPECT_LT(likeness_high, 0.97) << "not a buzz: no cycle quite like the one before";
        if (wav) {
            play(sound.es, bike, audio, 180, [](double t) { return 12000 - 3000 * t; }, [](double) { return 0.0; },
                 &down);
            std::vector<uint8_t> all = idle.stereo;
            all.insert(all.end(), take.stereo.begin(), take.stereo.end());
            all.insert(all.end(), down.stereo.begin(), down.stereo.end());
            write_wav(std::string(wav) + "-" + c + ".wav", all);
        }
    }
}

} // namespace
