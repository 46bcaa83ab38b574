// The presentation's start-up and shut-down.
#include "render/render_startup.h"

#include "game/race_hooks.h"
#include "gfx/gl_caps.h"
#include "gfx/scene_gl.h"
#include "gfx/texture.h"
#include "render/broadcast.h"
#include "render/camera_keyframes.h"
#include "render/engine_sound.h"
#include "render/hud.h"
#include "render/loading_screen.h"
#include "track/track_load.h"

// Connects the presentation to the track loader and the race code through their hook tables, and
// disconnects it again at shut-down.
int render_startup()
{
    // Without a reported GL version no texture is loaded and g_title_texture stays 0, while the
    // hooks are still installed.
    if (g_gl_caps.major_version > 0)
        g_title_texture = texture_load("!@title.png");
    hud_startup();
    g_track_load_hooks.loading_screen = render_loading_frame;
    g_track_load_hooks.apply_fog = gl_scene_fog;
    g_race_hooks.engine_sound_setup = engine_sound_setup_slot;
    g_race_hooks.engine_sound_free = engine_sound_free_slot;
    g_race_hooks.engine_sound_gain = engine_sound_set_gain;
    g_race_hooks.free_camera_reset = broadcast_place_free_camera;
    return 1;
}

void render_shutdown()
{
    // Cleared only while it still holds this function, so a hook that someone else put there
    // survives.
    if (g_track_load_hooks.loading_screen == render_loading_frame)
        g_track_load_hooks.loading_screen = nullptr;
    if (g_track_load_hooks.apply_fog == gl_scene_fog)
        g_track_load_hooks.apply_fog = nullptr;
    // Unlike the loader's hooks, the whole table is reset, including entries that render_startup
    // did not set.
    g_race_hooks = RaceHooks{};
    g_title_texture = 0;
    hud_shutdown();
    camera_keyframes_clear();
    engine_sound_free_tables();
}
