// The loading screen, its textured quad and the loader's status frame.
#include "render/loading_screen.h"

#include "core/globals.h"
#include "gfx/font.h"
#include "gfx/scene_gl.h"
#include "platform/wexl.h"
#include "render/overlay.h"
#include "render/projection.h"
#include "render/render_gl_internal.h"

#ifndef KV_BUILD_STRING
// Draws the loading picture in layers, from back to front: black, the title texture, the message
// and the build string. draw_loading_screen relies on the view extents already being set, and
// render_loading_frame wraps it in a frame and projection of its own.
#define KV_BUILD_STRING "Kelvarro"
#endif

unsigned g_title_texture;
const char *const g_build_string = KV_BUILD_STRING;

// (x0, y0) gets texture corner (0, 0), and the corners are not reordered: the quad is
// counter-clockwise when the top left comes first, as the calls below pass it.
void draw_textured_quad(unsigned texture, float x0, float y0, float x1, float y1)
{
    g_render_gl.enable(GL_SCENE_BLEND, 0);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_DECAL);
    g_render_gl.bind(texture);
    g_render_gl.colour(1, 1, 1, 1);
    g_render_gl.begin(GL_SCENE_QUADS);
    g_render_gl.texcoord(0, 0);
    g_render_gl.vertex(x0, y0, 0);
    g_render_gl.texcoord(0, 1);
    g_render_gl.vertex(x0, y1, 0);
    g_render_gl.texcoord(1, 1);
    g_render_gl.vertex(x1, y1, 0);
    g_render_gl.texcoord(1, 0);
    g_render_gl.vertex(x1, y0, 0);
    g_render_gl.end();
    g_render_gl.bind(0);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
}

void draw_loading_screen(const char *message)
{
    const float hw = g_view_extents.half_width, hh = g_view_extents.half_height;
    g_render_gl.load_identity();
    // Without the depth test the layers cover each other purely in drawing order. Neither test is
    // turned on again here.
    g_render_gl.enable(GL_SCENE_DEPTH_TEST, 0);
    g_render_gl.enable(GL_SCENE_ALPHA_TEST, 0);
    g_render_gl.push();
    // One unit in front of the eye the view extents are exactly the window's edges.
    g_render_gl.translate(0, 0, -1);
    ui_fill_quad(0, 0, 0, 1, -hw, hh, hw, -hh);
    // The 2:1 picture covers the window; what overflows is cut off.
    if (hw <= 2.0f * hh)
        draw_textured_quad(g_title_texture, -2.0f * hh, hh, 2.0f * hh, -hh);
    else
        draw_textured_quad(g_title_texture, -hw, hw / 2.0f, hw, -hw / 2.0f);
    g_render_gl.pop();
    if (message && message[0]) {
        wexl_log("%s\n", message);
        ui_begin_overlay(25);
        text_draw(1, 1, 1, 1, message);
        ui_end_page();
    }
    g_render_gl.load_identity();
    g_render_gl.translate(hw, -hh, -1);
    // The window is 2 * hh high, so one text unit is 1/32 of its height.
    const float s = hh * 0.0625f;
    g_render_gl.scale(s, s, s);
    text_draw_right_shadowed(0.75f, 0.75f, 0.75f, 1.0f, 0.0f, g_build_string);
}

// A null window or a failed frame begin only logs the message, and no frame is ended that was not
// begun.
void render_loading_frame(const char *message)
{
    FrameInfo *frame = g_window ? wexl_begin_frame(g_window) : nullptr;
    if (!frame) {
        if (message && message[0])
            wexl_log("%s\n", message);
        return;
    }
    // Must come before the drawing, which sizes everything from the extents written here.
    set_projection((float)frame->width, (float)frame->height, 110.0f);
    draw_loading_screen(message);
    wexl_end_frame(g_window);
}
