// End to end: a scripted tone through the "waveout" driver on SDL's disk audio driver is, after its
// leading silence, byte for byte the readback driver's rendering of the same script at the same rate.
#include "platform/audio_internal.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int k_rate = 22050;

std::vector<uint8_t> make_tone()
{
    std::vector<uint8_t> tone(4410);
    for (size_t i = 0; i < tone.size(); i++) {
        double x = std::sin(2 * M_PI * (double)i / 63.0 + 1.0) * 0.8 + std::sin(2 * M_PI * (double)i / 17.0) * 0.15;
        tone[i] = (uint8_t)std::lround(128 + 127 * x);
    }
    return tone;
}

// Two voices at their own rates, volumes and pans, all set before play.
void start_script(WexlAudio *audio, WexlSound **a, WexlSound **b)
{
    std::vector<uint8_t> tone = make_tone();
    *a = wexl_sound_create(audio, (int)tone.size(), tone.data(), 0);
    *b = wexl_sound_create(audio, (int)tone.size(), tone.data(), 11025);
    ASSERT_NE(*a, nullptr);
    ASSERT_NE(*b, nullptr);
    wexl_sound_set_loop(*a, 1);
    wexl_sound_set_rate(*a, 17003);
    wexl_sound_set_volume(*a, 0x6000);
    wexl_sound_set_pan(*a, -0x2400);
    wexl_sound_set_loop(*b, 1);
    wexl_sound_set_volume(*b, 0x5000);
    wexl_sound_set_pan(*b, 0x3000);
    wexl_sound_play(*a);
    wexl_sound_play(*b);
}

size_t first_sound(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size(); i++)
        if ((uint8_t)bytes[i] != 128)
            return i;
    return bytes.size();
}

TEST(WaveoutEndToEnd, DiskOutputEqualsReadback)
{
    std::string disk = std::string(test_home_dir()) + "/waveout.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    setenv("WEXL_OPTIONS", "[messagebox:no][dsnd:no][sound-rate:22050]", 1);
    wexl_options_reset_for_tests();

    WexlAudio *audio = wexl_audio_open(nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio_current_driver(), &g_waveout_driver);
    const MixerOutput *out = waveout_mixer_output();
    ASSERT_TRUE(out->stereo);
    ASSERT_EQ(out->rate, k_rate);
    // Some silent fragments go out first; then the tone plays for a second (64 fragments) beyond the
    // mix-ahead, which a close may cut off.
    ASSERT_TRUE(test_wait_until([] { return waveout_fragment_count() >= waveout_mixahead() + 4; }, 5000));
    WexlSound *a, *b;
    start_script(audio, &a, &b);
    int from = waveout_fragment_count();
    ASSERT_TRUE(test_wait_until([&] { return waveout_fragment_count() >= from + 64 + waveout_mixahead(); }, 10000));
    wexl_sound_free(a);
    wexl_sound_free(b);
    wexl_audio_close(audio);

    std::string played;
    ASSERT_TRUE(test_read_file(disk, &played));

    WexlAudio *rb = wexl_audio_open_readback(nullptr, k_rate, k_rate / 64);
    ASSERT_NE(rb, nullptr);
    start_script(rb, &a, &b);
    std::string rendered;
    while (rendered.size() < played.size()) {
        const uint8_t *frag = wexl_audio_render(rb);
        rendered.append((const char *)frag, (size_t)(k_rate / 64) * 2);
    }
    wexl_sound_free(a);
    wexl_sound_free(b);
    wexl_audio_close(rb);

    size_t p0 = first_sound(played), r0 = first_sound(rendered);
    ASSERT_LT(p0, played.size()) << "nothing was heard";
    EXPECT_EQ(r0, 0u) << "the readback starts with the tone";
    EXPECT_EQ(p0 % 2, 0u) << "frames stay whole";
    size_t same = 0;
    while (p0 + same < played.size() && r0 + same < rendered.size() &&
           played[p0 + same] == rendered[r0 + same])
        same++;
    // At least half a second of the tone matched, and whatever follows is the silence after close.
    EXPECT_GE(same, (size_t)k_rate);
    for (size_t i = p0 + same; i < played.size(); i++)
        ASSERT_EQ((uint8_t)played[i], 128) << "byte " << i - p0 << " of the tone differs";
}

} // namespace
