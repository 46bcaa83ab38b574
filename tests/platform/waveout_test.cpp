// The "waveout" driver on SDL's dummy audio driver: settings, the mixing thread, mono devices, and a
// close that joins the thread promptly.
#include "platform/audio_internal.h"
#include "platform/sound_device_internal.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct WaveoutTest : testing::Test {
    std::string log_path;

    void SetUp() override
    {
        static int serial;
        log_path = std::string(test_home_dir()) + "/waveout-" + std::to_string(++serial) + ".txt";
        wexl_log_reset_for_tests();
        wexl_log_raw(("WEXL_LOGFILE=" + log_path).c_str());
        set_options("");
    }
    void TearDown() override
    {
        wexl_audio_close(nullptr);
        wave_set_test_channels(0);
        wave_set_test_stalled(0);
        waveout_set_poll_sleep_for_tests(0);
        set_options("");
    }
    static void set_options(const char *extra)
    {
        std::string text = std::string("[messagebox:no][dsnd:no]") + extra;
        setenv("WEXL_OPTIONS", text.c_str(), 1);
        wexl_options_reset_for_tests();
    }
    std::string log_text()
    {
        std::string text;
        test_read_file(log_path, &text);
        return text;
    }
    bool logged(const std::string &line) { return log_text().find(line) != std::string::npos; }
};

// Milliseconds that closing takes. The log's commits to disk are held meanwhile (a freshly built
// tree can make each one slow); the lines are committed right after.
static int64_t timed_close(WexlAudio *audio)
{
    wexl_log("\x13NOFLUSH");
    int64_t start = wexl_time_ms();
    wexl_audio_close(audio);
    int64_t took = wexl_time_ms() - start;
    wexl_log("\x13" "FLUSH");
    wexl_log("closed in %lld ms\n", (long long)took);
    return took;
}

TEST_F(WaveoutTest, SettingsAndTheirLogLines)
{
    struct Case {
        const char *options;
        int rate, samples, mixahead, mixahead_ms;
        bool rate_refused;
        int voice_limit = 16;
        bool channels_refused = false;
    } cases[] = {
        {"", 22050, 344, 8, 125, false},
        {"[sound-mixahead:1000]", 22050, 344, 32, 500, false},
        {"[sound-mixahead:5]", 22050, 344, 1, 15, false},
        {"[sound-mixahead:0]", 22050, 344, 1, 15, false},
        {"[sound-mixahead:99999999999]", 22050, 344, 32, 500, false},
        {"[sound-mixahead:-40]", 22050, 344, 1, 15, false},
        {"[sound-rate:44100]", 44100, 689, 8, 125, false},
        {"[sound-rate:8000]", 8000, 125, 8, 125, false},
        {"[sound-rate:4000]", 22050, 344, 8, 125, true},
        {"[sound-rate:0]", 22050, 344, 8, 125, true},
        {"[sound-rate:500000]", 22050, 344, 8, 125, true},
        {"[sound-channels:40]", 22050, 344, 8, 125, false, 40},
        {"[sound-channels:0]", 22050, 344, 8, 125, false, 16, true},
        {"[sound-channels:1000]", 22050, 344, 8, 125, false, 16, true},
    };
    for (const Case &c : cases) {
        SetUp();
        set_options(c.options);
        WexlAudio *audio = wexl_audio_open(nullptr);
        ASSERT_NE(audio, nullptr) << c.options;
        ASSERT_EQ(audio_current_driver(), &g_waveout_driver);
        const MixerOutput *out = waveout_mixer_output();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->rate, c.rate) << c.options;
        EXPECT_EQ(out->samples, c.samples) << c.options;
        EXPECT_EQ(waveout_mixahead(), c.mixahead) << c.options;
        EXPECT_EQ(out->voice_limit, c.voice_limit) << c.options;
        EXPECT_FALSE(out->bits16);
        EXPECT_TRUE(logged("Waveout rate: " + std::to_string(c.rate) + "\n")) << c.options;
        EXPECT_TRUE(logged("Waveout mixahead: " + std::to_string(c.mixahead_ms) + "\n")) << c.options;
        EXPECT_EQ(logged("unrecognized setting for sound-rate\n"), c.rate_refused) << c.options;
        EXPECT_EQ(logged("unrecognized setting for sound-channels\n"), c.channels_refused) << c.options;
        EXPECT_TRUE(logged("Waveout channels: " + std::to_string(c.voice_limit) + "\n")) << c.options;
        wexl_audio_close(audio);
    }
    EXPECT_TRUE(logged("Opening waveOut audio...\n"));
    EXPECT_TRUE(logged("Found a "));
    EXPECT_TRUE(logged("Waveout channels: 16\n"));
    EXPECT_TRUE(logged("Audio opened!\n"));
}

