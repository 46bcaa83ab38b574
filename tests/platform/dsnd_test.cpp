// The "dsnd" driver and its sound-buffer device on SDL's dummy audio driver: attenuation and pan law,
// buffers per sound, ring writes into buffer and copy, lost buffers, and the device's own mixing.
#include "platform/audio_internal.h"
#include "platform/sound_device_internal.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Checks the sound-buffer driver at three depths: the arithmetic that turns volume and pan into
// hundredths of a decibel, the driver's voices behind the public calls, and the device's own
// mixing. The fixture opens the real driver for each test and looks through the public handle at
// the voice inside, comparing its buffer with the copy of the samples kept beside it. Those two
// must agree after each write, because the copy is what refills a lost buffer. The last test
// builds a device directly and pauses it, so that its output can be checked sample by sample.
int A(int x) { return volume_to_attenuation(x); }

TEST(DsndLaw, AttenuationTable)
{
    // Silence is a floor of -10000, not minus infinity, and a negative volume lands on the same
    // floor as 0.
    EXPECT_EQ(A(-1), -10000);
    EXPECT_EQ(A(0), -10000);
    EXPECT_EQ(A(0x8000), 0);
    // 32 out of 0x8000 is 1/1024, or about -60.21 dB. Table entries are 32 apart, so 16 falls
    // midway: 3979 / 2 is 1989, which gives -8011.
    EXPECT_EQ(A(32), -6021);               // E[1] = trunc(2000 log10(97.66)) - 10000
    EXPECT_EQ(A(16), -10000 + 3979 / 2);   // halfway between E[0] and E[1], rounded down
    EXPECT_EQ(A(0x4000), -603);
    EXPECT_EQ(A(0x3FFF), -604);            // about -6 dB
    // The last table steps round to one hundredth of a decibel below 0.
    EXPECT_EQ(A(0x7FFE), -1);
    EXPECT_EQ(A(0x7FFF), -1);
    // Joining table entries with straight lines must not cause a dip: a higher volume may never
    // come out quieter than the one before it.
    for (int x = 1; x <= 0x7FFF; x++)
        ASSERT_GE(A(x), A(x - 1)) << x;
}

TEST(DsndLaw, VolumeAndPan)
{
    struct Case {
        int volume, pan, attenuation, buffer_pan;
    } cases[] = {
        {0x7FFF, 0, A(0x3FFF), 1},
        {0x7FFF, 0x7FFF, A(0x7FFE), 10000},
        {0x7FFF, -0x7FFF, A(0x7FFE), -10000},
        {0x7FFF, -0x8000, A(0x7FFE), -10000},
        {0x4000, 0x4000, A(0x3000), -A(0x3FFF)},
        {0, 0, -10000, 1},
        // Clamped before the product: no overflow, the same as the largest volume.
        {0x7FFFFFFF, 0, A(0x3FFF), 1},
        {-7, 0x7FFFFFFF, -10000, 10000},
    };
    for (const Case &c : cases) {
        int attenuation = 0, pan = 0;
        dsnd_volume_pan(c.volume, c.pan, &attenuation, &pan);
        EXPECT_EQ(attenuation, c.attenuation) << c.volume << " " << c.pan;
        EXPECT_EQ(pan, c.buffer_pan) << c.volume << " " << c.pan;
    }
}

struct DsndTest : testing::Test {
    WexlAudio *audio = nullptr;

    void SetUp() override
    {
        setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
        wexl_options_reset_for_tests();
        audio = wexl_audio_open(nullptr);
        ASSERT_NE(audio, nullptr);
        ASSERT_EQ(audio_current_driver(), &g_dsnd_driver);
    }
    void TearDown() override { wexl_audio_close(audio); }

