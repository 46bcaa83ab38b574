// The audio interface: driver choice, calls without a driver, and the readback driver.
#include "platform/audio_internal.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct AudioTest : testing::Test {
    std::string log_path;

    void SetUp() override
    {
        static int serial;
        log_path = std::string(test_home_dir()) + "/audio-" + std::to_string(++serial) + ".txt";
        wexl_log_reset_for_tests();
        std::string naming = "WEXL_LOGFILE=" + log_path;
        wexl_log_raw(naming.c_str());
        set_options("[messagebox:no]");
    }
    void TearDown() override
    {
        wexl_audio_close(nullptr);
        EXPECT_EQ(audio_current_driver(), nullptr);
        set_options("[messagebox:no]");
    }
    static void set_options(const char *text)
    {
        setenv("WEXL_OPTIONS", text, 1);
        wexl_options_reset_for_tests();
    }
    std::string log_text()
    {
        std::string text;
        test_read_file(log_path, &text);
        return text;
    }
    bool logged(const char *line) { return log_text().find(line) != std::string::npos; }
};

TEST_F(AudioTest, WithoutADriverEveryCallDoesNothing)
{
    ASSERT_EQ(audio_current_driver(), nullptr);
    uint8_t samples[4] = {1, 2, 3, 4};
    WexlSound *fake = (WexlSound *)samples;  // never touched without a driver
    EXPECT_EQ(wexl_audio_update(nullptr), 0);
    EXPECT_EQ(wexl_audio_render(nullptr), nullptr);
    EXPECT_EQ(wexl_sound_create(nullptr, 4, samples, 0), nullptr);
    EXPECT_EQ(wexl_sound_clone(fake), nullptr);
    wexl_sound_free(fake);
    EXPECT_EQ(wexl_sound_play(fake), 0);
    EXPECT_EQ(wexl_sound_stop(fake), 0);
    EXPECT_EQ(wexl_sound_set_rate(fake, 100), 0);
    EXPECT_EQ(wexl_sound_set_volume(fake, 100), 0);
    EXPECT_EQ(wexl_sound_set_pan(fake, 100), 0);
    EXPECT_EQ(wexl_sound_set_loop(fake, 1), 0);
    EXPECT_EQ(wexl_sound_position(fake), 0);
    EXPECT_EQ(wexl_sound_write(fake, 4, samples, 0), 0);
    wexl_audio_close(nullptr);
    EXPECT_EQ(samples[0], 1);
}

TEST_F(AudioTest, ReadbackGivesTickFragments)
{
    WexlAudio *audio = wexl_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio_current_driver(), &g_readback_driver);
    const MixerOutput *out = (const MixerOutput *)audio;
    EXPECT_EQ(out->samples, 690);
    EXPECT_EQ(out->rate, 88320);
    EXPECT_TRUE(out->stereo);
    EXPECT_FALSE(out->bits16);
    EXPECT_EQ(out->voice_limit, 16);
    EXPECT_TRUE(logged("Opening readback audio...\n"));
    EXPECT_TRUE(logged("Audio opened!\n"));

    const uint8_t *frag = wexl_audio_render(audio);
    ASSERT_NE(frag, nullptr);
    for (int i = 0; i < 1380; i++)
        ASSERT_EQ(frag[i], 128) << i;

    // A full-volume centred voice: level 15 on both sides in every one of the 1,380 bytes.
    std::vector<uint8_t> loud(32768, 255);
    WexlSound *s = wexl_sound_create(audio, (int)loud.size(), loud.data(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(wexl_sound_set_loop(s, 1), 1);
    EXPECT_EQ(wexl_sound_play(s), 1);
    for (int k = 0; k < 3; k++) {
        frag = wexl_audio_render(audio);
        for (int i = 0; i < 1380; i++)
            ASSERT_EQ(frag[i], 128 + 59) << i;
    }
    EXPECT_EQ(wexl_sound_position(s), 3 * 690);
    EXPECT_EQ(wexl_audio_update(audio), 1);
    wexl_sound_free(s);
}

TEST_F(AudioTest, WriteTakesLengthSamplesThenOffset)
{
    WexlAudio *audio = wexl_audio_open_readback(nullptr, 22050, 344);
    ASSERT_NE(audio, nullptr);
    std::vector<uint8_t> silence(32768, 128);
    WexlSound *s = wexl_sound_create(audio, 32768, silence.data(), 0);
    ASSERT_NE(s, nullptr);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(wexl_sound_write(s, 5, five, 10), 1);
    const uint8_t *data = sample_block_data(((MixerVoice *)s)->block);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(data[10 + i], five[i]);
    EXPECT_EQ(data[15], 128);

    // The clone shares the data; freeing the original leaves the clone whole.
    WexlSound *c = wexl_sound_clone(s);
    ASSERT_NE(c, nullptr);
    wexl_sound_free(s);
    EXPECT_EQ(sample_block_data(((MixerVoice *)c)->block)[12], 3);
    wexl_sound_free(c);
}

TEST_F(AudioTest, OpenWhileOpenKeepsTheCurrentDriver)
{
    WexlAudio *audio = wexl_audio_open_readback(nullptr, 22050, 344);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(wexl_audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), &g_readback_driver);
    EXPECT_NE(wexl_audio_render(audio), nullptr);
}

