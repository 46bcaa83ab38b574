// The texture registry: every texture and CPU picture is loaded once by name, link files redirect
// names, animated textures ("ANIM1") are stepped with the race tick, and entries of old generations
// are collected when the track changes. Main thread only, with the GL context current.
#pragma once
#include <cstdint>

#include "core/core.h"
#include "core/stream.h"

// The name every link first points at while it resolves, and where failed links stay.
#define TEXTURE_PLACEHOLDER_NAME "@colors/white.png"

// Texture memory in use and the current generation (0: loaded before the first track, kept for the
// whole run). The game shell advances the generation and zeroes the count when the track changes.
struct TextureMemory {
    uint32_t bytes;
    int generation;
};
extern TextureMemory g_texture_memory;

// One loaded texture.
struct TextureEntry {
    unsigned tid;
    int generation;
    uint32_t bytes; // texture memory its load added
    char *info;     // the PNG info text, owned; null when none
    FileKey key;    // the file it was read from
    char name[1];   // the registered name, allocated to its length
};

// One loaded CPU picture: an RGBA mip chain.
struct ImageEntry {
    int width, height, depth;
    unsigned char *pixels;
    int generation;
    FileKey key;
    char name[1];
};

// One frame of an animated texture.
struct TextureFrame {
    int width, height, depth;
    unsigned char *pixels; // mip chain, owned by the animation
};

// One animated texture; frames and the step table follow the record in the same allocation.
struct TextureAnim {
    unsigned tid;
    int step_count;
    int current_frame;
    int ticks_per_step;
    int loop;
    int start_tick;
    int paused;
    int frame_count;
    TextureFrame *frames;
    int *steps; // step_count frame indices
};

struct TextureLink {
    const char *alias;  // pooled
    const char *target; // pooled
};

struct TextureRegistry {
    GrowArray textures;   // TextureEntry *
    GrowArray images;     // ImageEntry *
    GrowArray animations; // TextureAnim *
    GrowArray links;      // TextureLink
    int ready;
};
extern TextureRegistry g_texture_registry;

// The GL texture of name ("!" first keeps full detail), or 0 when it cannot be loaded. A name of a file
// registered already under another name (another spelling, a link) gives that texture.
unsigned texture_load(const char *name);
// 1 with the registered RGBA chain of name (owned by the registry) and its fitted size, or 0. Found by
// the file the name leads to, like texture_load.
int image_load(const char *name, unsigned char **pixels, int *w, int *h);

// The pictures a track may ask for. While a budget is open (the track loader opens one around each
// load), every picture the two registries load counts what it keeps (the CPU picture, or the texture
// memory and an animation's frames) against it, and a picture that would pass it is refused at its
// header, before it is decoded: "'<name>' passes the <n> MB of pictures a track may use: not loaded".
// A picture registered already costs nothing more.
void picture_budget_open(size_t bytes);
// Closes the budget; the bytes it counted.
size_t picture_budget_close();
// The registered name of a texture or picture, or null.
const char *texture_name(unsigned tid);
const char *texture_info(unsigned tid);
const char *image_name(const unsigned char *pixels);

// Shows in every animated texture that is not paused its frame for the tick; nothing for tick < 0.
void texture_step_animations(int tick);
// Unpauses the animation shown in tid and starts it at tick; returns tid.
unsigned texture_restart_animation(unsigned tid, int tick);
void texture_pause_animation(unsigned tid);

// Deletes the textures, pictures and animations of generations neither 0 nor current.
void texture_collect_old();

// --- Inside the registry ---

// Reads an "ANIM1" body (after the word) and uploads its first frame with the wrap flags. Registers
// the animation and returns the texture, or 0 when the file is unreadable or its frames together would
// pass max_bytes (or the animation limit).
unsigned texture_read_animation(struct Stream *stream, int upload_flags, size_t max_bytes);
// Reads an "ANIM1" body into a new animation without uploading; 1 when readable.
int texture_parse_animation(struct Stream *stream, TextureAnim **anim);
// The same with its frames together held to max_bytes as well.
int texture_parse_animation_within(struct Stream *stream, TextureAnim **anim, size_t max_bytes);
// The bytes of an animation's frames.
size_t texture_animation_bytes(const TextureAnim *anim);
void texture_free_animation(TextureAnim *anim);
// The animation whose texture is tid, or null.
TextureAnim *texture_find_animation(unsigned tid);
// The registry's arrays, made on first use.
void texture_registry_init();