    // The casts in these helpers hold only for sounds made by this driver, which SetUp has made
    // sure is the one open.
    static SndBuffer *buffer(WexlSound *s) { return ((DsndVoice *)s)->buffer; }
    static const uint8_t *copy(WexlSound *s) { return sample_block_data(((DsndVoice *)s)->block); }
    // The buffer's bytes, read through a lock of the whole buffer.
    static std::vector<uint8_t> contents(WexlSound *s)
    {
        uint8_t *p1, *p2;
        int n1, n2;
        // A lock of the whole length from 0 does not wrap, so the first region holds everything.
        // If the lock fails the result is empty, so callers check the size before indexing.
        int length = ((DsndVoice *)s)->block->length;
        std::vector<uint8_t> out;
        if (snd_buffer_lock(buffer(s), 0, length, &p1, &n1, &p2, &n2) != SND_OK)
            return out;
        out.assign(p1, p1 + n1);
        // The bytes are copied out first, since the pointers belong to the lock.
        snd_buffer_unlock(buffer(s));
        return out;
    }
};

TEST_F(DsndTest, RatesOfSounds)
{
    std::vector<uint8_t> data(1000, 128);
    WexlSound *own = wexl_sound_create(audio, 1000, data.data(), 0);
    // A rate of 0 means 22050 and leaves the rate open to change. Any other accepted rate is fixed
    // for the life of the sound.
    WexlSound *fixed = wexl_sound_create(audio, 1000, data.data(), 11025);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(fixed, nullptr);
    int f = 0;
    snd_buffer_get_frequency(buffer(own), &f);
    EXPECT_EQ(f, 22050);
    EXPECT_EQ(wexl_sound_set_rate(own, 44100), 1);
    snd_buffer_get_frequency(buffer(own), &f);
    EXPECT_EQ(f, 44100);
    // A sound made with a rate keeps it.
    EXPECT_EQ(wexl_sound_set_rate(fixed, 44100), 0);
    snd_buffer_get_frequency(buffer(fixed), &f);
    EXPECT_EQ(f, 11025);
    EXPECT_EQ(((DsndVoice *)own)->volume, 0x7FFF);
    EXPECT_EQ(((DsndVoice *)own)->pan, 0);

    EXPECT_EQ(wexl_sound_create(audio, 0, data.data(), 0), nullptr);
    EXPECT_EQ(wexl_sound_create(audio, -3, data.data(), 0), nullptr);
    EXPECT_EQ(wexl_sound_create(audio, 1000, data.data(), 5), nullptr);
    // Null does not mean failure here: this driver plays through its device and has no fragment to
    // hand out, while update still reports 1.
    EXPECT_EQ(wexl_audio_render(audio), nullptr);
    EXPECT_EQ(wexl_audio_update(audio), 1);
    wexl_sound_free(own);
    wexl_sound_free(fixed);
}

TEST_F(DsndTest, VolumeAndPanReachTheBuffer)
{
    std::vector<uint8_t> data(100, 128);
    WexlSound *s = wexl_sound_create(audio, 100, data.data(), 0);
    ASSERT_NE(s, nullptr);
    int att = 0, pan = 0;
    EXPECT_EQ(wexl_sound_set_volume(s, 0x7FFF), 1);
    snd_buffer_get_volume(buffer(s), &att);
    snd_buffer_get_pan(buffer(s), &pan);
    EXPECT_EQ(att, A(0x3FFF));
    EXPECT_EQ(pan, 1);
    // Pan is held between -0x7FFF and 0x7FFF, so both extremes are one step short of 0x8000 and
    // mirror each other.
    EXPECT_EQ(wexl_sound_set_pan(s, 0x8000), 1);
    EXPECT_EQ(((DsndVoice *)s)->pan, 0x7FFF);
    snd_buffer_get_volume(buffer(s), &att);
    snd_buffer_get_pan(buffer(s), &pan);
    EXPECT_EQ(att, A(0x7FFE));
    EXPECT_EQ(pan, 10000);
    EXPECT_EQ(wexl_sound_set_pan(s, -0x8000), 1);
    EXPECT_EQ(((DsndVoice *)s)->pan, -0x7FFF);
    EXPECT_EQ(wexl_sound_set_volume(s, 1 << 30), 1);
    snd_buffer_get_volume(buffer(s), &att);
    // The pan is still hard left from the call above, which is why the clamped volume gives
    // A(0x7FFE) and not the centred A(0x3FFF).
    EXPECT_EQ(att, A(0x7FFE));
    wexl_sound_free(s);
}

