// Engine sound: every rider slot that shows a bike has a looping 8-bit sound of the platform mixer
// that is kept filled, a little ahead of its play position, with a signal synthesised from the
// engine's sound tables and an exhaust-pipe echo, and placed by distance, pan and Doppler against the
// listener.
//
// Set-up chooses a parameter block by the bike's class (50 cc, two-stroke or four-stroke), reads the
// bike's ".braap" engine description (named after its bike graphics, else the class default
// "@default<class>.braap"), loads the sound tables it names with their raw sample files and computes
// the pipe's echo taps. Tables and samples are read once and shared for the whole run.
//
// Main thread only; the platform library's sound calls take their own audio lock.
#pragma once
#include <cstdint>

struct Bike;
struct Stream;
struct WexlSound;

enum {
    ENGINE_SLOTS = 160,          // one engine sound per rider slot
    ENGINE_RING = 32768,         // samples of the synthesis ring and of the looping sound
    ENGINE_RING_MASK = ENGINE_RING - 1,
    ENGINE_TAPS = 16,            // echo taps of the exhaust pipe
    ENGINE_RPM_VALUES = 100,     // most bias and scale values
    ENGINE_VOICES = 4,           // table cells mixed at once
    ENGINE_SAMPLE_RATE = 44100,  // of the synthesised signal
    ENGINE_AHEAD = 4410,         // samples kept ahead of the play position (0.1 s)
    ENGINE_MAX_SAMPLES_PER_CALL = 8820,
    ENGINE_START_WRITE_POSITION = 11025,
};

// One recorded cell of a sound table.
struct SoundTableCell {
    const float *samples; // -1 .. 1, owned by the sample cache
    int sample_count;     // 1 .. SOUND_TABLE_MAX_SAMPLES
    int period;           // engine cycles the recording holds, at least 1
    int *remap;           // the order the recorded cycles play in, each 0 .. period - 1; null = none
    int remap_count;
    float row_key;        // rpm
    float column_key;     // load 0 .. 1
};

// A loaded table: rows of rpm, columns of load, cells one row after the other.
struct SoundTable {
    SoundTable *next;
    char *name;
    SoundTableCell *cells;
    int rows;
    int columns;
};

// One engine sound description, copied by value into each EngineSound.
struct EngineParams {
    SoundTable *table;
    float firings;              // per revolution: 0.5 four-stroke, 1.0 two-stroke
    float low_torque;           // engine torque of load 0
    float high_torque;          // engine torque of load 1, never equal to low_torque
    float min_rpm;
    int tap_offsets[ENGINE_TAPS]; // ring read offset: 32768 minus the tap's delay (1 .. 32767)
    float tap_gains[ENGINE_TAPS];
    float bias[ENGINE_RPM_VALUES];
    float scale[ENGINE_RPM_VALUES];
    int bias_count;             // 1 .. 100 once set up
    int scale_count;
};

// One cell being played: position and step in 1/1024 sample; the position never passes limit, the
// last sample's position, so reads stay within the data.
struct EngineLoopVoice {
    const float *samples;
    float weight;
    uint32_t position;
    uint32_t step;
    uint32_t limit;
};

struct EngineSound {
    WexlSound *sound;           // null when audio is closed
    EngineParams params;
    float ring[ENGINE_RING];    // synthesised signal, each value within -16 .. 16
    float cycle_rate;           // engine cycles a second, 5 .. ENGINE_MAX_CYCLE_RATE
    float gain;                 // 1, or 0 for a demo rider without a frame
    float previous_rpm;
    int write_position;         // 0 .. 32767
    int phase;                  // 24-bit fraction of an engine cycle
    uint32_t cycle_count;       // wraps
    EngineLoopVoice voices[ENGINE_VOICES];
};

// The per-slot engine sounds.
extern EngineSound g_engine_sounds[ENGINE_SLOTS];

// Builds an engine sound for bike (null: the four-stroke block alone) from its bike graphics name, or
// when that is null or not an allowed game-file name, from the bike's skin. A sound still held by
// sound is freed first. With audio open the new looping sound plays silently until the first update.
void setup_engine_sound(EngineSound *sound, Bike *bike, const char *bike_graphics);
// Sets echo taps first .. last (clamped to 0 .. 15) of an exhaust pipe of the given length, spread
// and gain (feet; see engine_builtin.cpp). Every delay lies within 1 .. 32767 samples.
void set_pipe_taps(EngineParams *params, double length, double spread, double gain, int first, int last);
// The class default engine file of bike, opened for reading, or null (null bike, other class, no file).
Stream *default_engine_file(const Bike *bike);

// Once per drawn frame for a slot with a bike and a sound: synthesises up to 0.1 s ahead of the
// mixer's play position (at most 8820 samples), writes the new samples into the sound and sets its
// rate, volume and pan from the bike's frame body and g_listener. gain: the volume setting's factor.
void update_engine_sound(Bike *bike, EngineSound *sound, int slot, float gain);

// The game's per-slot calls: set up slot's engine sound for a new bike, and give its sound back when
// the rider is freed. Slots outside 0 .. 159 are ignored.
void engine_sound_setup_slot(int slot, Bike *bike, const char *bike_graphics);
void engine_sound_free_slot(int slot);
// A demo rider's gain: 1 while its frames are read, 0 once one is missing (silent).
void engine_sound_set_gain(int slot, float gain);
// Shut-down (and tests): frees every loaded table and cached sample file; each slot must have been
// freed or set up again before its next update.
void engine_sound_free_tables();
