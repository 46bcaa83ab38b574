// Inside the audio output: the driver table, the software mixer shared by the "waveout" and readback
// drivers, and the three drivers. Only platform/ and its tests include this.
#pragma once
#include "platform/wexl_audio.h"

#include <cstdint>

// One driver: sixteen operations in this slot order.
struct AudioDriver {
    WexlAudio *(*open)(WexlWindow *window);
    WexlAudio *(*open_readback)(WexlWindow *window, int rate, int samples_per_fragment);
    void (*close)(WexlAudio *audio);
    int (*update)(WexlAudio *audio);
    const uint8_t *(*render)(WexlAudio *audio);
    WexlSound *(*create_sound)(WexlAudio *audio, int length, const uint8_t *samples, int rate);
    WexlSound *(*clone_sound)(WexlSound *sound);
    void (*free_sound)(WexlSound *sound);
    int (*play)(WexlSound *sound);
    int (*stop)(WexlSound *sound);
    int (*set_rate)(WexlSound *sound, int rate);
    int (*set_volume)(WexlSound *sound, int volume);
    int (*set_pan)(WexlSound *sound, int pan);
    int (*set_loop)(WexlSound *sound, int loop);
    int (*position)(WexlSound *sound);
    int (*write)(WexlSound *sound, int length, const uint8_t *samples, int offset);
};

extern const AudioDriver g_waveout_driver;
extern const AudioDriver g_dsnd_driver;
extern const AudioDriver g_readback_driver;

// The current driver, null when none is open.
const AudioDriver *audio_current_driver();

// The head of every driver's sound record: the driver that made the sound and the open of the output
// it was made in (every open has a number of its own, counted from 1; 0 marks a record that no open
// handed out). The interface refuses a sound whose driver and open are not the current ones. Closing a
// driver frees everything its sounds hold and leaves each record empty, so that a caller still holding
// one reads valid memory and is refused; wexl_sound_free then releases the empty record (records are
// single blocks from malloc). The links chain a driver's sounds, for its close.
struct SoundTag {
    const AudioDriver *driver;
    uint32_t generation;
    SoundTag *next;
    SoundTag *prev;
};

inline void sound_list_add(SoundTag **head, SoundTag *tag)
{
    tag->prev = nullptr;
    tag->next = *head;
    if (*head)
        (*head)->prev = tag;
    *head = tag;
}

inline void sound_list_remove(SoundTag **head, SoundTag *tag)
{
    if (tag->prev)
        tag->prev->next = tag->next;
    else if (*head == tag)
        *head = tag->next;
    if (tag->next)
        tag->next->prev = tag->prev;
    tag->next = tag->prev = nullptr;
}

// ---- Software mixer ----

// Samples shared by a voice and its clones: the count of voices using them, the length, then the
// samples at the output rate followed by 3 spare bytes.
struct SampleBlock {
    int refcount;
    int length;
};
inline uint8_t *sample_block_data(SampleBlock *block) { return (uint8_t *)(block + 1); }
// Copies n samples into the block's ring at offset, wrapping at its end; of more samples than the ring
// holds only the last ring-length are kept. Returns the ring position of the first sample copied and
// updates samples and n to what was copied, or returns -1 when there is nothing to copy.
int sample_ring_write(SampleBlock *block, const uint8_t **samples, int *n, int offset);

// The mixer's output descriptor.
struct MixerOutput {
    void *output;      // the finished fragment: uint8_t (8-bit) or int16_t (16-bit), stereo interleaved
    int32_t *left;     // one mix value per sample of the fragment
    int32_t *right;    // the same for the right side of stereo output
    int voice_limit;   // most side entries mixed audibly per fragment
    int stereo;
    int rate;          // output samples per second
    int samples;       // samples per fragment
    int bits16;        // 16-bit signed output instead of 8-bit unsigned
};

struct MixerVoice;

// One side of a voice, linked into the bucket list of its level while the voice plays.
struct MixerEntry {
    MixerVoice *owner;
    MixerEntry *next;
    MixerEntry *prev;
    uint8_t *pos;        // play position in the samples
    uint32_t frac;       // fraction of a sample, in units of 2^-32
    uint8_t level;       // 0..31
    uint8_t cur_level;   // the level the mixer is still using, until the next midpoint crossing
};

enum {
    VOICE_LOOP = 0x01,
    VOICE_PLAYING = 0x02,
    VOICE_STEREO = 0x04,
    VOICE_RESTART = 0x08,
    VOICE_FINISHED = 0x10,
};

// The per-sample step of a voice: whole samples and a fraction in units of 2^-32, from its rate and
// the output rate (rate 0 or below holds the position).
struct MixerStep {
    int64_t rate;
    int64_t out;
    uint32_t whole;
    uint32_t frac;
};

