// WEXL audio output: one driver behind one interface of audio and sound calls.
//
// Samples are 8-bit unsigned mono everywhere in this interface; 128 is silence. Exactly one driver is
// current at a time, chosen when the output is opened: the "dsnd" driver (each sound a looping buffer
// of its own), the "waveout" driver (software mixer on a mixing thread of its own) or the readback
// driver (the same mixer, rendered into memory on request, for capture). Without a current driver
// every call below does nothing and returns 0 or null.
//
// Sounds belong to the open that made them. Once the output is closed (or replaced by the readback
// driver) its sounds are silent and empty: every call on one of them does nothing and returns 0 or
// null, the next open included, and wexl_sound_free releases what is left of it.
//
// Threads: every call below comes from one thread, the game's. The "waveout" driver mixes on a thread
// of its own and takes its audio lock around each fragment; its sound calls take the same lock (making
// a sound copies the samples before taking it), and closing waits for its thread to end. The "dsnd"
// and readback drivers have no thread and no lock of their own.
#pragma once
#include <cstdint>

struct WexlWindow;
struct WexlAudio;
struct WexlSound;

// Opens the sound output: "dsnd" first (setting "dsnd", default on), then "waveout" (setting
// "waveout", default on). Null when a driver is already current or none opens.
WexlAudio *wexl_audio_open(WexlWindow *window);
// Opens the offline mixer: every rendered fragment holds samples_per_fragment frames of 8-bit unsigned
// stereo, left first. A live driver that is current is closed first. Null on failure.
WexlAudio *wexl_audio_open_readback(WexlWindow *window, int rate, int samples_per_fragment);
// Closes the current driver and frees every sound it made; afterwards no driver is current.
void wexl_audio_close(WexlAudio *audio);
// The per-frame service call. Returns 1 (0 without a driver).
int wexl_audio_update(WexlAudio *audio);
// The next mixed fragment (readback only; the live drivers give null).
const uint8_t *wexl_audio_render(WexlAudio *audio);

// A stopped, non-looping sound of length samples copied from samples; rate 0 means the output's own
// rate. Null on failure, and when audio is not the open output.
WexlSound *wexl_sound_create(WexlAudio *audio, int length, const uint8_t *samples, int rate);
// A new stopped sound sharing the samples of sound, with its rate, volume, pan and loop flag.
WexlSound *wexl_sound_clone(WexlSound *sound);
void wexl_sound_free(WexlSound *sound);
// Starts from the first sample (a playing sound restarts). Returns 1.
int wexl_sound_play(WexlSound *sound);
int wexl_sound_stop(WexlSound *sound);
// Samples per second of the sound's data.
int wexl_sound_set_rate(WexlSound *sound, int rate);
// 0 .. 0x7FFF.
int wexl_sound_set_volume(WexlSound *sound, int volume);
// -0x8000 (left) .. 0x7FFF (right).
int wexl_sound_set_pan(WexlSound *sound, int pan);
// Looping on (1) or off (0); the lowest bit counts.
int wexl_sound_set_loop(WexlSound *sound, int loop);
// Byte offset of the play position within the sound's data.
int wexl_sound_position(WexlSound *sound);
// Copies length samples into the sound's data, a ring, at the byte offset, wrapping at its end; when
// length exceeds the ring only the last ring-length samples are written. The play position is kept.
int wexl_sound_write(WexlSound *sound, int length, const uint8_t *samples, int offset);
