/*
 * Gives the shared records their storage and starting values. The clock, tick and handles start at
 * zero or null, while g_run_options is filled by a function call, so initialisers in other files
 * must not rely on it.
 */
#include "core/globals.h"

double g_now;
int g_tick;
double g_sim_step = 0.0078125;
WexlWindow *g_window;
WexlAudio *g_audio;

RunOptions run_options_defaults()
{
    RunOptions o{};
    o.xres = 640;
    o.yres = 480;
    o.verbose = 0;
    o.practice = 0;
    o.immediate_mode = 0;
    o.roost_density = 1000;
    o.texture_detail = 0;
    o.ground_texture_detail = 0;
    o.ground_block_size = 128;
    o.ground_mipmaps = 1;
    o.normal_mapping = 1;
    o.texture_compression = 1;
    o.shaders_on = 1;
    o.reflections = 1;
    o.erosion = 0.0f;
    o.detail_tolerance = 0.02f;
    o.lod_bias = 0.0f;
    o.lod_scale = 1.0f;
    o.fugly = 0;
    return o;
}

RunOptions g_run_options = run_options_defaults();
