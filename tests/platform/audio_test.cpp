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

// Drives the public audio calls from outside and checks what they leave behind: return values, the
// current driver, the mixer's lists, rendered bytes and lines in the log. Each test starts with a
// log file of its own and default options, opens a driver, and may change the options first,
// because a driver reads them as it opens. The readback driver serves as the measuring tool: it
// hands the mixed bytes back to the test, so a voice that should not be heard shows up as a byte
// other than 128. Teardown closes whatever driver is still open, so a test may end without
// closing. The later tests check that a sound works only under the open that made it.
struct AudioTest : testing::Test {
    std::string log_path;

    void SetUp() override
    {
        static int serial;
        // The counter is static, so it keeps rising across tests and across repeated calls within
        // one test. A line found by logged() therefore cannot come from an earlier run of SetUp.
        log_path = std::string(test_home_dir()) + "/audio-" + std::to_string(++serial) + ".txt";
        wexl_log_reset_for_tests();
        std::string naming = "WEXL_LOGFILE=" + log_path;
        wexl_log_raw(naming.c_str());
        set_options("[messagebox:no]");
    }
    void TearDown() override
    {
        // Null is enough to close the current driver: several tests leave one open, and the check
        // below expects none afterwards.
        wexl_audio_close(nullptr);
        EXPECT_EQ(audio_current_driver(), nullptr);
        set_options("[messagebox:no]");
    }
    static void set_options(const char *text)
    {
        setenv("WEXL_OPTIONS", text, 1);
        // The environment outlives a test, and the options have to be read afresh after it
        // changes. Call this before opening a driver.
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
    SoundTag never_handed_out{};  // never touched without a driver
    // The handle points at a zeroed tag, not at a real voice. Each call has to give up before
    // using it as one, and the null driver field is checked again at the end.
    WexlSound *fake = (WexlSound *)&never_handed_out;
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
    EXPECT_EQ(never_handed_out.driver, nullptr);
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
    // A fragment holds 690 samples for each of two sides at one byte each, so 1,380 bytes. In
    // unsigned 8-bit sound 128 is the zero line.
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
    // One sound sample is used per output sample here, so three fragments reach 2070. That is well
    // short of 32768, so the loop has not wrapped yet.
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
    // Five bytes at offset 10 fill 10 to 14. Byte 15 must keep its 128, which catches a swapped
    // length and offset as well as a write that runs on.
    EXPECT_EQ(wexl_sound_write(s, 5, five, 10), 1);
    const uint8_t *data = sample_block_data(((MixerVoice *)s)->block);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(data[10 + i], five[i]);
    EXPECT_EQ(data[15], 128);

    // The clone shares the data; freeing the original leaves the clone whole.
    WexlSound *c = wexl_sound_clone(s);
    ASSERT_NE(c, nullptr);
    wexl_sound_free(s);
    // Byte 12 is five[2], so 3. It is read after the original has gone, so the block has to live
    // as long as the last voice that uses it.
    EXPECT_EQ(sample_block_data(((MixerVoice *)c)->block)[12], 3);
    wexl_sound_free(c);
}

TEST_F(AudioTest, OpenWhileOpenKeepsTheCurrentDriver)
{
    WexlAudio *audio = wexl_audio_open_readback(nullptr, 22050, 344);
    ASSERT_NE(audio, nullptr);
    // A second open gives null, not the handle already in use, and the first handle must go on
    // rendering.
    EXPECT_EQ(wexl_audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), &g_readback_driver);
    EXPECT_NE(wexl_audio_render(audio), nullptr);
}

TEST_F(AudioTest, ReadbackRefusesBadFormats)
{
    struct {
        // Zero and negative values are refused for both fields. The last case has a positive size,
        // but 1 << 30 samples at two bytes each need 2^31 bytes, one more than a 32-bit int can
        // hold.
        int rate, samples;
    } bad[] = {{0, 690}, {-88320, 690}, {88320, 0}, {88320, -1}, {88320, 1 << 30}};
    for (auto &b : bad) {
        EXPECT_EQ(wexl_audio_open_readback(nullptr, b.rate, b.samples), nullptr) << b.rate << " " << b.samples;
        EXPECT_EQ(audio_current_driver(), nullptr);
    }
}

