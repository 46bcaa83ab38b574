// The track loader: turns the track folder named by g_track_path into the running track in a fixed
// order (lighting, ground, timing gates, spray billboards, flaggers and boards, billboards, statues,
// map picture, statue grid, editor, cameras) while computing the track's digest, and frees it again.
// Also the readers of the "lighting", "cameras" and "flaggers" files with the records they fill, and
// the list of track folders found at start-up.
//
// Services of higher folders come through hooks that they set: the loading screen and the fog set-up
// (presentation), editor_init and editor_free (the editor). Unset hooks are skipped; the loading
// screen then only logs its text. Textures are asked for only once a GL context was detected, so the
// loader runs headless (tests, tools) with every texture 0.
//
// Threads: main thread only.
#pragma once
#include <cstdint>

#include "core/core.h"
#include "core/digest.h"

struct Terrain;
struct WexlWindow;

enum {
    TRACK_ROOST_BILLBOARDS = 2000, // one billboard per dirt-spray particle
    TRACK_GATE_CAMERAS = 256,      // entries of the gate-to-camera table
    LENS_FLARE_ELEMENTS = 8,
    TRACK_SKY_TEXTURES = 6,        // north, east, south, west, up, environment
    TRACK_LINE_BYTES = 1024,       // line buffer of the text readers
};

// --- The digest ---

// RIPEMD-160 over the defining files: "terrain.hf", "terrain.png", "texturelist", "tilemap",
// "tileinfo", then "timing_gates", "statues" and each distinct statue shape file in first use order.
struct TrackDigest {
    uint8_t bytes[20];
};
extern TrackDigest g_track_digest;

// Feeds the bytes of the file (its inflated bytes for a ".gz" copy) into the digest, at most max_bytes
// of them: what the file's reader can use and a bounded tail, so a file that runs on costs no more.
// A file that cannot be opened adds nothing. The number of bytes fed.
long long track_digest_file(Ripemd160State *digest, const char *name, long long max_bytes);
// Feeds the shape file of each statue that has a collision shape (a statue whose shape file did not load
// has none), each distinct name (exact comparison) once, in statue order.
void track_digest_statue_shapes(Ripemd160State *digest);
// Feeds the defining ground files of the loaded terrain (level N): "terrain.hf", "terrain.png",
// "texturelist", "tilemap", "tileinfo", each as far as its reader can use it and the tail.
void track_digest_ground(Ripemd160State *digest, const Terrain *terrain);

// --- Lighting, sky, fog and lens flares (g_track_lighting is in track/lighting.h) ---

struct LensFlare {
    float point[3];       // world position (kind 0) or direction (kind 1)
    float state[2];       // drawing state, 0 at load
    float offsets[LENS_FLARE_ELEMENTS][2];
    float colours[LENS_FLARE_ELEMENTS][3]; // default (1, 1, 1)
    float sizes[LENS_FLARE_ELEMENTS];      // default 1
    unsigned textures[LENS_FLARE_ELEMENTS];
    int element_count;    // 0..8
    int kind;             // 0 "flare_point", 1 "flare_vector"
    float intensity;      // drawing state, 0 at load
};
extern GrowArray g_lens_flares; // of LensFlare

struct TrackSky {
    unsigned textures[TRACK_SKY_TEXTURES];
    float fog_colour[3];  // (1, 1, 1) until a "fog" line changes it
    float fog_density;    // 0 before each read
};
extern TrackSky g_track_sky;

// Reads a "lighting" file into g_track_lighting, g_track_sky and g_lens_flares, then sets the fog
// through the hook. A missing file leaves the defaults with no sky textures and fog density 0 (the hook
// is called with it); an unknown keyword ends the file with
// "Error reading lighting: Unknown identifier '<keyword>'".
void track_read_lighting(const char *name);

// --- Trackside cameras ---

struct TrackCamera {
    float x, y, z;        // y = ground height + the file's value
    // The broadcast camera's aim, radians and radians per second, 0 at load: it looks along
    // (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
    float yaw, pitch;
    float yaw_rate, pitch_rate;
    float fov;            // degrees, default 90
    float autofovsize;    // default 0
};
extern GrowArray g_track_cameras;              // of TrackCamera
extern int g_gate_cameras[TRACK_GATE_CAMERAS]; // camera of each timing gate, -1 none

// Reads a "cameras" file (a missing one leaves no cameras).
void track_read_cameras(const char *name);

// --- Flaggers and the two boards ---

struct Flagger {
    int billboard;
    unsigned texture, alert_texture;
    int checkpoints[4]; // -1 or a checkpoint number
};
extern GrowArray g_flaggers; // of Flagger

struct StarterBoard {
    int billboard;        // -1 until read
    unsigned textures[5];
    float start[3], end[3];
    float travel_time;    // seconds, default 1
};
struct LapBoard {
    int billboard;        // -1 until read
    unsigned textures[4];
};
extern StarterBoard g_starter_board;
extern LapBoard g_lap_board;

// Reads a "flaggers" file: the starter board, the lap board, then flaggers until a record does not
// match (what was read before stays).
void track_read_flaggers(const char *name);

// --- The loaded track ---

extern const char *g_track_display_name; // pooled; null when no track is loaded
extern unsigned g_track_map_texture;     // "map.png", 0 when missing
extern int g_roost_billboards[TRACK_ROOST_BILLBOARDS]; // the billboard of each spray particle

// The ground render mode asked for (1 software, 2 copy, 3 framebuffer object), set by the game shell
// from the "Terrain Rendering Method" choice through track_render_mode_for.
extern int g_track_render_mode;
// Choices 0..4 ("Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct")
// request modes 1, 2, 3, 2 and 3; anything else 1.
int track_render_mode_for(int choice);

// Non-zero when the program runs as the track editor: track_load then calls editor_init and
// track_free editor_free.
extern int g_editor_mode;

struct TrackLoadHooks {
    // Draws one full-screen status frame with the text (frame begin, projection at 110 degrees, the
    // screen, frame end); null: the text is only logged.
    void (*loading_screen)(const char *text);
    // Sets the GL fog (exponential) from the lighting file.
    void (*apply_fog)(const float colour[3], float density);
    void (*editor_init)(WexlWindow *window, Terrain *terrain);
    void (*editor_free)();
};
extern TrackLoadHooks g_track_load_hooks;

// Loads the folder g_track_path into g_terrain and the object lists. 1 on success; 0 with
// g_track_path and g_track_display_name null and nothing left allocated.
int track_load();
// Frees everything track_load made.
void track_free();

// --- Track folders found at start-up ---

extern const char **g_track_folders; // folder names (pooled)
extern const char **g_track_names;   // their display names: the first line of "desc", else the folder
extern int g_track_count;

// Builds the list from the file index: every folder holding "terrain.hf" or "terrain.hf.gz", sorted
// by display name without regard to case. Returns the count.
int track_discover();
// Frees the list.
void track_folders_free();
// The index of folder in the list (exact comparison), or -1. Names from outside (demo headers, server
// messages, console commands, options) must pass this before they become g_track_path.
int track_folder_index(const char *folder);
// Case-blind order of two display names: < 0, 0 or > 0.
int track_compare_names(const char *a, const char *b);
