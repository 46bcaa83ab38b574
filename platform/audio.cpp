// The audio interface: picks the driver at open and passes every call to the current one. A sound is
// passed on only when it belongs to the current driver's current open (see SoundTag).
#include "platform/audio_internal.h"
#include "platform/wexl_base.h"

#include <cstddef>
#include <cstdlib>
#include <type_traits>

// Every sound record begins with its tag, so the tag of any handle is read the same way.
static_assert(std::is_standard_layout<MixerVoice>::value && offsetof(MixerVoice, tag) == 0, "tag first");
static_assert(std::is_standard_layout<DsndVoice>::value && offsetof(DsndVoice, tag) == 0, "tag first");

static const AudioDriver *s_driver;
static WexlAudio *s_handle;
static uint32_t s_generation;   // the number of the current open; counts every open

const AudioDriver *audio_current_driver() { return s_driver; }

static void become_current(const AudioDriver *driver, WexlAudio *audio)
{
    s_driver = driver;
    s_handle = audio;
    s_generation++;
}

static void close_current()
{
    if (!s_driver)
        return;
    s_driver->close(s_handle);
    s_driver = nullptr;
    s_handle = nullptr;
}

WexlAudio *wexl_audio_open(WexlWindow *window)
{
    if (s_driver)
        return nullptr;
    WexlAudio *audio = nullptr;
    const AudioDriver *driver = nullptr;
    if (wexl_option_bool("dsnd", 1)) {
        audio = g_dsnd_driver.open(window);
        driver = &g_dsnd_driver;
    }
    if (!audio && wexl_option_bool("waveout", 1)) {
        audio = g_waveout_driver.open(window);
        driver = &g_waveout_driver;
    }
    if (!audio)
        return nullptr;
    become_current(driver, audio);
    return audio;
}

WexlAudio *wexl_audio_open_readback(WexlWindow *window, int rate, int samples_per_fragment)
{
    // A live driver that is current is closed properly rather than left running without an owner.
    close_current();
    WexlAudio *audio = g_readback_driver.open_readback(window, rate, samples_per_fragment);
    if (audio)
        become_current(&g_readback_driver, audio);
    return audio;
}

// The current driver is closed through the handle it gave; there is only ever the one.
void wexl_audio_close(WexlAudio *) { close_current(); }

int wexl_audio_update(WexlAudio *audio) { return s_driver ? s_driver->update(audio) : 0; }

const uint8_t *wexl_audio_render(WexlAudio *audio) { return s_driver ? s_driver->render(audio) : nullptr; }

// A sound of the current driver, made in its current open.
static bool current(WexlSound *sound)
{
    if (!s_driver || !sound)
        return false;
    const SoundTag *tag = (const SoundTag *)sound;
    return tag->driver == s_driver && tag->generation == s_generation;
}

static WexlSound *stamp(WexlSound *sound)
{
    if (sound) {
        SoundTag *tag = (SoundTag *)sound;
        tag->driver = s_driver;
        tag->generation = s_generation;
    }
    return sound;
}

// Sounds are made on the current output only: the handle of a closed one may be freed memory.
WexlSound *wexl_sound_create(WexlAudio *audio, int length, const uint8_t *samples, int rate)
{
    if (!s_driver || audio != s_handle)
        return nullptr;
    return stamp(s_driver->create_sound(audio, length, samples, rate));
}

WexlSound *wexl_sound_clone(WexlSound *sound)
{
    return current(sound) ? stamp(s_driver->clone_sound(sound)) : nullptr;
}

void wexl_sound_free(WexlSound *sound)
{
    if (current(sound)) {
        s_driver->free_sound(sound);
        return;
    }
    // A sound handed out by an open that has closed since: its driver left only the empty record.
    if (sound && ((const SoundTag *)sound)->generation != 0)
        free(sound);
}

int wexl_sound_play(WexlSound *sound) { return current(sound) ? s_driver->play(sound) : 0; }
int wexl_sound_stop(WexlSound *sound) { return current(sound) ? s_driver->stop(sound) : 0; }

int wexl_sound_set_rate(WexlSound *sound, int rate) { return current(sound) ? s_driver->set_rate(sound, rate) : 0; }

int wexl_sound_set_volume(WexlSound *sound, int volume)
{
    return current(sound) ? s_driver->set_volume(sound, volume) : 0;
}

int wexl_sound_set_pan(WexlSound *sound, int pan) { return current(sound) ? s_driver->set_pan(sound, pan) : 0; }

int wexl_sound_set_loop(WexlSound *sound, int loop) { return current(sound) ? s_driver->set_loop(sound, loop) : 0; }

int wexl_sound_position(WexlSound *sound) { return current(sound) ? s_driver->position(sound) : 0; }

int wexl_sound_write(WexlSound *sound, int length, const uint8_t *samples, int offset)
{
    return current(sound) ? s_driver->write(sound, length, samples, offset) : 0;
}
