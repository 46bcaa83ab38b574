// Inside the engine sound: the built-in blocks, the sound-table and ".braap" readers, and the
// synthesis and placement with the bike's readings given, so that tests, benchmarks and fuzz targets
// can drive them without a bike. Main thread only.
#pragma once
#include "render/engine_sound.h"

#include <cstdint>

struct Listener;

enum {
    SOUND_TABLE_MAX_ROWS = 256,
    SOUND_TABLE_MAX_COLUMNS = 256,
    SOUND_TABLE_MAX_SAMPLES = 4194303, // a position in 1/1024 sample stays within 32 bits
    SOUND_TABLE_MAX_PERIOD = 65536,
    ENGINE_LINE_BYTES = 1024,          // ".braap" lines of at most 1023 characters
};

// Engine cycles a second are kept within 5 .. this, so that a cycle never lasts less than 10 samples.
#define ENGINE_MIN_CYCLE_RATE 5.0f
#define ENGINE_MAX_CYCLE_RATE 4410.0f
#define ENGINE_SPEED_OF_SOUND 1140.63 // feet a second

// ---- Built-in blocks (made once, on the first call of engine_builtin_make) ----

enum EngineBlock { ENGINE_BLOCK_FOUR_STROKE, ENGINE_BLOCK_TWO_STROKE, ENGINE_BLOCK_50CC };
void engine_builtin_make();
// The block, made if it was not.
const EngineParams *engine_builtin_block(EngineBlock block);
// The block set-up starts from for a class text: "50" the 50 cc block, a class ending in "f" the
// four-stroke block, any other the two-stroke block; null: the four-stroke block.
const EngineParams *engine_block_for_class(const char *class_name);
// The built-in waveforms, 1024 samples each: the full four-stroke and two-stroke waves.
const float *engine_builtin_wave(EngineBlock block);
enum { ENGINE_BUILTIN_WAVE_SAMPLES = 1024 };

// ---- Files ----

// 1 when a name found in an engine or sound-table file may be opened: an "@" game-file name that the
// file layer allows.
int engine_file_name_allowed(const char *name);
// The ".braap" lines of an open file applied to params (see braap.cpp); label names the file in
// messages.
void engine_read_braap(EngineParams *params, Stream *file, const char *label);
// A description file over params: the echo silenced, the file's lines, then one bias of 0 and one
// scale of 1 where the file left none.
void engine_params_read_file(EngineParams *params, Stream *file, const char *label);
// The synthesis state of a new sound with these parameters (the sound handle is left as it is).
void engine_sound_init(EngineSound *sound, const EngineParams *params);
// The engine description for a bike graphics name: the name with its extension replaced by ".braap",
// then cut at each '-' from the right, opened for reading; null when none opens.
Stream *engine_open_braap(const char *graphics_name);
// The loaded table of that name (an allowed game-file name), loading it the first time and putting it
// at the head of the list; null with "Error reading '<name>'" when it does not load.
SoundTable *sound_table_find_or_load(const char *name);
// Reads a "SOUNDTABLE" file into a new table that is not in the list; null, with its messages, when
// it does not read. Samples stay cached either way. Free it with sound_table_free.
SoundTable *sound_table_load(const char *path);
void sound_table_free(SoundTable *table);
// The cached samples of a raw sample file, read on first use: count samples -1 .. 1. Null with count
// 0 when the file does not open, holds no sample or holds more than SOUND_TABLE_MAX_SAMPLES.
const float *sound_samples_cached(const char *name, int *count);

// ---- Synthesis and placement ----

// Samples to make for a play position: up to ENGINE_AHEAD ahead of it, at most 8820.
int engine_samples_due(const EngineSound *sound, int play_position);
// Synthesises n samples (0 .. 8820) into the ring from the write position on, for an engine at rpm
// giving torque; the previous rpm becomes rpm.
void engine_synthesise(EngineSound *sound, float rpm, float torque, int n);
// The byte of one ring value: x * 127 + 127 rounded, within 0 .. 255.
uint8_t engine_sample_byte(float x);
// The n ring values that end at the write position, as bytes.
void engine_ring_bytes(const EngineSound *sound, int n, uint8_t *out);

struct EnginePlacement {
    int rate;   // samples a second, 100 .. 1000000
    int volume; // 0 .. 32767
    int pan;    // -32768 .. 32767, positive to the right
};
// The placement of a source at position moving at velocity, heard by listener, at gain (the caller's
// gain times the sound's own). Non-finite readings give silence at the plain rate.
EnginePlacement engine_placement(const double position[3], const double velocity[3], const Listener *listener,
                                 float gain);