TEST_F(DsndTest, RingWritesIntoBufferAndCopy)
{
    std::vector<uint8_t> data(32768, 128);
    WexlSound *s = wexl_sound_create(audio, 32768, data.data(), 0);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> hundred(100);
    for (int i = 0; i < 100; i++)
        hundred[i] = (uint8_t)i;
    // From 32700 there are 68 bytes to the end, so 0 to 67 go there and 68 to 99 continue at the
    // start. Bytes 32 and 32699 lie just outside the write and must keep their 128.
    EXPECT_EQ(wexl_sound_write(s, 100, hundred.data(), 32700), 1);
    std::vector<uint8_t> b = contents(s);
    ASSERT_EQ(b.size(), 32768u);
    for (int i = 0; i < 68; i++) {
        ASSERT_EQ(b[32700 + i], i);
        ASSERT_EQ(copy(s)[32700 + i], i);
    }
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(b[i], 68 + i);
        ASSERT_EQ(copy(s)[i], 68 + i);
    }
    EXPECT_EQ(b[32], 128);
    EXPECT_EQ(b[32699], 128);

    // Offsets outside the sound wrap inside it; a write longer than the sound keeps its tail.
    const uint8_t two[2] = {7, 9};
    EXPECT_EQ(wexl_sound_write(s, 2, two, -1), 1);
    EXPECT_EQ(copy(s)[32767], 7);
    EXPECT_EQ(copy(s)[0], 9);
    // 32768 * 5 + 40 is five whole turns plus 40, so the byte lands at 40.
    EXPECT_EQ(wexl_sound_write(s, 1, two + 1, 32768 * 5 + 40), 1);
    EXPECT_EQ(contents(s)[40], 9);
    std::vector<uint8_t> big(40000);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (uint8_t)(i % 253);
    EXPECT_EQ(wexl_sound_write(s, 40000, big.data(), 0), 1);
    b = contents(s);
    // The first 7232 bytes would be overwritten by the end of the same write, so only the last
    // 32768 count. They begin at big[7232] and land at 7232, wrapping to 0 after 25536 bytes. The
    // pattern repeats every 253 bytes, so a byte from the wrong turn differs: position 0 must hold
    // 131 from big[32768], not the 0 of big[0].
    int start = (40000 - 32768) % 32768;
    for (int k = 0; k < 32768; k++) {
        ASSERT_EQ(b[(start + k) % 32768], big[40000 - 32768 + k]) << k;
        ASSERT_EQ(copy(s)[(start + k) % 32768], big[40000 - 32768 + k]) << k;
    }
    wexl_sound_free(s);
}

TEST_F(DsndTest, LostBufferIsRefilledFromTheCopy)
{
    std::vector<uint8_t> data(500);
    for (int i = 0; i < 500; i++)
        data[i] = (uint8_t)(i * 7);
    WexlSound *s = wexl_sound_create(audio, 500, data.data(), 0);
    ASSERT_NE(s, nullptr);
    snd_buffer_lose_for_tests(buffer(s));
    const uint8_t x = 1;
    EXPECT_EQ(wexl_sound_write(s, 1, &x, 10), 0) << "a lost buffer is restored and reports 0";
    // The result of 0 does not mean the data is gone: the copy took the byte, and a later refill
    // brings it into the buffer.
    EXPECT_EQ(copy(s)[10], 1);
    snd_buffer_lose_for_tests(buffer(s));
    // Scribble over the buffer memory as a lost device would, then play: it is refilled first.
    {
        uint8_t *p1, *p2;
        int n1, n2;
        // The buffer is restored for a moment because its memory is to be zeroed through a lock.
        // Losing it again then makes play do the refill.
        snd_buffer_restore(buffer(s));
        ASSERT_EQ(snd_buffer_lock(buffer(s), 0, 500, &p1, &n1, &p2, &n2), SND_OK);
        for (int i = 0; i < n1; i++)
            p1[i] = 0;
        snd_buffer_unlock(buffer(s));
        snd_buffer_lose_for_tests(buffer(s));
    }
    EXPECT_EQ(wexl_sound_play(s), 1);
    std::vector<uint8_t> b = contents(s);
    ASSERT_EQ(b.size(), 500u);
    // The expected data must include the byte written while the buffer was lost, since the refill
    // comes from the updated copy and not from the samples first given.
    data[10] = 1;
    EXPECT_EQ(b, data);
    wexl_sound_free(s);
}

