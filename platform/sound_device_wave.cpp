// The wave device over SDL's audio output: a queue of whole fragments drained by SDL's callback.
#include "platform/sound_device_internal.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plays caller-owned fragments in order through SDL's pull callback. wave_write appends headers to
// a ring, wave_callback copies their bytes out on SDL's audio thread, and finish_head hands each
// one back by changing its flags. SDL's device lock keeps the callback out while wave_write or
// wave_reset changes the ring. A header and its data must stay valid until WAVE_DONE appears.
struct WaveDevice {
    SDL_AudioDeviceID id;
    WaveHeader *queue[WAVE_QUEUE_SIZE];  // guarded by SDL's device lock
    int head;
    int count;
    int offset;                          // bytes of the head fragment already played
};

static int s_test_channels;
static std::atomic<int> s_test_stalled;

void wave_set_test_channels(int channels) { s_test_channels = channels; }
void wave_set_test_stalled(int stalled) { s_test_stalled.store(stalled); }

int wave_get_caps(WaveCaps *caps)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    int devices = SDL_GetNumAudioDevices(0);
    // A negative count means SDL cannot list the devices, not that there are none, so only zero
    // fails; the name and channel count then keep their defaults.
    if (devices == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    caps->channels = 2;
    const char *driver = SDL_GetCurrentAudioDriver();
    const char *name = devices > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    SDL_AudioSpec spec;
    if (devices > 0 && SDL_GetAudioDeviceSpec(0, 0, &spec) == 0 && spec.channels > 0)
        caps->channels = spec.channels >= 2 ? 2 : 1;
    snprintf(caps->name, sizeof caps->name, "%s (%s)", name ? name : "default output",
             driver ? driver : "unknown");
    if (s_test_channels)
        caps->channels = s_test_channels;
    // Comes after the snprintf because the name and driver strings belong to SDL. Subsystem starts
    // are counted, so an open wave device keeps its audio.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 1;
}

// Needs a non-empty queue, with the device lock held or the callback ended. WAVE_INQUEUE is
// cleared before WAVE_DONE is set, so a thread that sees the header done can queue or unprepare it
// at once.
static void finish_head(WaveDevice *d)
{
    WaveHeader *h = d->queue[d->head];
    h->flags.fetch_and(~WAVE_INQUEUE);
    h->flags.fetch_or(WAVE_DONE);
    d->head = (d->head + 1) % WAVE_QUEUE_SIZE;
    d->count--;
    d->offset = 0;
}

static void wave_callback(void *user, Uint8 *stream, int len)
{
    WaveDevice *d = (WaveDevice *)user;
    while (len > 0) {
        if (d->count == 0 || s_test_stalled.load()) {
            // 128 is the midpoint of unsigned 8-bit samples, hence silence.
            memset(stream, 128, (size_t)len);
            return;
        }
        WaveHeader *h = d->queue[d->head];
        // One request may span fragments: with 688-byte fragments and len 1024, the first is
        // finished, then 336 bytes of the second are taken and offset stays at 336 for the next
        // call.
        int take = h->length - d->offset;
        if (take > len)
            take = len;
        if (take > 0) {
            memcpy(stream, h->data + d->offset, (size_t)take);
            stream += take;
            len -= take;
            d->offset += take;
        }
        if (d->offset >= h->length)
            finish_head(d);
    }
}

WaveDevice *wave_open(int rate, int channels)
{
    if (rate <= 0 || (channels != 1 && channels != 2))
        return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    WaveDevice *d = (WaveDevice *)calloc(1, sizeof(WaveDevice));
    if (!d) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = (Uint8)channels;
    want.samples = 512;
    want.callback = wave_callback;
    want.userdata = d;
    // No allowed changes: SDL converts to the hardware's format, so the callback sees exactly ours.
    d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d->id == 0) {
        free(d);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused; without this the callback would never run.
    SDL_PauseAudioDevice(d->id, 0);
    return d;
}

int wave_prepare(WaveDevice *d, WaveHeader *h)
{
    if (!d || !h || !h->data || h->length < 0)
        return 0;
    h->flags.fetch_or(WAVE_PREPARED);
    return 1;
}

int wave_unprepare(WaveDevice *d, WaveHeader *h)
{
    // A queued header is refused because the callback may still read its data.
    if (!d || !h || (h->flags.load() & WAVE_INQUEUE))
        return 0;
    h->flags.fetch_and(~WAVE_PREPARED);
    return 1;
}

int wave_write(WaveDevice *d, WaveHeader *h)
{
    if (!d || !h)
        return 0;
    int flags = h->flags.load();
    if (!(flags & WAVE_PREPARED) || (flags & WAVE_INQUEUE))
        return 0;
    SDL_LockAudioDevice(d->id);
    int ok = d->count < WAVE_QUEUE_SIZE;
    if (ok) {
        h->flags.fetch_and(~WAVE_DONE);
        h->flags.fetch_or(WAVE_INQUEUE);
        // The tail wraps: head 62 with count 3 gives slot 1.
        d->queue[(d->head + d->count) % WAVE_QUEUE_SIZE] = h;
        d->count++;
        // An empty fragment with nothing ahead of it is done at once; behind others it waits its
        // turn in the callback.
        if (h->length == 0 && d->count == 1)
            finish_head(d);
    }
    SDL_UnlockAudioDevice(d->id);
    return ok;
}

void wave_reset(WaveDevice *d)
{
    if (!d)
        return;
    SDL_LockAudioDevice(d->id);
    while (d->count > 0)
        finish_head(d);
    SDL_UnlockAudioDevice(d->id);
}

void wave_close(WaveDevice *d)
{
    if (!d)
        return;
    SDL_CloseAudioDevice(d->id);
    // The callback no longer runs; whatever was still queued is returned done.
    while (d->count > 0)
        finish_head(d);
    free(d);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
