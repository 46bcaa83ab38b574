// The audio interface: picks the driver at open and passes every call to the current one.
#include "platform/audio_internal.h"
#include "platform/wexl_base.h"

static const AudioDriver *s_driver;
static WexlAudio *s_handle;

const AudioDriver *audio_current_driver() { return s_driver; }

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
    s_driver = driver;
    s_handle = audio;
    return audio;
}

WexlAudio *wexl_audio_open_readback(WexlWindow *window, int rate, int samples_per_fragment)
{
    // A live driver that is current is closed properly rather than left running without an owner.
    if (s_driver) {
        s_driver->close(s_handle);
        s_driver = nullptr;
        s_handle = nullptr;
    }
    WexlAudio *audio = g_readback_driver.open_readback(window, rate, samples_per_fragment);
    if (audio) {
        s_driver = &g_readback_driver;
        s_handle = audio;
    }
    return audio;
}

// The current driver is closed through the handle it gave; there is only ever the one.
void wexl_audio_close(WexlAudio *)
{
    if (!s_driver)
        return;
    s_driver->close(s_handle);
    s_driver = nullptr;
    s_handle = nullptr;
}

int wexl_audio_update(WexlAudio *audio) { return s_driver ? s_driver->update(audio) : 0; }

const uint8_t *wexl_audio_render(WexlAudio *audio) { return s_driver ? s_driver->render(audio) : nullptr; }

WexlSound *wexl_sound_create(WexlAudio *audio, int length, const uint8_t *samples, int rate)
{
    return s_driver ? s_driver->create_sound(audio, length, samples, rate) : nullptr;
}

WexlSound *wexl_sound_clone(WexlSound *sound)
{
    return s_driver && sound ? s_driver->clone_sound(sound) : nullptr;
}

void wexl_sound_free(WexlSound *sound)
{
    if (s_driver && sound)
        s_driver->free_sound(sound);
}

int wexl_sound_play(WexlSound *sound) { return s_driver && sound ? s_driver->play(sound) : 0; }
int wexl_sound_stop(WexlSound *sound) { return s_driver && sound ? s_driver->stop(sound) : 0; }

int wexl_sound_set_rate(WexlSound *sound, int rate)
{
    return s_driver && sound ? s_driver->set_rate(sound, rate) : 0;
}

int wexl_sound_set_volume(WexlSound *sound, int volume)
{
    return s_driver && sound ? s_driver->set_volume(sound, volume) : 0;
}

int wexl_sound_set_pan(WexlSound *sound, int pan)
{
    return s_driver && sound ? s_driver->set_pan(sound, pan) : 0;
}

int wexl_sound_set_loop(WexlSound *sound, int loop)
{
    return s_driver && sound ? s_driver->set_loop(sound, loop) : 0;
}

int wexl_sound_position(WexlSound *sound) { return s_driver && sound ? s_driver->position(sound) : 0; }

int wexl_sound_write(WexlSound *sound, int length, const uint8_t *samples, int offset)
{
    return s_driver && sound ? s_driver->write(sound, length, samples, offset) : 0;
}
