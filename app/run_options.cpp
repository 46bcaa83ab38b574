// The graphics presets and the run options derived from the settings.
#include "app/run_options.h"

#include "core/globals.h"
#include "game/settings.h"

namespace {

float clamp_range(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// 10 - value, clamped to 0 .. 10, truncated.
int levels_dropped(double value)
{
    // Truncation comes after the subtraction: 9 drops one level, 9.5 drops none, and anything
    // above 10 also drops none.
    return (int)clamp_range((float)(10 - value), 0, 10);
}

} // namespace

void apply_graphics_presets()
{
    GameSettings &s = g_settings;
    s.ground_detail.value = 70;
    // Chosen by its text, so the preset does not depend on where that size stands in the list.
    ui_cycler_set_by_text(&s.ground_texture_dim, "64x64");
    s.ground_mipmaps.index = 1;
    s.texture_compress.index = 0;
    s.ground_texture_levels.value = 9;
    s.render_texture.index = RENDER_SOFTWARE;
    s.model_detail.value = 50;
    s.use_shader.index = 1;
    s.model_texture_detail.value = 9;
    s.lens_flares.index = 1;
    s.reflections.index = 1;
    s.roost_density.value = 1000;
}

void derive_run_options()
{
    const GameSettings &s = g_settings;
    RunOptions &o = g_run_options;
    // At 0 the detail would be infinite: the terrain would never refine.
    float detail = (float)s.ground_detail.value;
    o.detail_tolerance = 0.125f / (detail >= 1 ? detail : 1.0f);
    o.ground_texture_detail = levels_dropped(s.ground_texture_levels.value);
    int dim = s.ground_texture_dim.index;
    // The index is held to 0 .. 5, which keeps the shift valid and the size within 32 .. 1024;
    // index 1 gives 64.
    o.ground_block_size = 32 << (dim < 0 ? 0 : dim > 5 ? 5 : dim);
    float model = (float)s.model_detail.value;
    // Detail 50 gives scale 1 and 75 gives 0.5; below 50 the cube takes over, so 25 gives 1.5 and
    // then 3.375.
    float t = clamp_range(100 - model, 0, 100) * 0.02f;
    o.lod_scale = t > 1 ? t * t * t : t;
    // The bias is 50 up to detail 10, 25 at 20, and 0 from 30 on.
    o.lod_bias = 50 - 50 * clamp_range((model - 10) * 0.05f, 0, 1);
    o.texture_detail = levels_dropped(s.model_texture_detail.value);
    o.texture_compression = s.texture_compress.index;
    o.roost_density = (int)s.roost_density.value;
    o.reflections = s.reflections.index;
}
