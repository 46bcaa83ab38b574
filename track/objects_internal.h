// Inside the track objects: saving through a temporary file, the ground under an object, and the
// checks on what the files give.
#pragma once

struct Stream;

enum { OBJECTS_PATH_BYTES = 1024 };

// A file being saved: written to "<name>.tmp", renamed over name by objects_save_commit.
struct ObjectsSave {
    Stream *stream;
    char name[OBJECTS_PATH_BYTES];  // the file to replace
    char temp[OBJECTS_PATH_BYTES];  // where the new text is written
    const char *label;              // the file's own name (inside name), for messages
};

// Opens the temporary file; 0 with "Can't open '<label>'\n" when it cannot be opened.
int objects_save_open(ObjectsSave *save, const char *name);
// Closes, checks and renames; 1 when the new file replaced the old one. On any failure the temporary
// file is removed, the old file stays, a message names the file, and 0 is returned.
int objects_save_commit(ObjectsSave *save);
// "@" + g_track_path + "/" + file into out; 0 with "Can't open '<file>'\n" when no track folder is
// set or the name does not fit.
int objects_track_file(const char *file, char out[OBJECTS_PATH_BYTES]);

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
