// Inside the track objects: saving through a temporary file, the ground under an object, the checks on
// what the files give, and the list and name helpers that only the loader, the data builder and the
// tests call.
#pragma once
#include <cstdint>

#include "core/stream.h"

enum { OBJECTS_PATH_BYTES = 1024 };

// A file being saved through the file layer's temporary file (core/stream.h): written to
// "<name>.tmp", renamed over name by objects_save_commit.
typedef StreamSave ObjectsSave;
inline int objects_save_open(ObjectsSave *save, const char *name) { return stream_save_open(save, name); }
inline int objects_save_commit(ObjectsSave *save) { return stream_save_commit(save); }

// "@" + g_track_path + "/" + file into out; 0 with "Can't open '<file>'\n" when no track folder is
// set or the name does not fit.
int objects_track_file(const char *file, char out[OBJECTS_PATH_BYTES]);

// Starts the statue list's totals (shape points, the limits told) again; with every emptying of the list.
void statue_totals_reset();

// The ground height at (x, z) on g_terrain, 0 when no terrain is loaded.
float objects_ground_height(float x, float z);
// The orientation of an object standing at (x, z) with the heading; without a terrain, the flat-ground
// rotation (identity for a camera-facing heading).
void objects_ground_matrix(float *out, float x, float z, float heading);
// The terrain's world size W (feet), 0 when no terrain is loaded.
float objects_world_size();

// 1 when v is finite and within TRACK_OBJECT_LIMIT.
int objects_number_ok(float v);
// 1 when a name can be written as one token of a track file: not empty, no white space, at most 1023
// characters.
int objects_name_writable(const char *name);
// A name of a file record: null for "null", else the name.
const char *objects_file_name(const char *name);
// A writer's token for a name: the name, or "null" for none (and for a name that would not read back
// as one token).
const char *objects_name_or_null(const char *name);
// 1 when GL textures can be loaded (a context was detected).
int objects_gl_in_use();

// --- Shared with the data builder and the tests ---

// Splits a billboard name into its tint and texture name. A name longer than 7 characters whose
// characters 0 and 7 are '#' with six hexadecimal digits between gives r, g, b from the digits and the
// text after the prefix; anything else is the whole texture name with a white tint. Returns the texture
// name (a position inside name); rgb gets three bytes.
const char *billboard_parse_tint(const char *name, uint8_t rgb[3]);
// The texture whose name is name with its ending tail (a position inside name) replaced by suffix;
// 0 when tail is not the end of name or the texture does not load.
unsigned track_load_texture_variant(const char *name, const char *tail, const char *suffix);
// Frees the checkpoints, the lap sequence, the racing-line store with its points and the route table,
// and zeroes the counts (the start gates too).
void track_timing_free();
// Empties and re-creates the billboard, sort and statue lists (the loader, at each track load).
void track_objects_init();
// Frees every statue's shape and names, every billboard's name, the three lists and the timing data.
void track_objects_free();
