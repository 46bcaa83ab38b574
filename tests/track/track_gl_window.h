// The GL window of the ground's GL tests and the fly-over benchmark: width x height with 24 bits of
// colour and a 16-bit depth buffer, the driver's capabilities learnt, the shader programs built when
// asked for, and the GL ground drawing installed. Main thread only.
#pragma once
#include "gfx/gl_caps.h"
#include "gfx/shader.h"
#include "platform/wexl_window.h"
#include "track/ground_draw.h"

// The window, or null when none opens. With programs set, *programs is shader_init_programs()'s
// answer (1 when every program was built).
inline WexlWindow *track_gl_window_open(const char *title, int width, int height, int *programs)
{
    WexlWindow *w = wexl_open_gl_window(title, width, height, 24, 0, 16, 0, 0);
    if (!w)
        return nullptr;
    gl_detect_capabilities();
    if (programs)
        *programs = shader_init_programs();
    ground_draw_install_gl();
    return w;
}