TEST_F(DsndTest, PlayStopPositionAndClones)
{
    std::vector<uint8_t> data(22050, 200);
    WexlSound *s = wexl_sound_create(audio, 22050, data.data(), 0);
    ASSERT_NE(s, nullptr);
    // Any nonzero loop value is meant to be stored as 1. Looping also keeps the position moving
    // for the wait below, past the one second that 22050 samples last.
    EXPECT_EQ(wexl_sound_set_loop(s, 3), 1);
    EXPECT_EQ(((DsndVoice *)s)->loop, 1);
    EXPECT_EQ(wexl_sound_set_volume(s, 0x3000), 1);
    EXPECT_EQ(wexl_sound_play(s), 1);
    EXPECT_EQ(snd_buffer_is_playing(buffer(s)), SND_OK);
    int p1 = wexl_sound_position(s);
    EXPECT_TRUE(test_wait_until([&] { return wexl_sound_position(s) != p1; }, 5000));
    int p2 = wexl_sound_position(s);
    EXPECT_GE(p2, 0);
    EXPECT_LT(p2, 22050);

    WexlSound *c = wexl_sound_clone(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(((DsndVoice *)c)->volume, 0x3000);
    EXPECT_EQ(((DsndVoice *)c)->loop, 1);
    EXPECT_EQ(((DsndVoice *)c)->block, ((DsndVoice *)s)->block);
    // A clone takes over volume, loop flag and block, but not the playing state: it starts
    // stopped.
    EXPECT_NE(snd_buffer_is_playing(buffer(c)), SND_OK);
    // The duplicate shares the buffer memory.
    const uint8_t x = 9;
    wexl_sound_write(s, 1, &x, 5);
    EXPECT_EQ(contents(c)[5], 9);

    EXPECT_EQ(wexl_sound_stop(s), 1);
    EXPECT_NE(snd_buffer_is_playing(buffer(s)), SND_OK);
    wexl_sound_free(s);
    // The clone's buffer memory must survive the release of the buffer it was duplicated from.
    EXPECT_EQ(contents(c)[5], 9);
    EXPECT_EQ(wexl_sound_play(c), 1);
    wexl_sound_free(c);
}

// The device's own mixing, with its playback paused so that only the test drives it.
TEST(SoundBufferDevice, MixesWithAttenuationAndPan)
{
    SndDevice *d = snd_device_create();
    ASSERT_NE(d, nullptr);
    snd_device_pause(d, 1);
    int rate = snd_device_rate(d);
    ASSERT_GE(rate, SND_MIN_FREQUENCY);
    unsigned flags = SND_STATIC | SND_CTRL_VOLUME | SND_CTRL_PAN;
    // The buffer runs at the device's own rate, so one sample is used per output frame and the
    // positions below can be worked out exactly.
    SndBuffer *b = snd_buffer_create(d, rate, 1000, flags);
    ASSERT_NE(b, nullptr);
    uint8_t *p1, *p2;
    int n1, n2;
    ASSERT_EQ(snd_buffer_lock(b, 0, 1000, &p1, &n1, &p2, &n2), SND_OK);
    EXPECT_EQ(n1, 1000);
    EXPECT_EQ(p2, nullptr);
    for (int i = 0; i < n1; i++)
        p1[i] = 255;
    snd_buffer_unlock(b);

    std::vector<int16_t> out(2 * 100);
    snd_device_mix(d, out.data(), 100);
    EXPECT_EQ(out[0], 0) << "a stopped buffer is silent";

    struct Case {
        // Both fields are in hundredths of a decibel: -600 is a factor of 10^(-6/20), about 0.5,
        // and a pan of 2000 cuts the left side by 20 dB, to 0.1. The right side keeps its level
        // then.
        int attenuation, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {0, 10000, 0.0, 1.0},
        {0, -10000, 1.0, 0.0},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {0, 2000, 0.1, 1.0},
        {-10000, 0, 0.0, 0.0},
    };
    ASSERT_EQ(snd_buffer_play(b, 1), SND_OK);
    for (const Case &c : cases) {
        ASSERT_EQ(snd_buffer_set_volume(b, c.attenuation), SND_OK);
        ASSERT_EQ(snd_buffer_set_pan(b, c.pan), SND_OK);
        snd_device_mix(d, out.data(), 100);
        // A sample of 255 is 127 above the zero line, and 127 * 256 = 32512 in 16 bits. Sides
        // alternate, so 50 and 51 are the left and right of frame 25.
        EXPECT_NEAR(out[50], 127 * 256 * c.left, 2.0) << c.attenuation << " " << c.pan;
        EXPECT_NEAR(out[51], 127 * 256 * c.right, 2.0) << c.attenuation << " " << c.pan;
    }
    EXPECT_EQ(snd_buffer_set_volume(b, 1), SND_FAILED);
    EXPECT_EQ(snd_buffer_set_pan(b, 10001), SND_FAILED);
    EXPECT_EQ(snd_buffer_set_frequency(b, rate), SND_FAILED) << "no frequency control";

    // Played once, a buffer stops at its end; looping, it wraps.
    snd_buffer_set_volume(b, 0);
    snd_buffer_set_pan(b, 0);
    snd_buffer_set_position(b, 900);
    snd_buffer_play(b, 0);
    std::vector<int16_t> tail(2 * 200);
    snd_device_mix(d, tail.data(), 200);
    EXPECT_NE(snd_buffer_is_playing(b), SND_OK);
    // From 900 only 100 samples are left: frame 50 still sounds, frame 150 is past the end. The
    // looping run below uses all 200 frames and comes to 1100 - 1000 = 100.
    EXPECT_GT(tail[2 * 50], 30000);
    EXPECT_EQ(tail[2 * 150], 0);
    snd_buffer_set_position(b, 900);
    snd_buffer_play(b, 1);
    snd_device_mix(d, tail.data(), 200);
    int pos = -1;
    snd_buffer_get_position(b, &pos);
    EXPECT_EQ(pos, 100);
    EXPECT_EQ(snd_buffer_is_playing(b), SND_OK);

    // Locks that wrap give two regions; bad spans are refused.
    ASSERT_EQ(snd_buffer_lock(b, 990, 20, &p1, &n1, &p2, &n2), SND_OK);
    EXPECT_EQ(n1, 10);
    EXPECT_EQ(n2, 10);
    EXPECT_NE(p2, nullptr);
    snd_buffer_unlock(b);
    EXPECT_EQ(snd_buffer_lock(b, 1000, 1, &p1, &n1, &p2, &n2), SND_FAILED);
    EXPECT_EQ(snd_buffer_lock(b, -1, 1, &p1, &n1, &p2, &n2), SND_FAILED);
    EXPECT_EQ(snd_buffer_lock(b, 0, 1001, &p1, &n1, &p2, &n2), SND_FAILED);

    // The buffer goes before the device it was created on.
    snd_buffer_release(b);
    snd_device_release(d);
}

} // namespace
