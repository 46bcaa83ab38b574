// The software mixer, bit for bit: tables, levels, the voice budget, level changes at crossings,
// ends of data, loops, ring writes and rate conversion.
#include "platform/audio_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A mixer output of its own and the voices made on it, freed at the end of each test.
struct MixerFixture : testing::Test {
    MixerOutput out{};
    std::vector<int32_t> left, right;
    std::vector<uint8_t> bytes;
    std::vector<MixerVoice *> voices;

    void setup(int rate, int samples, bool stereo, bool bits16 = false, int voice_limit = 16)
    {
        left.assign(samples, 0);
        right.assign(samples, 0);
        bytes.assign((size_t)samples * 2 * 2, 0);
        out.output = bytes.data();
        out.left = left.data();
        out.right = right.data();
        out.voice_limit = voice_limit;
        out.stereo = stereo;
        out.rate = rate;
        out.samples = samples;
        out.bits16 = bits16;
    }
    void TearDown() override
    {
        for (MixerVoice *v : voices)
            mixer_free_sound(v);
        for (int side = 0; side < 2; side++)
            for (int level = 0; level < 32; level++)
                EXPECT_EQ(mixer_bucket_head(side, level), nullptr) << "a voice was left linked";
    }
    MixerVoice *make(const std::vector<uint8_t> &samples, int rate = 0)
    {
        MixerVoice *v = mixer_create_sound(&out, (int)samples.size(), samples.data(), rate);
        if (v)
            voices.push_back(v);
        return v;
    }
    MixerVoice *make_constant(int length, uint8_t value)
    {
        return make(std::vector<uint8_t>(length, value));
    }
    // Renders one fragment; the 8-bit output of one side (0 left, 1 right; mono has only 0).
    std::vector<int> render(int side = 0)
    {
        mixer_render(&out);
        std::vector<int> r;
        int step = out.stereo ? 2 : 1;
        for (int i = 0; i < out.samples; i++)
            r.push_back(bytes[(size_t)i * step + side]);
        return r;
    }
    void free_voice(MixerVoice *v)
    {
        mixer_free_sound(v);
        voices.erase(std::find(voices.begin(), voices.end(), v));
    }
};

int t(int level, int sample) { return mixer_volume_table(level)[sample]; }

TEST_F(MixerFixture, VolumeTablesEnds)
{
    setup(22050, 16, false);
    ASSERT_NE(make_constant(4, 128), nullptr);  // the first voice builds the tables
    EXPECT_EQ(mixer_volume_table(0), nullptr);
    EXPECT_EQ(mixer_volume_table(32), nullptr);
    for (int level = 1; level <= 31; level++) {
        EXPECT_EQ(t(level, 128), 0);
        EXPECT_EQ(t(level, 129), 0) << "k = 1 scales k - 1 = 0";
        EXPECT_EQ(t(level, 255), 126 * level / 32);
        EXPECT_EQ(t(level, 1), -t(level, 255));
        EXPECT_EQ(t(level, 0), -(127 * level / 32));
        for (int s = 129; s < 256; s++)
            EXPECT_GE(t(level, s), t(level, s - 1));
    }
    EXPECT_EQ(t(31, 0), -123);
    EXPECT_EQ(t(31, 255), 122);
    EXPECT_EQ(t(1, 255), 3);
    EXPECT_EQ(t(1, 0), -3);
}

TEST_F(MixerFixture, SilenceMixesToMidpointOrZero)
{
    setup(22050, 32, true);
    MixerVoice *v = make_constant(1000, 128);
    mixer_set_loop(v, 1);
    mixer_play(v);
    mixer_render(&out);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(bytes[i], 128);

    setup(22050, 32, true, true);
    mixer_render(&out);
    const int16_t *o = (const int16_t *)bytes.data();
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(o[i], 0);
}

TEST_F(MixerFixture, FullVolumeMonoSample)
{
    setup(22050, 32, false);
    MixerVoice *v = make_constant(1000, 255);
    EXPECT_EQ(v->pan, -0x8000);
    EXPECT_EQ(v->left.level, 31);
    EXPECT_EQ(v->right.level, 0);
    mixer_play(v);
    for (int x : render())
        ASSERT_EQ(x, 250);

    // The same voice on 16-bit output: clamped to 127, times 256.
    out.bits16 = 1;
    mixer_render(&out);
    const int16_t *o = (const int16_t *)bytes.data();
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(o[i], 122 * 256);
}

