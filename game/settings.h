// GameSettings: the program's settings as static widget records. The menus show and edit them,
// "@config" stores them (game/config.h), and every folder reads them directly: a cycler's index or a
// slider's value is the setting. The records exist for the whole run and are never copied or freed
// (text fields and bindings point into themselves). Main thread only.
#pragma once
#include "game/bindings.h"
#include "game/setup.h"
#include "game/widget_values.h"

enum {
    GATE_CYCLERS = 40,       // "Gate 1" .. "Gate 40"
    SERVER_NAME_CAPACITY = 127,
};

// Option indices that other folders test.
enum GateChoice { GATE_EMPTY, GATE_HUMAN, GATE_ROBOT, GATE_ROBOT_TWO_STROKE, GATE_ROBOT_FOUR_STROKE };
enum TerrainRenderMethod {
    RENDER_SOFTWARE,
    RENDER_HARDWARE_COPY,
    RENDER_HARDWARE_DIRECT,
    RENDER_SHADERS_COPY,
    RENDER_SHADERS_DIRECT
};

struct GameSettings {
    CyclerWidget robot_skill;        // "Novice", "Amateur", "Expert"
    SliderWidget laps;               // 0 .. 50, 5
    SliderWidget minutes;            // 0 .. 60, 0
    CyclerWidget record_demo;        // "No", "Yes": No
    CyclerWidget time_trial_abort;   // "Backing Up Aborts Attempt": Yes
    CyclerWidget gates[GATE_CYCLERS]; // GateChoice; gates 18, 19, 21, 22, 23 Robot, gate 20 Human
    CyclerWidget track;              // g_track_names once the tracks are found
    CyclerWidget playback_mode;      // "Playback Only", "Race Against"
    SliderWidget ghost_fade_distance; // 0 .. 40, 10
    SliderWidget fov;                // "Field Of View", 10 .. 170, 110
    CyclerWidget rigid_camera;       // "Rigid 3rd person camera": No
    SliderWidget third_person_distance; // 5 .. 40, 10
    SliderWidget third_person_height;   // 0 .. 20, 5
    SliderWidget first_person_angle;    // 0 .. 40, 0
    SliderWidget first_person_height;   // 0 .. 1 step 0.03125, 0
    CyclerWidget hide_rider;         // "Hide 1st Person Rider": No
    SliderWidget volume;             // 0 .. 10, 10
    CyclerWidget video_mode;         // "Default Fullscreen", "Windowed", then the display sizes
    CyclerWidget render_texture;     // "Terrain Rendering Method": TerrainRenderMethod, Software
    CyclerWidget use_shader;         // "Use Shader Programs": Yes
    CyclerWidget ground_mipmaps;     // "Enable Ground Mipmaps": Yes
    CyclerWidget texture_compress;   // "Compress Textures": "No", "Yes", "Always"
    CyclerWidget ground_texture_dim; // "Ground Texture Resolution": "32x32" .. "1024x1024", 64x64
    SliderWidget ground_texture_levels; // 0 .. 10, 9
    SliderWidget ground_detail;      // "Ground Geometric Detail", 0 .. 100, 70
    SliderWidget model_texture_detail; // 0 .. 10, 9
    SliderWidget model_detail;       // "Model Geometric Detail", 0 .. 100, 50
    SliderWidget roost_density;      // 0 .. 1000 step 10, 1000
    CyclerWidget reflections;        // "Enable Reflections": Yes
    CyclerWidget lens_flares;        // "Enable Lens Flares": Yes
    CyclerWidget use_fbo;            // "Use Framebuffer Objects": Yes (read from "@config", never written)
    TextFieldWidget server;          // "Server", capacity 127, "localhost"
    ControlBinding bindings[BINDING_COUNT];
    SetupRecords setup;              // the bike setup (game/setup.h)
    char server_text[SERVER_NAME_CAPACITY + 1];
};
extern GameSettings g_settings;

// Puts every record at its built-in default (the track and video-mode options back to none and the
// two fixed modes; axis handles of the bindings are dropped, not closed). The records start so.
void settings_reset();
// Fills the "Track" cycler's options from g_track_names and the "Video Mode" options from a list of
// "%dx%d" texts after the two fixed ones (count of them; the texts must live for the run).
void settings_set_track_options();
void settings_set_video_mode_options(const char *const *sizes, int count);
