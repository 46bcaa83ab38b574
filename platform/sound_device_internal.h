// Two small sound-device layers of our own over SDL's audio output, one for each live driver:
// - the wave device: whole fragments of 8-bit unsigned PCM are queued in order, played back to back,
//   and each header is marked done once it has been played;
// - the sound-buffer device: one buffer of 8-bit unsigned mono samples per sound, played once or
//   looping at its own frequency, with an attenuation and a pan in hundredths of a decibel; the
//   device mixes every playing buffer itself.
#pragma once
#include <atomic>
#include <cstdint>

// ---- Wave device ----

struct WaveDevice;

enum {
    WAVE_DONE = 0x01,      // played, or returned by a reset
    WAVE_PREPARED = 0x02,
    WAVE_INQUEUE = 0x10,
    WAVE_QUEUE_SIZE = 64,  // most headers queued at once
};

// One fragment handed to the device; the caller owns it and its data.
struct WaveHeader {
    uint8_t *data;
    int length;                // bytes
    std::atomic<int> flags;
};

struct WaveCaps {
    char name[64];
    int channels;              // 2 for a stereo device
};

// The default output device's name and channel count; 0 when there is no audio device.
int wave_get_caps(WaveCaps *caps);
// Opens the default output for 8-bit unsigned PCM of 1 or 2 channels at rate; null on failure.
WaveDevice *wave_open(int rate, int channels);
int wave_prepare(WaveDevice *device, WaveHeader *header);
int wave_unprepare(WaveDevice *device, WaveHeader *header);
// Queues a prepared header; 0 when it is not prepared, already queued or the queue is full.
int wave_write(WaveDevice *device, WaveHeader *header);
// Stops playback: every queued header is marked done and leaves the queue.
void wave_reset(WaveDevice *device);
void wave_close(WaveDevice *device);
// For tests: the channel count wave_get_caps reports (0: the device's own), and a stalled device
// that plays silence without taking anything from its queue.
void wave_set_test_channels(int channels);
void wave_set_test_stalled(int stalled);

// ---- Sound-buffer device ----

struct SndDevice;
struct SndBuffer;

enum {
    SND_FAILED = 0,
    SND_OK = 1,
    SND_LOST = -1,             // the buffer's memory was lost: restore it and fill it again
};

enum {
    SND_CTRL_FREQUENCY = 0x01,
    SND_CTRL_VOLUME = 0x02,
    SND_CTRL_PAN = 0x04,
    SND_STATIC = 0x08,
};

enum { SND_MIN_FREQUENCY = 100, SND_MAX_FREQUENCY = 200000, SND_MAX_LENGTH = 1 << 26 };

SndDevice *snd_device_create();
void snd_device_release(SndDevice *device);
// The device's mixing rate in frames per second.
int snd_device_rate(SndDevice *device);
// For tests: pauses (1) or resumes (0) the device's own playback, and mixes frames of 16-bit stereo
// into out as the device would.
void snd_device_pause(SndDevice *device, int paused);
void snd_device_mix(SndDevice *device, int16_t *out, int frames);

// A silent, stopped buffer of length bytes of 8-bit unsigned mono at frequency; null on failure.
SndBuffer *snd_buffer_create(SndDevice *device, int frequency, int length, unsigned flags);
// A second buffer on the same memory, stopped, with the same frequency, attenuation and pan.
SndBuffer *snd_buffer_duplicate(SndDevice *device, SndBuffer *buffer);
void snd_buffer_release(SndBuffer *buffer);
// Locks length bytes from offset for writing: one region, or two when the span wraps at the end.
// The device does not play while a buffer is locked; unlock soon.
int snd_buffer_lock(SndBuffer *buffer, int offset, int length, uint8_t **p1, int *n1, uint8_t **p2,
                    int *n2);
int snd_buffer_unlock(SndBuffer *buffer);
int snd_buffer_restore(SndBuffer *buffer);
int snd_buffer_set_position(SndBuffer *buffer, int position);
int snd_buffer_get_position(SndBuffer *buffer, int *play);
int snd_buffer_play(SndBuffer *buffer, int looping);
int snd_buffer_stop(SndBuffer *buffer);
int snd_buffer_set_frequency(SndBuffer *buffer, int frequency);
// Attenuation -10000..0 and pan -10000 (left) .. 10000 (right), hundredths of a decibel.
int snd_buffer_set_volume(SndBuffer *buffer, int attenuation);
int snd_buffer_set_pan(SndBuffer *buffer, int pan);
int snd_buffer_get_volume(SndBuffer *buffer, int *attenuation);
int snd_buffer_get_pan(SndBuffer *buffer, int *pan);
int snd_buffer_get_frequency(SndBuffer *buffer, int *frequency);
int snd_buffer_is_playing(SndBuffer *buffer);
// For tests: marks the buffer's memory lost, as a device change would.
void snd_buffer_lose_for_tests(SndBuffer *buffer);