TEST_F(MixerFixture, StereoPans)
{
    setup(22050, 32, true);
    MixerVoice *v = make_constant(1000, 255);
    mixer_play(v);
    // Centre: level 15 on both sides.
    mixer_render(&out);
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(bytes[2 * i], 128 + 59);
        ASSERT_EQ(bytes[2 * i + 1], 128 + 59);
    }
    // Hard right: the left side fades at the next crossing; a constant waveform never crosses, so
    // use a fresh voice instead.
    MixerVoice *r = make_constant(1000, 150);
    mixer_set_pan(r, 0x7FFF);
    mixer_stop(v);
    mixer_play(r);
    mixer_render(&out);  // v finishes at its old level (no crossing) and is unlinked
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(bytes[2 * i], 128 + 59);
        ASSERT_EQ(bytes[2 * i + 1], 128 + 59 + 20);
    }
    mixer_render(&out);
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(bytes[2 * i], 128);
        ASSERT_EQ(bytes[2 * i + 1], 128 + 20);
    }
}

TEST_F(MixerFixture, LevelsOverVolumeAndPan)
{
    struct Case {
        int volume, pan;
        int stored_volume, stored_pan, left, right;
    } cases[] = {
        {0x7FFF, 0, 0x7FFF, 0, 15, 15},
        {0x7FFF, -0x8000, 0x7FFF, -0x8000, 31, 0},
        {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0, 31},
        {0x4000, 0, 0x4000, 0, 7, 8},
        {0x7FFF, 0x4000, 0x7FFF, 0x4000, 7, 23},
        {0x8000, 0, 0x7FFF, 0, 15, 15},
        {-5, 0, 0, 0, 0, 0},
        {100000, -0x9000, 0x7FFF, -0x8000, 31, 0},
        {0x7FFF, 0x9000, 0x7FFF, 0x7FFF, 0, 31},
        {0x800, 0, 0x800, 0, 0, 1},
    };
    setup(22050, 16, true);
    MixerVoice *v = make_constant(100, 128);
    for (const Case &c : cases) {
        mixer_set_volume(v, c.volume);
        mixer_set_pan(v, c.pan);
        EXPECT_EQ(v->volume, c.stored_volume) << c.volume << " " << c.pan;
        EXPECT_EQ(v->pan, c.stored_pan) << c.volume << " " << c.pan;
        EXPECT_EQ(v->left.level, c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(v->right.level, c.right) << c.volume << " " << c.pan;
    }

    // Mono output forces the pan to the left whatever is asked.
    setup(22050, 16, false);
    MixerVoice *m = make_constant(100, 128);
    mixer_set_pan(m, 0);
    EXPECT_EQ(m->pan, -0x8000);
    mixer_set_volume(m, 0x7FFF);
    EXPECT_EQ(m->left.level, 31);
    EXPECT_EQ(m->right.level, 0);
}

TEST_F(MixerFixture, VolumeChangeOfPlayingVoiceMovesItsBucket)
{
    setup(22050, 16, true);
    MixerVoice *v = make_constant(100, 128);
    mixer_play(v);
    EXPECT_EQ(mixer_bucket_head(0, 15), &v->left);
    EXPECT_EQ(mixer_bucket_head(1, 15), &v->right);
    mixer_set_pan(v, 0x7FFF);
    EXPECT_EQ(mixer_bucket_head(0, 15), nullptr);
    EXPECT_EQ(mixer_bucket_head(0, 0), &v->left);
    EXPECT_EQ(mixer_bucket_head(1, 31), &v->right);
}

TEST_F(MixerFixture, VoiceBudgetHearsMostRecentAtEqualLevel)
{
    setup(22050, 32, false, false, 2);
    MixerVoice *a = make_constant(1000, 140);  // T31: 10
    MixerVoice *b = make_constant(1000, 150);  // T31: 20
    MixerVoice *c = make_constant(1000, 160);  // T31: 30
    ASSERT_EQ(t(31, 140), 10);
    ASSERT_EQ(t(31, 150), 20);
    ASSERT_EQ(t(31, 160), 30);
    mixer_play(a);
    mixer_play(b);
    mixer_play(c);
    for (int x : render())
        ASSERT_EQ(x, 128 + 20 + 30);
    mixer_render(&out);
    // The unheard voice still advances.
    EXPECT_EQ(mixer_position(a), 64);
    EXPECT_EQ(mixer_position(b), 64);
}

TEST_F(MixerFixture, VoiceBudgetKeepsTheLoudest)
{
    setup(22050, 32, false, false, 1);
    MixerVoice *loud = make_constant(1000, 160);
    MixerVoice *quiet = make_constant(1000, 255);
    mixer_set_volume(quiet, 0x4000);  // level 15
    mixer_play(loud);
    mixer_play(quiet);  // linked later, but one level lower
    for (int x : render())
        ASSERT_EQ(x, 128 + 30);
    // Stereo: every side entry costs one of the budget, loudest first.
    setup(22050, 32, true, false, 1);
    MixerVoice *r = make_constant(1000, 255);
    mixer_set_pan(r, 0x4000);  // left 7, right 23
    free_voice(loud);
    free_voice(quiet);
    mixer_play(r);
    mixer_render(&out);
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(bytes[2 * i], 128);
        ASSERT_EQ(bytes[2 * i + 1], 128 + t(23, 255));
    }
}

