// The sound-buffer device over SDL's audio output: every playing buffer is resampled to the device
// rate with linear interpolation, scaled by its attenuation and pan, and summed into 16-bit stereo.
#include "platform/sound_device_internal.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Memory shared by a buffer and its duplicates.
struct SndMemory {
    // Counts the buffers that share this memory; the last one released frees it.
    int refcount;
    int length;
    // Unsigned 8-bit mono, with 128 as silence.
    uint8_t *data;
};

struct SndBuffer {
    // Null once the device has been released; most calls then fail.
    SndDevice *device;
    SndBuffer *next;         // in the device's list
    SndMemory *memory;
    unsigned flags;
    int frequency;
    int attenuation;
    int pan;
    // Both gains are worked out from attenuation and pan by compute_gains, so the mixing loop
    // needs no powf.
    float gain_left;
    float gain_right;
    uint64_t position;       // 32.32 fixed point, in samples
    int playing;
    int looping;
    // A lost buffer is left out of the mix, and most calls on it return SND_LOST until it is
    // restored.
    int lost;
    // Set between snd_buffer_lock and snd_buffer_unlock, while the device lock is held.
    int locked;
};

struct SndDevice {
    SDL_AudioDeviceID id;
    int rate;
    // Walked by the audio thread, so links change only under the device lock.
    SndBuffer *buffers;
};

static void lock_device(SndDevice *d) { SDL_LockAudioDevice(d->id); }
static void unlock_device(SndDevice *d) { SDL_UnlockAudioDevice(d->id); }

// Needs the device lock: SDL holds it around the callback, and snd_device_mix takes it itself.
// Frames go through in chunks of up to 256, so the float accumulator can stay on the stack.
static void mix_frames(SndDevice *d, int16_t *out, int frames)
{
    float acc[2 * 256];
    while (frames > 0) {
        int chunk = frames < 256 ? frames : 256;
        memset(acc, 0, sizeof(float) * 2 * (size_t)chunk);
        for (SndBuffer *b = d->buffers; b; b = b->next) {
            if (!b->playing || b->lost)
                continue;
            const uint8_t *data = b->memory->data;
            uint64_t length = (uint64_t)b->memory->length;
            uint64_t end = length << 32;
            // Source samples per output frame in 32.32 form: 22050 on a 44100 device gives
            // 0x80000000, half a sample.
            uint64_t step = ((uint64_t)b->frequency << 32) / (uint64_t)d->rate;
            for (int i = 0; i < chunk; i++) {
                uint64_t at = b->position >> 32;
                // At the last sample a looping buffer blends towards its first one, while a
                // one-shot repeats the last so as not to read past the data.
                uint64_t following = at + 1 < length ? at + 1 : (b->looping ? 0 : at);
                // The cast keeps the low 32 bits, the fraction between the two samples.
                float t = (float)(uint32_t)b->position * (1.0f / 4294967296.0f);
                // Centres the sample and widens it to the 16-bit range: a steady 192 gives (192 -
                // 128) * 256 = 16384.
                float s = ((float)data[at] + ((float)data[following] - (float)data[at]) * t - 128.0f) * 256.0f;
                acc[2 * i] += s * b->gain_left;
                acc[2 * i + 1] += s * b->gain_right;
                b->position += step;
                if (b->position >= end) {
                    if (b->looping) {
                        // The remainder keeps the overshoot, fraction included, so loops do not
                        // drift in time.
                        b->position %= end;
                    } else {
                        // Rewinding here means the next play starts from the beginning, whereas a
                        // stopped buffer keeps its place.
                        b->position = 0;
                        b->playing = 0;
                        break;
                    }
                }
            }
        }
        for (int i = 0; i < 2 * chunk; i++) {
            float v = acc[i];
            // Clamped as a float before rounding, since a loud sum may not fit 16 bits.
            out[i] = (int16_t)(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : (int)lrintf(v));
        }
        out += 2 * chunk;
        frames -= chunk;
    }
}

static void buffer_callback(void *user, Uint8 *stream, int len)
{
    // len is in bytes, and a frame is two 16-bit samples.
    mix_frames((SndDevice *)user, (int16_t *)stream, len / 4);
}

// Each failure after the SDL audio start undoes it with a matching quit.
SndDevice *snd_device_create()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    SndDevice *d = (SndDevice *)calloc(1, sizeof(SndDevice));
    if (!d) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = buffer_callback;
    want.userdata = d;
    // Only the frequency may differ from the request; SDL converts format and channels itself, so
    // mix_frames can count on 16-bit stereo.
    d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (d->id == 0 || have.freq <= 0) {
        if (d->id)
            SDL_CloseAudioDevice(d->id);
        free(d);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused. The rate must be set before the unpause, because the callback
    // divides by it.
    d->rate = have.freq;
    SDL_PauseAudioDevice(d->id, 0);
    return d;
}

