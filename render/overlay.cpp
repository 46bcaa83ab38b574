// The overlay page, its end and the filled rectangle.
#include "render/overlay.h"

#include "gfx/scene_gl.h"
#include "render/projection.h"
#include "render/render_gl_internal.h"

// Sets up a text-line coordinate system over the scene and fills rectangles in it or in any other
// current transform; each ui_begin_overlay needs its ui_end_page to keep the matrix stack
// balanced.
void ui_begin_overlay(float lines)
{
    const float x = g_view_extents.half_width, y = g_view_extents.half_height;
    // With a half height of 0.75 and 25 lines, s is 0.06 and the origin lies at y = 0.69.
    const float s = 2.0f * y / lines;
    g_render_gl.push();
    g_render_gl.load_identity();
    g_render_gl.translate(-x, y - s, -1.0f);
    g_render_gl.scale(s, s, s);
}

void ui_end_page()
{
    g_render_gl.pop();
}

void ui_fill_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA);
    g_render_gl.colour(r, g, b, a);
    // Counter-clockwise whichever corners come first, so that face culling never takes it.
    if ((x1 - x0) * (y1 - y0) < 0.0f) {
        // Corners (0, 1) and (2, 0) give -2; swapping the y values keeps the same rectangle but
        // reverses its winding.
        const float t = y0;
        y0 = y1;
        y1 = t;
    }
    g_render_gl.begin(GL_SCENE_QUADS);
    g_render_gl.vertex(x0, y0, 0.0f);
    g_render_gl.vertex(x1, y0, 0.0f);
    g_render_gl.vertex(x1, y1, 0.0f);
    g_render_gl.vertex(x0, y1, 0.0f);
    g_render_gl.end();
    g_render_gl.enable(GL_SCENE_BLEND, 0);
}