TEST_F(MixerFixture, LevelChangeWaitsForACrossing)
{
    // A square wave of period 20: ten samples of 200, ten of 56.
    std::vector<uint8_t> wave(2000);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = (i % 20) < 10 ? 200 : 56;
    setup(22050, 64, false);
    MixerVoice *v = make(wave);
    mixer_play(v);
    std::vector<int> first = render();
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(first[i], 128 + t(31, wave[i]));

    // Position 64 is the fifth sample of a high half: six more at the old level, then the new one.
    mixer_set_volume(v, 0x4000);
    ASSERT_EQ(v->left.level, 15);
    std::vector<int> second = render();
    for (int i = 0; i < 64; i++) {
        int level = i < 6 ? 31 : 15;
        ASSERT_EQ(second[i], 128 + t(level, wave[64 + i])) << i;
    }
    EXPECT_EQ(v->left.cur_level, 15);
}

TEST_F(MixerFixture, NoCrossingKeepsTheOldLevel)
{
    setup(22050, 64, false);
    MixerVoice *v = make_constant(5000, 200);
    mixer_play(v);
    render();
    mixer_set_volume(v, 0x2000);  // level 7
    for (int x : render())
        ASSERT_EQ(x, 128 + t(31, 200));
    // The wait lasts one fragment: the next one takes the new level.
    EXPECT_EQ(v->left.cur_level, 7);
    for (int x : render())
        ASSERT_EQ(x, 128 + t(7, 200));
}

TEST_F(MixerFixture, StopFinishesAtTheCrossingAndUnlinks)
{
    std::vector<uint8_t> wave(2000);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = (i % 8) < 4 ? 180 : 76;
    setup(22050, 32, false);
    MixerVoice *v = make(wave);
    mixer_play(v);
    render();  // position 32: a high half starts
    mixer_stop(v);
    std::vector<int> r = render();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(r[i], 128 + t(31, 180));
    for (int i = 4; i < 32; i++)
        EXPECT_EQ(r[i], 128);
    EXPECT_FALSE(v->flags & VOICE_PLAYING);
    EXPECT_EQ(mixer_bucket_head(0, 31), nullptr);
    EXPECT_EQ(mixer_position(v), 0);
}

TEST_F(MixerFixture, NonLoopingEnd)
{
    std::vector<uint8_t> s(100);
    for (int i = 0; i < 100; i++)
        s[i] = (uint8_t)(130 + i);
    s[99] = 0;  // the last sample is never played
    setup(22050, 64, false);
    MixerVoice *v = make(s);
    mixer_play(v);
    EXPECT_EQ(mixer_position(v), 0) << "restart pending";
    std::vector<int> a = render();
    EXPECT_EQ(mixer_position(v), 64);
    std::vector<int> b = render();
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(a[i], 128 + t(31, s[i]));
    for (int i = 0; i < 35; i++)
        ASSERT_EQ(b[i], 128 + t(31, s[64 + i])) << i;
    for (int i = 35; i < 64; i++)
        ASSERT_EQ(b[i], 128) << i;
    EXPECT_FALSE(v->flags & VOICE_PLAYING);
    EXPECT_EQ(mixer_position(v), 0);

    // Play again restarts it from the first sample.
    mixer_play(v);
    std::vector<int> c = render();
    EXPECT_EQ(c[0], 128 + t(31, s[0]));
}