TEST_F(AudioTest, VoiceLimitSettingIsRangeChecked)
{
    // The accepted range is 1 to 256 with both ends included. A value outside it does not stop the
    // open: the limit falls back to 16 and a line is logged. The last case does not even fit in 32
    // bits.
    struct Case {
        const char *options;
        int limit;
        bool refused;
    } cases[] = {
        {"", 16, false},
        {"[sound-channels:1]", 1, false},
        {"[sound-channels:256]", 256, false},
        {"[sound-channels:0]", 16, true},
        {"[sound-channels:-4]", 16, true},
        {"[sound-channels:257]", 16, true},
        {"[sound-channels:99999999999]", 16, true},
    };
    for (const Case &c : cases) {
        // Run again for each case to get a new log file. Otherwise the refusal logged by one case
        // would still be found in the next.
        SetUp();
        set_options((std::string("[messagebox:no]") + c.options).c_str());
        WexlAudio *audio = wexl_audio_open_readback(nullptr, 22050, 64);
        ASSERT_NE(audio, nullptr) << c.options;
        EXPECT_EQ(((const MixerOutput *)audio)->voice_limit, c.limit) << c.options;
        EXPECT_EQ(logged("unrecognized setting for sound-channels\n"), c.refused) << c.options;
        wexl_audio_close(audio);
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
    // The voice on the right holds samples of 150, so it would lift this byte above 128 if it were
    // mixed. With a limit of 1 the left entry uses up the whole allowance.
    EXPECT_EQ(frag[1], 128);
    wexl_sound_free(sa);
    wexl_sound_free(sb);
}

TEST_F(AudioTest, NeitherLiveDriverWanted)
{
    set_options("[messagebox:no][dsnd:no][waveout:no]");
    // With both live drivers switched off the open fails. It does not fall back to the readback
    // driver.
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
    // The output was there before the switch and is gone after it. The log line checked next shows
    // that the audio thread had ended by the time the readback open returned.
    EXPECT_EQ(waveout_mixer_output(), nullptr);
    EXPECT_TRUE(logged("Audio thread end\n"));
    EXPECT_EQ(audio_current_driver(), &g_readback_driver);
    wexl_audio_close(rb);

    // And a live driver can open again afterwards.
    ASSERT_NE(wexl_audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), &g_waveout_driver);
}

// ---- Sounds belong to the open that made them ----

// Every call on a sound of a closed open does nothing: 0 or null, the sound untouched.
void expect_refused(WexlSound *s, const char *what)
{
    // Freeing is left out on purpose: callers test a sound here and free it themselves later, so
    // the handle must still be theirs after all these refusals.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(wexl_sound_clone(s), nullptr) << what;
    EXPECT_EQ(wexl_sound_play(s), 0) << what;
    EXPECT_EQ(wexl_sound_stop(s), 0) << what;
    EXPECT_EQ(wexl_sound_set_rate(s, 11025), 0) << what;
    EXPECT_EQ(wexl_sound_set_volume(s, 100), 0) << what;
    EXPECT_EQ(wexl_sound_set_pan(s, 100), 0) << what;
    EXPECT_EQ(wexl_sound_set_loop(s, 1), 0) << what;
    EXPECT_EQ(wexl_sound_position(s), 0) << what;
    EXPECT_EQ(wexl_sound_write(s, 4, bytes, 0), 0) << what;
}

bool mixer_buckets_empty()
{
    // The lists are reached without naming an output, so they are shared by whatever opens next. A
    // voice left linked on either side at any of the 32 levels would be mixed into a later
    // driver's sound.
    for (int side = 0; side < 2; side++)
        for (int level = 0; level < 32; level++)
            if (mixer_bucket_head(side, level))
                return false;
    return true;
}

// A fragment of the readback driver that is silence from end to end.
bool renders_silence(WexlAudio *rb)
{
    const MixerOutput *out = (const MixerOutput *)rb;
    const uint8_t *frag = wexl_audio_render(rb);
    // A failed render counts as not silent, so a missing fragment cannot pass for a quiet one.
    // Each call also moves playing voices on by one fragment.
    if (!frag)
        return false;
    for (int i = 0; i < out->samples * 2; i++)
        if (frag[i] != 128)
            return false;
    return true;
}

// A loud looping sound, playing.
WexlSound *play_loud(WexlAudio *audio)
{
    std::vector<uint8_t> loud(4000, 255);
    WexlSound *s = wexl_sound_create(audio, (int)loud.size(), loud.data(), 0);
    if (s) {
        // Looping keeps the sound going for as long as a test needs it, so silence found later
        // cannot simply mean that the 4,000 samples ran out.
        wexl_sound_set_loop(s, 1);
        wexl_sound_play(s);
    }
    return s;
}

