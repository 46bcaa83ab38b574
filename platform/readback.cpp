// The readback driver: the software mixer rendered into memory one fragment at a time, for capture.
// All calls come from the game's thread; no lock.
#include "platform/audio_internal.h"
#include "platform/wexl_base.h"

#include <cstdlib>

// Renders the mixer on demand into one static output whose address serves as the audio handle.
// Opening allocates the buffers, each render call fills them with the next fragment, and closing
// retires the voices and frees the memory. The rb_ functions only cast the opaque sound handles
// and pass the calls on to the mixer.
static MixerOutput s_output;
static void *s_block;

// Large enough for any sane capture; keeps 10 x samples inside an int.
enum { READBACK_MAX_FRAGMENT = 1 << 24 };

WexlAudio *readback_open(WexlWindow *, int rate, int samples)
{
    wexl_log("Opening readback audio...\n");
    // Just one output exists, so opening again closes the earlier one first, even if the new
    // format is then refused.
    if (s_block)
        readback_close((WexlAudio *)&s_output);
    if (rate <= 0 || samples <= 0 || samples > READBACK_MAX_FRAGMENT) {
        wexl_log("Bad readback format: rate %d, %d samples\n", rate, samples);
        return nullptr;
    }
    // Ten bytes a sample: four for each 32-bit side and two for the 8-bit stereo result. With 512
    // samples, right starts at 2048, output at 4096, and the block ends at 5120.
    char *block = (char *)malloc((size_t)samples * 10);
    if (!block) {
        wexl_log("Malloc failed\n");
        return nullptr;
    }
    s_block = block;
    s_output.left = (int32_t *)block;
    s_output.right = (int32_t *)(block + (size_t)samples * 4);
    s_output.output = block + (size_t)samples * 8;
    s_output.voice_limit = mixer_voice_limit_setting();
    s_output.stereo = 1;
    s_output.rate = rate;
    s_output.samples = samples;
    s_output.bits16 = 0;
    wexl_log("Audio opened!\n");
    return (WexlAudio *)&s_output;
}

// The result holds 2 * samples bytes, left and right interleaved. It points into the shared block,
// so the next render overwrites it and closing frees it.
const uint8_t *readback_render(WexlAudio *audio)
{
    MixerOutput *out = (MixerOutput *)audio;
    if (out != &s_output || !s_block)
        return nullptr;
    mixer_render(out);
    return (const uint8_t *)out->output;
}

void readback_close(WexlAudio *)
{
    // Sound handles outlive the close as empty records, which the holder still has to free through
    // rb_free.
    mixer_retire_voices();
    free(s_block);
    s_block = nullptr;
}

// This driver has no device to open, so it can be reached only through readback_open.
static WexlAudio *readback_device_open(WexlWindow *) { return nullptr; }
static int readback_update(WexlAudio *) { return 1; }

static WexlSound *rb_create(WexlAudio *audio, int length, const uint8_t *samples, int rate)
{
    return (WexlSound *)mixer_create_sound((MixerOutput *)audio, length, samples, rate);
}
static WexlSound *rb_clone(WexlSound *s) { return (WexlSound *)mixer_clone_sound((MixerVoice *)s); }
static void rb_free(WexlSound *s) { mixer_free_sound((MixerVoice *)s); }
static int rb_play(WexlSound *s) { return mixer_play((MixerVoice *)s); }
static int rb_stop(WexlSound *s) { return mixer_stop((MixerVoice *)s); }
static int rb_set_rate(WexlSound *s, int rate) { return mixer_set_rate((MixerVoice *)s, rate); }
static int rb_set_volume(WexlSound *s, int volume) { return mixer_set_volume((MixerVoice *)s, volume); }
static int rb_set_pan(WexlSound *s, int pan) { return mixer_set_pan((MixerVoice *)s, pan); }
static int rb_set_loop(WexlSound *s, int loop) { return mixer_set_loop((MixerVoice *)s, loop); }
static int rb_position(WexlSound *s) { return mixer_position((MixerVoice *)s); }
static int rb_write(WexlSound *s, int length, const uint8_t *samples, int offset)
{
    return mixer_write((MixerVoice *)s, length, samples, offset);
}

// The entries are matched by position, so their order must follow the fields of AudioDriver.
const AudioDriver g_readback_driver = {
    readback_device_open, readback_open, readback_close, readback_update, readback_render,
    rb_create, rb_clone, rb_free, rb_play, rb_stop, rb_set_rate, rb_set_volume, rb_set_pan,
    rb_set_loop, rb_position, rb_write,
};
