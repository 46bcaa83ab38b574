// Step 3 of a pass: the frame of the view mode (the presentation's views) with the HUD and the
// overlay text when they are shown, the captures read from its back buffer, the "Paused" line, the
// menus, then the swap.
#include "app/app_internal.h"

#include "core/core.h"
#include "core/globals.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/font.h"
#include "gfx/frame_gl.h"
#include "gfx/scene_gl.h"
#include "platform/wexl_window.h"
#include "bike/bike_controls.h"
#include "render/broadcast.h"
#include "render/cameras.h"
#include "render/chase_camera.h"
#include "render/hud.h"
#include "render/loading_screen.h"
#include "render/overlay.h"
#include "render/projection.h"
#include "game/race.h"
#include "track/objects.h"
#include "ui/menu.h"

#include <cstdlib>

namespace {

// The back buffer of the frame, or null when it cannot be had (the caller frees it).
unsigned char *read_back(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    unsigned char *pixels = (unsigned char *)malloc((size_t)w * (size_t)h * 3);
    if (pixels && !gl_frame_read_back(w, h, pixels)) {
        free(pixels);
        pixels = nullptr;
    }
    return pixels;
}

// The view of the mode, from set_projection for the window on: first person (0) and chase (3, the
// editor's view too until the editor draws its own) on the viewed rider, the chase camera orbiting
// when that rider is not this computer's; broadcast (4); the title screen (5, and whenever there is no
// rider to look at). 1 when the view carries the HUD (first person and chase on a rider).
int draw_view(int w, int h)
{
    gl_frame_clear();
    set_projection((float)w, (float)h, (float)g_settings.fov.value);
    Bike *viewed = g_app.viewed;
    const int mode = g_view_mode;
    if (mode == 4 && g_track_path) {
        render_broadcast_view();
        return 0;
    }
    if (!viewed || !g_track_path || mode == 5) {
        draw_loading_screen("");
        return 0;
    }
    if (mode == 0)
        render_first_person(bike_get_rider_body(viewed), g_view_slot);
    else
        render_chase_view(viewed, !g_app.viewed_local);
    return mode == 0 || mode == 3;
}

} // namespace

void draw_notice(float lines_down, const char *text)
{
    ui_begin_overlay(NOTICE_PAGE_LINES);
    gl_scene_translate(0, -lines_down, 0);
    const float width = NOTICE_PAGE_LINES * (g_view_extents.half_width / g_view_extents.half_height);
    text_draw_centered_shadowed(1, 1, 1, 1, 0, width, text);
    ui_end_page();
}

void loop_draw_notices()
{
    if (g_paused && g_app.switches.pause_text_shown)
        draw_notice(1, "Paused");
    if (g_app.viewed_local && net_link_warm_up())
        draw_notice(28, "Warmup mode - collisions disabled");
}

int loop_draw()
{
    FrameInfo *frame = g_app_seams.begin_frame(g_window);
    if (!frame)
        return 0;
    int w = frame->width, h = frame->height;
    g_window_size[0] = w;
    g_window_size[1] = h;
    if (g_video_mode_in_use == 1) {
        g_run_options.xres = w;
        g_run_options.yres = h;
    }
    const int hud_view = draw_view(w, h);
    if (g_app.switches.hud_shown) {
        if (hud_view)
            draw_hud(g_view_slot);
        draw_overlay_text(g_view_slot);
    }
    if (g_app.video_out && !g_paused && g_view_mode != 5) {
        unsigned char *pixels = read_back(w, h);
        if (pixels)
            write_video_frame(pixels, w, h);
        free(pixels);
    }
    loop_draw_notices();
    menu_draw_screen();
    if (g_app.screenshot_requested) {
        g_app.screenshot_requested = 0;
        unsigned char *pixels = read_back(w, h);
        save_screenshot_pixels(pixels, w, h);
        free(pixels);
    }
    if (g_app.switches.finish_before_swap)
        gl_frame_finish();
    if (!wexl_end_frame(g_window))
        g_app.swap_failed = 1;
    return 1;
}