// A "dsnd" sound played after the readback driver has replaced "dsnd" never reaches the mixer.
TEST_F(AudioTest, DsndSoundsAreRefusedOnceReadbackReplacesDsnd)
{
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio_current_driver(), &g_dsnd_driver);
    WexlSound *s = play_loud(audio);
    ASSERT_NE(s, nullptr);
    WexlSound *c = wexl_sound_clone(s);
    ASSERT_NE(c, nullptr);

    WexlAudio *rb = wexl_audio_open_readback(nullptr, 22050, 344);
    ASSERT_NE(rb, nullptr);
    expect_refused(s, "dsnd sound");
    expect_refused(c, "dsnd clone");
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // The old output handle is refused as well, not only the sounds made on it.
    EXPECT_EQ(wexl_sound_create(audio, 4, bytes, 0), nullptr) << "made on the closed output";
    EXPECT_TRUE(mixer_buckets_empty());
    EXPECT_TRUE(renders_silence(rb));
    wexl_sound_free(s);
    wexl_sound_free(c);

    // The readback driver's own sounds play.
    WexlSound *own = play_loud(rb);
    ASSERT_NE(own, nullptr);
    // This also proves the silence check above: the same function does notice a voice that is
    // really linked.
    EXPECT_FALSE(renders_silence(rb));
    wexl_sound_free(own);
}

// Closing a driver frees its sounds; after it opens again the old sounds, and their clones, are
// refused while new ones work.
TEST_F(AudioTest, SoundsOfAClosedOpenAreRefusedAfterReopening)
{
    struct Case {
        const char *driver_name;
        const char *options;
        const AudioDriver *driver;
    } cases[] = {
        {"dsnd", "[messagebox:no]", &g_dsnd_driver},
        {"waveout", "[messagebox:no][dsnd:no]", &g_waveout_driver},
        {"readback", "[messagebox:no]", &g_readback_driver},
    };
    for (const Case &c : cases) {
        set_options(c.options);
        // The readback driver has an open call of its own, so the choice is wrapped here to let
        // one loop body serve all three drivers.
        auto open = [&]() {
            return c.driver == &g_readback_driver ? wexl_audio_open_readback(nullptr, 22050, 344)
                                                  : wexl_audio_open(nullptr);
        };
        WexlAudio *audio = open();
        ASSERT_NE(audio, nullptr) << c.driver_name;
        ASSERT_EQ(audio_current_driver(), c.driver) << c.driver_name;
        WexlSound *s = play_loud(audio);
        ASSERT_NE(s, nullptr) << c.driver_name;
        WexlSound *clone = wexl_sound_clone(s);
        ASSERT_NE(clone, nullptr) << c.driver_name;
        // A clone is played in its own right, so the close has two voices to unlink where the
        // driver uses the mixer.
        wexl_sound_play(clone);
        wexl_audio_close(audio);
        EXPECT_TRUE(mixer_buckets_empty()) << c.driver_name << ": closing unlinks its voices";

        audio = open();
        ASSERT_NE(audio, nullptr) << c.driver_name;
        // The same driver is current again, so comparing drivers could not tell old sounds from
        // new ones. The refusal has to depend on which open made the sound.
        expect_refused(s, c.driver_name);
        expect_refused(clone, c.driver_name);
        WexlSound *fresh = play_loud(audio);
        ASSERT_NE(fresh, nullptr) << c.driver_name;
        WexlSound *fresh_clone = wexl_sound_clone(fresh);
        EXPECT_NE(fresh_clone, nullptr) << c.driver_name;
        wexl_sound_free(fresh_clone);
        wexl_sound_free(fresh);
        wexl_sound_free(s);
        wexl_sound_free(clone);
        wexl_audio_close(audio);
    }
}

// Freeing a "waveout" sound after the close leaves nothing linked to be mixed by the next open.
TEST_F(AudioTest, WaveoutSoundFreedAfterCloseIsNotMixedAgain)
{
    set_options("[messagebox:no][dsnd:no]");
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio_current_driver(), &g_waveout_driver);
    WexlSound *s = play_loud(audio);
    ASSERT_NE(s, nullptr);
    wexl_audio_close(audio);
    // The order matters: the free comes when the driver is already closed, and it must not put the
    // voice back or leave it in the lists. The readback driver opened next mixes from those lists
    // and would make it heard.
    wexl_sound_free(s);

    WexlAudio *rb = wexl_audio_open_readback(nullptr, 22050, 344);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(mixer_buckets_empty());
    EXPECT_TRUE(renders_silence(rb));
}

} // namespace