// A voice of the mixer: the WexlSound of the mixing drivers.
struct MixerVoice {
    SoundTag tag;
    MixerEntry left;
    MixerEntry right;
    int output_rate;
    int rate;
    int volume;   // 0..0x7FFF
    int pan;      // -0x8000..0x7FFF
    uint8_t flags;
    SampleBlock *block;   // null once the voice's driver has closed
    // The step for step_rate at step_output, made by the mixer when the rates change (not before the
    // first mix: step_made 0).
    MixerStep step;
    int step_rate, step_output;
    uint8_t step_made;
};

// A stopped voice for output with its own samples at the output rate: mixer_build_sound followed by
// mixer_add_sound. Null on failure.
MixerVoice *mixer_create_sound(MixerOutput *output, int length, const uint8_t *samples, int rate);
// The two halves of mixer_create_sound. Building copies and converts the samples and touches no state
// of the mixer, so a driver with a mixing thread builds outside its lock and holds the lock only to
// add. Adding makes the voice one of the mixer's (and makes the level tables on first use); it returns
// 0, with the voice freed, when the tables cannot be made.
MixerVoice *mixer_build_sound(const MixerOutput *output, int length, const uint8_t *samples, int rate);
int mixer_add_sound(MixerVoice *voice);
// For the close of a mixing driver: every voice is stopped and its samples freed; the empty records
// stay with their holders (see SoundTag).
void mixer_retire_voices();
// The voice limit setting "sound-channels": 1..256, default 16; any other value logs and gives 16.
int mixer_voice_limit_setting();
MixerVoice *mixer_clone_sound(MixerVoice *voice);
void mixer_free_sound(MixerVoice *voice);
int mixer_play(MixerVoice *voice);
int mixer_stop(MixerVoice *voice);
int mixer_set_rate(MixerVoice *voice, int rate);
int mixer_set_volume(MixerVoice *voice, int volume);
int mixer_set_pan(MixerVoice *voice, int pan);
int mixer_set_loop(MixerVoice *voice, int loop);
int mixer_position(MixerVoice *voice);
int mixer_write(MixerVoice *voice, int length, const uint8_t *samples, int offset);
// Mixes one fragment of output->samples samples into output->output.
void mixer_render(MixerOutput *output);
void mixer_link_voice(MixerVoice *voice);
void mixer_unlink_voice(MixerVoice *voice);

// The level tables: table L (1..31) maps an unsigned sample byte to its scaled signed value. Null
// before the first mixer_create_sound.
const int8_t *mixer_volume_table(int level);
// The head of a bucket list (side 0 left, 1 right) of a level; for tests.
MixerEntry *mixer_bucket_head(int side, int level);

// ---- Readback driver ----

WexlAudio *readback_open(WexlWindow *window, int rate, int samples_per_fragment);
const uint8_t *readback_render(WexlAudio *audio);
void readback_close(WexlAudio *audio);

// ---- "waveout" driver ----

// Fragments of the ring and the bounds of the mix-ahead.
enum { WAVEOUT_FRAGMENTS = 64, WAVEOUT_MAX_MIXAHEAD = 32 };

WexlAudio *waveout_open(WexlWindow *window);
void waveout_close(WexlAudio *audio);
// The open driver's settings, for tests: the mixer output and the mix-ahead in fragments. Null/0 when
// it is not open.
const MixerOutput *waveout_mixer_output();
int waveout_mixahead();
// Fragments mixed since open.
int waveout_fragment_count();
// For tests: the length of each of the audio thread's sleeps while it waits for the device, in
// milliseconds (0 restores the usual 15), so that a test can stand in for a loaded machine on which
// every sleep lasts longer than asked.
void waveout_set_poll_sleep_for_tests(int ms);

// ---- "dsnd" driver ----

struct SndDevice;
struct SndBuffer;

// The driver's handle.
struct DsndRecord {
    SndDevice *device;
    SoundTag *sounds;   // every sound made on it, freed at its close
};

// The WexlSound of the "dsnd" driver.
struct DsndVoice {
    SoundTag tag;
    DsndRecord *record;   // null, as are buffer and block, once the driver has closed
    SndBuffer *buffer;
    SampleBlock *block;   // the driver's own copy of the samples, to refill a lost buffer
    int volume;
    int pan;
    uint8_t loop;
};

WexlAudio *dsnd_open(WexlWindow *window);
void dsnd_close(WexlAudio *audio);
// Volume 0..0x7FFF to hundredths of a decibel, -10000..0.
int volume_to_attenuation(int volume);
// The buffer attenuation and pan that a volume and pan give.
void dsnd_volume_pan(int volume, int pan, int *attenuation, int *buffer_pan);
