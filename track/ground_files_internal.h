// Inside the ground files: the set of files a save replaces together, the hooks tests use to make a
// save fail part way, and helpers the load steps share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "track/ground_files.h"

struct Stream;

enum {
    GROUND_PATH_BYTES = 1024,
    GROUND_SAVE_FILES = 6, // terrain.hf, terrain.png, shading.ppm, shadingx2.ppm, tilemap, decals
};

// Tests only: the rename every replacement goes through (rename by default), and a budget of bytes
// that the save's own writes may put out before they fail (negative: no limit).
struct GroundSaveHooks {
    int (*rename_file)(const char *from, const char *to);
    long long write_budget;
};
extern GroundSaveHooks g_ground_save_hooks;

// The files of one save: each is written to "<path>.new" and only once all are written do they
// replace the old ones, all or none.
struct GroundFileSet {
    int count;
    char path[GROUND_SAVE_FILES][GROUND_PATH_BYTES]; // the plain path to replace
    char fresh[GROUND_SAVE_FILES][GROUND_PATH_BYTES]; // where the new file was written
    const char *label[GROUND_SAVE_FILES];             // its own name, for messages
};

// The plain path of folder + "/" + name: an "@" folder is saved in the home folder. 0 with a message
// when the name is refused or too long.
int ground_plain_path(const char *folder, const char *name, char out[GROUND_PATH_BYTES]);
// Adds a file to the set; 0 when the path does not fit.
int ground_set_add(GroundFileSet *set, const char *folder, const char *name);
// Replaces every file of the set by its new copy; on any failure puts back every old file already
// replaced, removes the new copies and returns 0 (with a message).
int ground_set_commit(GroundFileSet *set);
// Removes the new copies (after a failed write).
void ground_set_discard(GroundFileSet *set);

// Writes counted against the hook budget; 1 when every byte was written.
int ground_write(Stream *stream, const void *data, size_t size);
int ground_printf(Stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The heights quantised as terrain_save writes them (lowest sample 0, highest 65535).
void ground_quantise_heights(const Terrain *terrain, uint16_t *out, float lowest, float highest);

// Load steps (ground_files_*.cpp). Each prints its own message and returns 0 on failure.
int ground_read_heights(Terrain *terrain, const char *folder);
void ground_choose_render_mode(Terrain *terrain, int requested_mode);
int ground_read_shading(Terrain *terrain, const char *folder);
int ground_read_shadows(Terrain *terrain, const char *folder);
int ground_read_tiles(Terrain *terrain, const char *folder);
int ground_read_tilemap(Terrain *terrain, const char *folder);
void ground_build_normal_map(Terrain *terrain);
void ground_build_atlas(Terrain *terrain);
void ground_make_placeholders(Terrain *terrain);
void ground_read_decals(Terrain *terrain, const char *folder);
// Reads decal records from an open stream into the terrain's decal array (made if needed).
void ground_read_decal_stream(Terrain *terrain, Stream *stream);

// 1 when GL textures can be made (a context was detected).
int ground_gl_in_use();

// Block texture sizes: modes 1 and 2 at most 256; mode 3 at most what one RGBA block of the terrain's
// block buffer holds.
enum {
    TERRAIN_BLOCK_SIZE_DEFAULT = 128,
    TERRAIN_BLOCK_SIZE_COPY_MAX = 256,
    TERRAIN_BLOCK_SIZE_FBO_MAX = 1024,
};
// Opens folder + "/" + name; when that fails and required is set, prints "Can't open '<full name>'".
Stream *track_open_file(const char *folder, const char *name, const char *mode, int required);
// The placeholder ground texture (block_size a side, checker of the cell size, scaled by brightness
// 0..255), or 0 without a GL context.
unsigned terrain_make_checker_texture(Terrain *terrain, int cell, int brightness);
// Its level 0: size x size RGB texels into out.
void terrain_checker_pixels(int size, int cell, int brightness, uint8_t *out);
// The block texture size for a render mode from the setting (a power of two; anything else gives the
// default).
int terrain_block_size_for(int render_mode, int setting);
// V, and the atlas scale 1/min(K, 512) with K the smallest power of two >= 2*2^N - 384*V + 512.
float terrain_atlas_scale_for(int level);
