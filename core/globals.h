// The program-wide records that the core services read and the game shell sets: the game clock, the
// window and audio handles, and the run options.
#pragma once

struct WexlWindow;
struct WexlAudio;

// The game clock in seconds, set by the frame loop on every pass.
extern double g_now;
// The race tick counter (1/128 s ticks), advanced by one at the end of every race tick.
extern int g_tick;
// The simulation step, 1/128 s: h of the bike step, the particles and the contacts.
extern double g_sim_step;
// The game window, null before it is open.
extern WexlWindow *g_window;
// The open audio output, null when none is open.
extern WexlAudio *g_audio;

// Run-time switches and levels derived at start-up from the configuration and the command line.
struct RunOptions {
    int xres, yres;            // the window size asked for ("@config", "--width", "--height"); in a
                               // window the frame loop keeps them at the client size
    int verbose;               // 1 with "--debug", 2 with "--super-debug"
    int practice;              // 1 with "--practice": every computer rider tests new lines
    int immediate_mode;        // 1 with "--novertexarrays"
    int roost_density;         // percentage, 0..1000
    int texture_detail;        // 0..4 top mip levels dropped
    int ground_texture_detail; // finest ground ring level in use; 6 or more means no rings
    int ground_block_size;     // ground block texture size, a power of two
    int ground_mipmaps;
    int normal_mapping;
    int texture_compression;   // 0 never, 1 PNGs marked "[compress]", 2 every PNG
    int shaders_on;
    int reflections;
    float erosion;             // "--erode"
    float detail_tolerance;    // "--detail", the terrain's lod_tolerance
    float lod_bias;            // "--lod-bias"
    float lod_scale;           // "--lod-scale"
    int fugly;                 // "--fugly": flat shading, and a plain clear in place of the sky box
};
extern RunOptions g_run_options;

// The run options as they stand at program start.
RunOptions run_options_defaults();