TEST_F(MixerFixture, LoopingPassSkipsTheLastSample)
{
    std::vector<uint8_t> s(10);
    for (int i = 0; i < 10; i++)
        s[i] = (uint8_t)(140 + 10 * i);
    setup(22050, 30, false);
    MixerVoice *v = make(s);
    mixer_set_loop(v, 1);
    mixer_play(v);
    std::vector<int> r = render();
    for (int i = 0; i < 30; i++)
        ASSERT_EQ(r[i], 128 + t(31, s[i % 9])) << i;
    EXPECT_EQ(mixer_position(v), 3);
    EXPECT_TRUE(v->flags & VOICE_PLAYING);
    // The loop flag is the lowest bit.
    mixer_set_loop(v, 2);
    EXPECT_FALSE(v->flags & VOICE_LOOP);
}

TEST_F(MixerFixture, RingWrites)
{
    setup(22050, 16, false);
    MixerVoice *v = make_constant(32768, 128);
    uint8_t *data = sample_block_data(v->block);
    std::vector<uint8_t> ten(10);
    for (int i = 0; i < 10; i++)
        ten[i] = (uint8_t)(1 + i);
    EXPECT_EQ(mixer_write(v, 10, ten.data(), 32765), 1);
    EXPECT_EQ(data[32765], 1);
    EXPECT_EQ(data[32767], 3);
    EXPECT_EQ(data[0], 4);
    EXPECT_EQ(data[6], 10);
    EXPECT_EQ(data[7], 128);
    EXPECT_EQ(data[32764], 128);

    // Longer than the ring: only the last 32,768, from (offset + n - m) mod m.
    std::vector<uint8_t> big(40000);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (uint8_t)(i % 251);
    mixer_write(v, 40000, big.data(), 100);
    int start = (100 + 40000 - 32768) % 32768;
    for (int k = 0; k < 32768; k++)
        ASSERT_EQ(data[(start + k) % 32768], big[40000 - 32768 + k]) << k;

    // Offsets outside the ring wrap into it; nothing is written for no samples.
    memset(data, 128, 32768);
    mixer_write(v, 2, ten.data(), -1);
    EXPECT_EQ(data[32767], 1);
    EXPECT_EQ(data[0], 2);
    mixer_write(v, 1, ten.data() + 5, 32768 * 3 + 9);
    EXPECT_EQ(data[9], 6);
    mixer_write(v, 0, ten.data(), 5);
    mixer_write(v, -4, ten.data(), 5);
    EXPECT_EQ(data[5], 128);
    EXPECT_EQ(data[32768], 128) << "spare bytes untouched";
}

TEST_F(MixerFixture, HalfRateSoundIsStretched)
{
    setup(22050, 16, false);
    std::vector<uint8_t> s = {10, 20, 30, 40, 50};
    MixerVoice *v = make(s, 11025);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->block->length, 10);
    const uint8_t *d = sample_block_data(v->block);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(d[i], s[i / 2]);
    EXPECT_EQ(v->rate, 22050);

    // Five samples into three: step 1, remainder 2 of 3 adds one more on the second pick.
    MixerVoice *w = make({1, 2, 3, 4, 5}, 36750);
    ASSERT_EQ(w->block->length, 3);
    EXPECT_EQ(sample_block_data(w->block)[0], 1);
    EXPECT_EQ(sample_block_data(w->block)[1], 2);
    EXPECT_EQ(sample_block_data(w->block)[2], 4);
}

TEST_F(MixerFixture, CreateGuardsCountsAndRates)
{
    // At the readback rate a 32,768-sample sound overflows 32 bits on the way: 64-bit keeps it exact.
    setup(88320, 690, true);
    std::vector<uint8_t> ring(32768, 128);
    MixerVoice *v = make(ring, 44100);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->block->length, 65625);  // 32768 x 88320 / 44100

    uint8_t one = 128;
    EXPECT_EQ(mixer_create_sound(&out, 0, &one, 0), nullptr);
    EXPECT_EQ(mixer_create_sound(&out, -5, &one, 0), nullptr);
    EXPECT_EQ(mixer_create_sound(&out, 1, &one, 1000000), nullptr) << "shrinks to no samples";
    EXPECT_EQ(mixer_create_sound(&out, 1, nullptr, 0), nullptr);
    MixerOutput dead = out;
    dead.rate = 0;
    EXPECT_EQ(mixer_create_sound(&dead, 1, &one, 0), nullptr);
}