TEST_F(AudioTest, ReadbackRefusesBadFormats)
{
    struct {
        int rate, samples;
    } bad[] = {{0, 690}, {-88320, 690}, {88320, 0}, {88320, -1}, {88320, 1 << 30}};
    for (auto &b : bad) {
        EXPECT_EQ(wexl_audio_open_readback(nullptr, b.rate, b.samples), nullptr) << b.rate << " " << b.samples;
        EXPECT_EQ(audio_current_driver(), nullptr);
    }
}

TEST_F(AudioTest, ReadbackVoiceLimitFromSetting)
{
    set_options("[messagebox:no][sound-channels:1]");
    WexlAudio *audio = wexl_audio_open_readback(nullptr, 22050, 64);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(((const MixerOutput *)audio)->voice_limit, 1);
    std::vector<uint8_t> a(1000, 160), b(1000, 150);
    WexlSound *sa = wexl_sound_create(audio, 1000, a.data(), 0);
    WexlSound *sb = wexl_sound_create(audio, 1000, b.data(), 0);
    wexl_sound_set_pan(sa, -0x8000);  // left level 31
    wexl_sound_set_pan(sb, 0x7FFF);   // right level 31
    wexl_sound_play(sa);
    wexl_sound_play(sb);
    // One side entry is heard: the right list is walked after the left one at the same level.
    const uint8_t *frag = wexl_audio_render(audio);
    EXPECT_EQ(frag[0], 128 + 30);
    EXPECT_EQ(frag[1], 128);
    wexl_sound_free(sa);
    wexl_sound_free(sb);
}

TEST_F(AudioTest, NeitherLiveDriverWanted)
{
    set_options("[messagebox:no][dsnd:no][waveout:no]");
    EXPECT_EQ(wexl_audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), nullptr);
}

TEST_F(AudioTest, DriverOrderDsndThenWaveout)
{
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio_current_driver(), &g_dsnd_driver);
    wexl_audio_close(audio);

    set_options("[messagebox:no][dsnd:no]");
    audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio_current_driver(), &g_waveout_driver);
    wexl_audio_close(audio);
    EXPECT_EQ(audio_current_driver(), nullptr);
    EXPECT_TRUE(logged("Closing audio\n"));
}

// Opening readback over a live driver closes the live one properly instead of leaving it running.
TEST_F(AudioTest, ReadbackOverALiveDriverClosesIt)
{
    set_options("[messagebox:no][dsnd:no]");
    ASSERT_NE(wexl_audio_open(nullptr), nullptr);
    ASSERT_NE(waveout_mixer_output(), nullptr);
    WexlAudio *rb = wexl_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(waveout_mixer_output(), nullptr);
    EXPECT_TRUE(logged("Audio thread end\n"));
    EXPECT_EQ(audio_current_driver(), &g_readback_driver);
    wexl_audio_close(rb);

    // And a live driver can open again afterwards.
    ASSERT_NE(wexl_audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), &g_waveout_driver);
}

} // namespace
