// The ground's pass state, flat quads, texture matrices and terrain fans.
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/ground_gl.h"
#include "gfx/scene_gl.h"

// Issues the fixed-function OpenGL calls that draw the ground, directly or, for texturing,
// environment, binding and unit choice, through the gl_scene layer. Nothing is remembered here:
// blend mode, colour, matrices and client arrays live in the GL context and hold until another
// call changes them. Each direct call is skipped when gl_in_use says there is no GL. Vertices go
// between the begin and end of their quad or fan group, and array fans are drawn between
// gl_ground_arrays_begin and gl_ground_arrays_finish.
void gl_ground_blend(int mode)
{
    if (!gl_in_use())
        return;
    if (mode == GL_GROUND_BLEND_OFF) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // Source times destination is added twice, so a source of 0.5 leaves the destination as it is
    // and 0.75 brightens it by half. Modes other than off and multiply get alpha blending.
    if (mode == GL_GROUND_BLEND_MULTIPLY)
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void gl_ground_texturing(int on)
{
    gl_scene_enable(GL_SCENE_TEXTURE_2D, on);
}

void gl_ground_tex_env(int mode)
{
    gl_scene_tex_env(mode == GL_GROUND_ENV_MODULATE ? GL_SCENE_ENV_MODULATE : GL_SCENE_ENV_DECAL);
}

void gl_ground_colour(float r, float g, float b)
{
    if (gl_in_use())
        glColor3f(r, g, b);
}

void gl_ground_bind(unsigned texture)
{
    gl_scene_bind(texture);
}

void gl_ground_active_unit(int unit)
{
    gl_scene_active_unit(unit);
}

void gl_ground_texture_matrix(float tx, float ty, float sx, float sy)
{
    if (!gl_in_use())
        return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // GL applies the last matrix call to a coordinate first, so s becomes s * sx + tx: with sx
    // 0.25 and tx 0.5, s = 1 lands on 0.75.
    glTranslatef(tx, ty, 0.0f);
    glScalef(sx, sy, 1.0f);
}

void gl_ground_texture_identity()
{
    if (!gl_in_use())
        return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void gl_ground_quads_begin()
{
    if (gl_in_use())
        glBegin(GL_QUADS);
}

void gl_ground_quad_vertex(float s, float t, float x, float y)
{
    if (!gl_in_use())
        return;
    glTexCoord2f(s, t);
    glVertex3f(x, y, -1.0f);
}

void gl_ground_quads_end()
{
    if (gl_in_use())
        glEnd();
}

void gl_ground_fan_begin()
{
    if (!gl_in_use())
        return;
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLE_FAN);
}

void gl_ground_fan_vertex(float s, float t, float x, float y, float z)
{
    if (!gl_in_use())
        return;
    glTexCoord2f(s, t);
    glVertex3f(x, y, z);
}

void gl_ground_fan_end()
{
    if (gl_in_use())
        glEnd();
}

void gl_ground_arrays_begin(const float *positions, const float *texcoords, const uint8_t *colours)
{
    if (!gl_in_use())
        return;
    // GL keeps these pointers, not copies, so the buffers must stay valid until the last draw.
    // Stride 0 means tightly packed elements.
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void gl_ground_arrays_finish()
{
    if (!gl_in_use())
        return;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void gl_ground_draw_fan_arrays(int count)
{
    if (!gl_in_use() || count < 1)
        return;
    // An enabled colour array would override the current colour, so it goes off before white is
    // set.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDrawArrays(GL_TRIANGLE_FAN, 0, count);
}
