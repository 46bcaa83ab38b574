// Step 3 of a pass: the frame of the view mode, the captures read from its back buffer, the "Paused"
// line, the menus, then the swap.
#include "app/app_internal.h"

#include "core/core.h"
#include "core/globals.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/frame_gl.h"
#include "platform/wexl_window.h"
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

void draw_view()
{
    gl_frame_clear();
}

} // namespace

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
    draw_view();
    if (g_app.video_out && !g_paused && g_view_mode != 5) {
        unsigned char *pixels = read_back(w, h);
        if (pixels)
            write_video_frame(pixels, w, h);
        free(pixels);
    }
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
