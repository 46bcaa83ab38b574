// The GL window of the ground's GL tests and the fly-over benchmark: width x height with 24 bits of
// colour and a 16-bit depth buffer, started through gfx_startup (the driver learnt, the shader programs
// built when asked for), and closed again through gfx_shutdown. Main thread only.
#pragma once
#include "core/globals.h"
#include "gfx/gfx_startup.h"
#include "gfx/gl_funcs_internal.h"
#include "platform/wexl_window.h"
#include "track/ground_draw_internal.h"

#include <vector>

// The window, or null when none opens or its GL is not found. With programs set the shader programs
// are asked for and *programs is 1 when every one was built; with programs null none are built (the
// shaders-on run option is left off).
inline WexlWindow *track_gl_window_open(const char *title, int width, int height, int *programs)
{
    WexlWindow *w = wexl_open_gl_window(title, width, height, 24, 0, 16, 0, 0);
    if (!w)
        return nullptr;
    g_run_options.shaders_on = programs != nullptr;
    if (!gfx_startup()) {
        wexl_close_gl_window(w);
        return nullptr;
    }
    if (programs)
        *programs = g_run_options.shaders_on;
    return w;
}

// gfx_shutdown, then the window closed; nothing for null.
inline void track_gl_window_close(WexlWindow *w)
{
    if (!w)
        return;
    gfx_shutdown();
    wexl_close_gl_window(w);
}

// 1 when every ring slot of the ground is built and no build of the GL modes is under way.
inline bool ground_all_built(const Terrain *t)
{
    for (auto &level : t->ring_built)
        for (auto &row : level)
            for (int b : row)
                if (!b)
                    return false;
    return !ground_build_under_way(t);
}

// The RGB texels of level of a T x T texture.
inline std::vector<unsigned char> ground_texture_texels(unsigned texture, int T, int level)
{
    std::vector<unsigned char> out((size_t)(T >> level) * (T >> level) * 3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}