void snd_device_release(SndDevice *d)
{
    if (!d)
        return;
    // Closing comes first: once it returns the callback no longer runs, so the list can be walked
    // without the lock.
    SDL_CloseAudioDevice(d->id);
    // Buffers still alive are left to their owners; they simply stop sounding.
    for (SndBuffer *b = d->buffers; b; b = b->next)
        b->device = nullptr;
    free(d);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int snd_device_rate(SndDevice *d) { return d ? d->rate : 0; }

void snd_device_pause(SndDevice *d, int paused)
{
    if (d)
        SDL_PauseAudioDevice(d->id, paused ? 1 : 0);
}

// Mixes on the caller's thread. It moves the same positions as the audio callback, so frames taken
// here are not heard from the device.
void snd_device_mix(SndDevice *d, int16_t *out, int frames)
{
    if (!d || !out || frames <= 0)
        return;
    lock_device(d);
    mix_frames(d, out, frames);
    unlock_device(d);
}

static void compute_gains(SndBuffer *b)
{
    // Attenuation is in hundredths of a decibel: -2000 gives 10^-1 = 0.1. The floor of -10000 is
    // made true silence.
    float g = b->attenuation <= -10000 ? 0.0f : powf(10.0f, (float)b->attenuation / 2000.0f);
    float side = b->pan == 0 ? 1.0f : powf(10.0f, -(float)abs(b->pan) / 2000.0f);
    if (abs(b->pan) >= 10000)
        side = 0.0f;
    // Pan only turns down the opposite side: positive values lower the left, negative ones the
    // right.
    b->gain_left = b->pan > 0 ? g * side : g;
    b->gain_right = b->pan < 0 ? g * side : g;
}

// Takes the lock itself. The buffer must be complete, since the audio thread can see it as soon as
// it is linked.
static void attach(SndDevice *d, SndBuffer *b)
{
    lock_device(d);
    b->next = d->buffers;
    d->buffers = b;
    unlock_device(d);
}

SndBuffer *snd_buffer_create(SndDevice *d, int frequency, int length, unsigned flags)
{
    if (!d || length <= 0 || length > SND_MAX_LENGTH || frequency < SND_MIN_FREQUENCY ||
        frequency > SND_MAX_FREQUENCY)
        return nullptr;
    SndBuffer *b = (SndBuffer *)calloc(1, sizeof(SndBuffer));
    SndMemory *m = (SndMemory *)calloc(1, sizeof(SndMemory));
    uint8_t *data = (uint8_t *)malloc((size_t)length);
    // All three allocations are checked together; free ignores the null ones.
    if (!b || !m || !data) {
        free(b);
        free(m);
        free(data);
        return nullptr;
    }
    memset(data, 128, (size_t)length);
    m->refcount = 1;
    m->length = length;
    m->data = data;
    b->device = d;
    b->memory = m;
    b->flags = flags;
    b->frequency = frequency;
    // Attenuation and pan are still 0 from calloc, so both gains start at 1.
    compute_gains(b);
    attach(d, b);
    return b;
}

// The duplicate shares the samples, so a write through one is heard in both, but it has its own
// settings and starts stopped at position 0. The source must belong to the same device, whose lock
// guards the shared count.
SndBuffer *snd_buffer_duplicate(SndDevice *d, SndBuffer *src)
{
    if (!d || !src || src->device != d)
        return nullptr;
    SndBuffer *b = (SndBuffer *)calloc(1, sizeof(SndBuffer));
    if (!b)
        return nullptr;
    lock_device(d);
    b->device = d;
    b->memory = src->memory;
    b->memory->refcount++;
    b->flags = src->flags;
    b->frequency = src->frequency;
    b->attenuation = src->attenuation;
    b->pan = src->pan;
    compute_gains(b);
    unlock_device(d);
    attach(d, b);
    return b;
}

// Unlinking and dropping the memory happen under one lock, so the audio thread cannot be reading
// samples as they are freed. With the device gone there is no audio thread and no lock to take.
void snd_buffer_release(SndBuffer *b)
{
    if (!b)
        return;
    SndDevice *d = b->device;
    if (d) {
        lock_device(d);
        for (SndBuffer **p = &d->buffers; *p; p = &(*p)->next) {
            if (*p == b) {
                *p = b->next;
                break;
            }
        }
    }
    if (--b->memory->refcount <= 0) {
        free(b->memory->data);
        free(b->memory);
    }
    if (d)
        unlock_device(d);
    free(b);
}

// On success the device lock stays held until snd_buffer_unlock, which stalls the audio callback,
// so the caller should write quickly and unlock from the same thread.
int snd_buffer_lock(SndBuffer *b, int offset, int length, uint8_t **p1, int *n1, uint8_t **p2, int *n2)
{
    if (!b || !b->device || b->locked || !p1 || !n1)
        return SND_FAILED;
    int m = b->memory->length;
    if (offset < 0 || offset >= m || length <= 0 || length > m)
        return SND_FAILED;
    if (b->lost)
        return SND_LOST;
    lock_device(b->device);
    b->locked = 1;
    // A range past the end comes back in two parts. With 100 bytes, offset 90 and length 30, the
    // first part is 10 bytes at 90 and the second 20 bytes at the start.
    int first = m - offset < length ? m - offset : length;
    *p1 = b->memory->data + offset;
    *n1 = first;
    if (p2)
        *p2 = first < length ? b->memory->data : nullptr;
    if (n2)
        *n2 = length - first;
    return SND_OK;
}

int snd_buffer_unlock(SndBuffer *b)
{
    if (!b || !b->device || !b->locked)
        return SND_FAILED;
    // Cleared while the device lock is still held, then the lock taken in snd_buffer_lock is given
    // back.
    b->locked = 0;
    unlock_device(b->device);
    return SND_OK;
}

// Clears the lost mark only; samples and position are untouched and playback has to be started
// again. It cannot use with_buffer, which fails on a lost buffer.
int snd_buffer_restore(SndBuffer *b)
{
    if (!b || !b->device)
        return SND_FAILED;
    lock_device(b->device);
    b->lost = 0;
    unlock_device(b->device);
    return SND_OK;
}

// Runs an update under the device lock; the lost state and a missing device fail it.
template <typename F> static int with_buffer(SndBuffer *b, F f)
{
    if (!b || !b->device)
        return SND_FAILED;
    lock_device(b->device);
    int r = b->lost ? SND_LOST : f();
    unlock_device(b->device);
    return r;
}

int snd_buffer_set_position(SndBuffer *b, int position)
{
    return with_buffer(b, [&]() {
        if (position < 0 || position >= b->memory->length)
            return SND_FAILED;
        // The shift clears the fraction, so playback resumes exactly on the sample.
        b->position = (uint64_t)position << 32;
        return SND_OK;
    });
}

int snd_buffer_get_position(SndBuffer *b, int *play)
{
    return with_buffer(b, [&]() {
        if (play)
            *play = (int)(b->position >> 32);
        return SND_OK;
    });
}

int snd_buffer_play(SndBuffer *b, int looping)
{
    return with_buffer(b, [&]() {
        // The position is left alone, so a stopped buffer goes on from where it was. Calling this
        // while it plays just changes the looping.
        b->looping = looping ? 1 : 0;
        b->playing = 1;
        return SND_OK;
    });
}

int snd_buffer_stop(SndBuffer *b)
{
    return with_buffer(b, [&]() {
        b->playing = 0;
        return SND_OK;
    });
}

int snd_buffer_set_frequency(SndBuffer *b, int frequency)
{
    return with_buffer(b, [&]() {
        // The control flag given at creation decides whether the frequency may change at all.
        if (!(b->flags & SND_CTRL_FREQUENCY) || frequency < SND_MIN_FREQUENCY ||
            frequency > SND_MAX_FREQUENCY)
            return SND_FAILED;
        b->frequency = frequency;
        return SND_OK;
    });
}

int snd_buffer_set_volume(SndBuffer *b, int attenuation)
{
    return with_buffer(b, [&]() {
        if (!(b->flags & SND_CTRL_VOLUME) || attenuation < -10000 || attenuation > 0)
            return SND_FAILED;
        b->attenuation = attenuation;
        // The gains are renewed under the same lock, so the mixer never pairs a new attenuation
        // with old gains.
        compute_gains(b);
        return SND_OK;
    });
}

int snd_buffer_set_pan(SndBuffer *b, int pan)
{
    return with_buffer(b, [&]() {
        if (!(b->flags & SND_CTRL_PAN) || pan < -10000 || pan > 10000)
            return SND_FAILED;
        b->pan = pan;
        compute_gains(b);
        return SND_OK;
    });
}

int snd_buffer_get_volume(SndBuffer *b, int *attenuation)
{
    return with_buffer(b, [&]() {
        *attenuation = b->attenuation;
        return SND_OK;
    });
}

int snd_buffer_get_pan(SndBuffer *b, int *pan)
{
    return with_buffer(b, [&]() {
        *pan = b->pan;
        return SND_OK;
    });
}

int snd_buffer_get_frequency(SndBuffer *b, int *frequency)
{
    return with_buffer(b, [&]() {
        *frequency = b->frequency;
        return SND_OK;
    });
}

int snd_buffer_is_playing(SndBuffer *b)
{
    // The answer is a status code, not a truth value: SND_OK while playing, SND_FAILED when
    // stopped, SND_LOST when lost.
    return with_buffer(b, [&]() { return b->playing ? SND_OK : SND_FAILED; });
}

// Puts a buffer in the lost state; to be heard again it needs snd_buffer_restore and then
// snd_buffer_play.
void snd_buffer_lose_for_tests(SndBuffer *b)
{
    if (!b || !b->device)
        return;
    lock_device(b->device);
    b->lost = 1;
    b->playing = 0;
    unlock_device(b->device);
}