TEST_F(MixerFixture, RateConversionSteps)
{
    setup(22050, 2000, false);
    MixerVoice *v = make_constant(30000, 200);
    mixer_set_loop(v, 1);
    mixer_play(v);
    // Half rate: the fraction step is 11025 x floor(2^31 / 22050) x 2, a little under one half.
    mixer_set_rate(v, 11025);
    render();
    EXPECT_EQ(mixer_position(v), 999);
    // Triple rate: three whole samples per output sample.
    mixer_set_rate(v, 66150);
    render();
    EXPECT_EQ(mixer_position(v), 999 + 6000);
}

TEST_F(MixerFixture, ZeroAndNegativeRatesHoldThePosition)
{
    setup(22050, 64, false);
    std::vector<uint8_t> s(100, 128);
    s[0] = 170;
    MixerVoice *v = make(s);
    mixer_set_loop(v, 1);
    mixer_play(v);
    mixer_set_rate(v, 0);
    for (int x : render())
        ASSERT_EQ(x, 128 + t(31, 170));
    mixer_set_rate(v, -500);
    render();
    EXPECT_EQ(mixer_position(v), 0);
    // Silent voices advance by whole samples; a zero rate does not move them either.
    mixer_set_volume(v, 0);
    render();
    render();
    EXPECT_EQ(mixer_position(v), 0);
}

TEST_F(MixerFixture, TinyLoopingSoundsDoNotHang)
{
    setup(22050, 64, true);
    MixerVoice *one = make({200});
    MixerVoice *two = make({200, 60});
    mixer_set_loop(one, 1);
    mixer_set_loop(two, 1);
    mixer_set_rate(two, 22050 * 50);  // not even one sample per pass
    mixer_play(one);
    mixer_play(two);
    for (int i = 0; i < 3; i++)
        for (int x : render())
            ASSERT_EQ(x, 128);
}

// The silent side of a voice must not drag the audible side's position: a hard-right voice at an
// odd rate sounds exactly as the same voice on a mono output.
TEST_F(MixerFixture, AudibleSideKeepsExactPosition)
{
    std::vector<uint8_t> wave(3000);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = (uint8_t)(128 + ((i * 37) % 101) - 50);
    const int rate = 22050 * 3 / 4 + 7;

    setup(22050, 344, false);
    MixerVoice *mono = make(wave);
    mixer_set_loop(mono, 1);
    mixer_set_rate(mono, rate);
    mixer_play(mono);
    std::vector<int> expect;
    for (int f = 0; f < 12; f++)
        for (int x : render())
            expect.push_back(x);
    free_voice(mono);

    for (int pan : {0x7FFF, -0x8000}) {
        setup(22050, 344, true);
        MixerVoice *v = make(wave);
        mixer_set_loop(v, 1);
        mixer_set_rate(v, rate);
        mixer_set_pan(v, pan);
        mixer_play(v);
        std::vector<int> got;
        for (int f = 0; f < 12; f++)
            for (int x : render(pan > 0 ? 1 : 0))
                got.push_back(x);
        EXPECT_EQ(got, expect) << "pan " << pan;
        free_voice(v);
    }
}

TEST_F(MixerFixture, CloneSharesSamples)
{
    setup(22050, 16, true);
    MixerVoice *v = make_constant(64, 128);
    mixer_set_loop(v, 1);
    mixer_set_volume(v, 0x1234);
    mixer_set_pan(v, 0x100);
    mixer_play(v);
    MixerVoice *c = mixer_clone_sound(v);
    ASSERT_NE(c, nullptr);
    voices.push_back(c);
    EXPECT_EQ(c->block, v->block);
    EXPECT_EQ(v->block->refcount, 2);
    EXPECT_EQ(c->volume, 0x1234);
    EXPECT_EQ(c->pan, 0x100);
    EXPECT_EQ(c->flags, VOICE_LOOP | VOICE_STEREO);
    EXPECT_EQ(c->left.cur_level, 0);
    uint8_t x = 77;
    mixer_write(c, 1, &x, 3);
    EXPECT_EQ(sample_block_data(v->block)[3], 77);
    free_voice(v);
    EXPECT_EQ(c->block->refcount, 1);
}

} // namespace
