// The presentation's start-up and shut-down.
#include "render/render_startup.h"

#include "gfx/gl_caps.h"
#include "gfx/scene_gl.h"
#include "gfx/texture.h"
#include "render/camera_keyframes.h"
#include "render/engine_sound.h"
#include "render/loading_screen.h"
#include "track/track_load.h"

int render_startup()
{
    if (g_gl_caps.major_version > 0)
        g_title_texture = texture_load("!@title.png");
    g_track_load_hooks.loading_screen = render_loading_frame;
    g_track_load_hooks.apply_fog = gl_scene_fog;
    return 1;
}

void render_shutdown()
{
    if (g_track_load_hooks.loading_screen == render_loading_frame)
        g_track_load_hooks.loading_screen = nullptr;
    if (g_track_load_hooks.apply_fog == gl_scene_fog)
        g_track_load_hooks.apply_fog = nullptr;
    g_title_texture = 0;
    camera_keyframes_clear();
    engine_sound_free_tables();
}