TEST_F(WaveoutTest, ThreadMixesAheadAndPlays)
{
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    int64_t opened = wexl_time_ms();
    std::vector<uint8_t> tone(22050);
    for (size_t i = 0; i < tone.size(); i++)
        tone[i] = (i / 25) % 2 ? 60 : 196;
    WexlSound *s = wexl_sound_create(audio, (int)tone.size(), tone.data(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(wexl_sound_set_loop(s, 1), 1);
    EXPECT_EQ(wexl_sound_play(s), 1);
    EXPECT_EQ(wexl_audio_render(audio), nullptr);
    EXPECT_EQ(wexl_audio_update(audio), 1);

    // The first mix-ahead fragments go out at once; after that one per fragment played (15.6 ms).
    EXPECT_TRUE(test_wait_until([] { return waveout_fragment_count() >= 8; }, 5000));
    // A thread running ahead of the device would show within 300 ms; a late one only counts fewer.
    while (wexl_time_ms() - opened < 300)
        wexl_sleep(0, 10000);
    int count = waveout_fragment_count();
    int64_t elapsed = wexl_time_ms() - opened;
    EXPECT_LE(count, 8 + elapsed * 64 / 1000 + 4) << "the thread must not run ahead of the device";
    int p1 = wexl_sound_position(s);
    EXPECT_TRUE(test_wait_until([&] { return wexl_sound_position(s) != p1; }, 5000))
        << "the mixer advances the voice";
    int p2 = wexl_sound_position(s);
    EXPECT_GE(p2, 0);
    EXPECT_LT(p2, 22050);

    // Sound calls from this thread while the audio thread mixes.
    for (int i = 0; i < 2000; i++) {
        wexl_sound_set_volume(s, i * 16);
        wexl_sound_set_pan(s, (i * 97) % 0xFFFF - 0x8000);
        wexl_sound_set_rate(s, 11025 + i);
        WexlSound *c = wexl_sound_clone(s);
        ASSERT_NE(c, nullptr);
        wexl_sound_play(c);
        uint8_t bytes[64] = {};
        wexl_sound_write(c, 64, bytes, i * 13);
        wexl_sound_free(c);
    }
    wexl_sound_free(s);
}

TEST_F(WaveoutTest, CloseJoinsTheThreadPromptly)
{
    for (int round = 0; round < 5; round++) {
        WexlAudio *audio = wexl_audio_open(nullptr);
        ASSERT_NE(audio, nullptr);
        wexl_sleep(0, round * 20000);
        EXPECT_LT(timed_close(audio), 500) << "round " << round;
        EXPECT_EQ(waveout_mixer_output(), nullptr);
    }
    std::string log = log_text();
    size_t begins = 0, ends = 0;
    for (size_t at = 0; (at = log.find("Audio thread begin\n", at)) != std::string::npos; at++)
        begins++;
    for (size_t at = 0; (at = log.find("Audio thread end\n", at)) != std::string::npos; at++)
        ends++;
    EXPECT_EQ(begins, 5u);
    EXPECT_EQ(ends, 5u);
    waveout_close(nullptr);
    EXPECT_TRUE(logged("Can't close audio, not open\n"));
}

// A device that stops taking fragments costs about a second of the clock, however long each of the
// thread's sleeps lasts; then it is reset and the thread goes on.
TEST_F(WaveoutTest, StalledDeviceIsResetAfterASecond)
{
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(test_wait_until([] { return waveout_fragment_count() > waveout_mixahead(); }, 5000));
    // Every sleep lasts 100 ms, as on a machine whose cores are all busy: a wait that counted 15 ms
    // per sleep would last nearly seven seconds.
    waveout_set_poll_sleep_for_tests(100);
    int64_t stalled_at = wexl_time_ms();
    wave_set_test_stalled(1);
    ASSERT_TRUE(test_wait_until([&] { return logged("Audio thread: Timeout on fragment "); }, 15000))
        << log_text();
    int64_t took = wexl_time_ms() - stalled_at;
    EXPECT_GE(took, 500);
    EXPECT_LT(took, 3000) << "the second is measured on the clock";

    int stalled_count = waveout_fragment_count();
    waveout_set_poll_sleep_for_tests(0);
    wave_set_test_stalled(0);
    EXPECT_TRUE(test_wait_until([&] { return waveout_fragment_count() > stalled_count; }, 5000))
        << "mixing goes on after the reset";

    // A close while the device stalls does not wait out the second.
    wave_set_test_stalled(1);
    wexl_sleep(0, 100000);
    EXPECT_LT(timed_close(audio), 500);
}

// Making a long sound copies and converts its samples before the audio lock is taken, so the thread
// goes on mixing while the game's thread makes one long sound after another for half a second (a lock
// held throughout each would starve it).
TEST_F(WaveoutTest, MakingLongSoundsDoesNotHoldUpMixing)
{
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(test_wait_until([] { return waveout_fragment_count() > waveout_mixahead(); }, 5000));
    std::vector<uint8_t> data(8 << 20, 128);  // at half the output rate: 16 Mi samples to make
    int before = waveout_fragment_count();
    int64_t started = wexl_time_ms();
    int made = 0;
    while (wexl_time_ms() - started < 500 || made < 3) {
        WexlSound *s = wexl_sound_create(audio, (int)data.size(), data.data(), 11025);
        ASSERT_NE(s, nullptr);
        wexl_sound_free(s);
        made++;
    }
    int mixed = waveout_fragment_count() - before;
    int64_t took = wexl_time_ms() - started;
    // 32 fragments would play in the half second; a loaded machine may mix fewer, never so few.
    EXPECT_GE(mixed, 8) << made << " sounds made in " << took << " ms";
}

TEST_F(WaveoutTest, SecondOpenIsRefused)
{
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(wexl_audio_open(nullptr), nullptr);
    EXPECT_EQ(waveout_open(nullptr), nullptr);
    EXPECT_TRUE(logged("Audio already open\n"));
    EXPECT_NE(waveout_mixer_output(), nullptr) << "the open driver is untouched";
}

TEST_F(WaveoutTest, MonoDeviceForcesPanLeft)
{
    wave_set_test_channels(1);
    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    const MixerOutput *out = waveout_mixer_output();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(out->stereo);
    uint8_t data[100];
    for (int i = 0; i < 100; i++)
        data[i] = 128;
    WexlSound *s = wexl_sound_create(audio, 100, data, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(((MixerVoice *)s)->pan, -0x8000);
    wexl_sound_set_pan(s, 0x7FFF);
    EXPECT_EQ(((MixerVoice *)s)->pan, -0x8000);
    EXPECT_EQ(((MixerVoice *)s)->left.level, 31);
    wexl_sound_free(s);
}

TEST_F(WaveoutTest, NoAudioDevice)
{
    const char *saved = getenv("SDL_AUDIODRIVER");
    std::string keep = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    set_options("");
    setenv("WEXL_OPTIONS", "[messagebox:no]", 1);  // both drivers tried
    wexl_options_reset_for_tests();
    EXPECT_EQ(wexl_audio_open(nullptr), nullptr);
    EXPECT_EQ(audio_current_driver(), nullptr);
    EXPECT_TRUE(logged("Opening waveOut audio...\n"));
    EXPECT_TRUE(logged("No audio device\n"));
    if (saved)
        setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

} // namespace
