// The scene's fixed-function GL steps.
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/scene_gl.h"

namespace {

// Translates a GlSceneCap to GL's own constant. 0 stands for an unknown value, and gl_scene_enable
// then does nothing.
GLenum cap_of(int cap)
{
    switch (cap) {
    case GL_SCENE_DEPTH_TEST: return GL_DEPTH_TEST;
    case GL_SCENE_BLEND: return GL_BLEND;
    case GL_SCENE_ALPHA_TEST: return GL_ALPHA_TEST;
    case GL_SCENE_TEXTURE_2D: return GL_TEXTURE_2D;
    case GL_SCENE_LIGHTING: return GL_LIGHTING;
    case GL_SCENE_LIGHT0: return GL_LIGHT0;
    case GL_SCENE_FOG: return GL_FOG;
    case GL_SCENE_CULL_FACE: return GL_CULL_FACE;
    default: return 0;
    }
}

} // namespace

void gl_scene_viewport(int x, int y, int width, int height)
{
    if (gl_in_use())
        glViewport(x, y, width, height);
}

void gl_scene_frustum(double left, double right, double bottom, double top, double near_plane, double far_plane)
{
    if (!gl_in_use())
        return;
    glMatrixMode(GL_PROJECTION);
    // glFrustum multiplies onto the current matrix, so without the identity repeated calls would
    // pile up.
    glLoadIdentity();
    glFrustum(left, right, bottom, top, near_plane, far_plane);
    // The matrix calls below act on whichever matrix is selected; left in projection mode they
    // would alter the frustum instead of the modelview matrix.
    glMatrixMode(GL_MODELVIEW);
}

void gl_scene_load_identity()
{
    if (gl_in_use())
        glLoadIdentity();
}

// Saves a copy of the current matrix; each push needs its gl_scene_pop, since GL's stack has a
// limited depth.
void gl_scene_push()
{
    if (gl_in_use())
        glPushMatrix();
}

void gl_scene_pop()
{
    if (gl_in_use())
        glPopMatrix();
}

// Multiplies on the right, so the step called last acts on a vertex first: translate by 5, then
// scale by 2, takes x = 1 to 1 * 2 + 5 = 7.
void gl_scene_translate(float x, float y, float z)
{
    if (gl_in_use())
        glTranslatef(x, y, z);
}

void gl_scene_scale(float x, float y, float z)
{
    if (gl_in_use())
        glScalef(x, y, z);
}

void gl_scene_mult(const float m[16])
{
    if (gl_in_use())
        glMultMatrixf(m);
}

void gl_scene_enable(int cap, int on)
{
    const GLenum c = cap_of(cap);
    if (!gl_in_use() || !c)
        return;
    if (on)
        glEnable(c);
    else
        glDisable(c);
}

void gl_scene_depth_func(int func)
{
    // A value other than GL_SCENE_DEPTH_LEQUAL selects GL_ALWAYS.
    if (gl_in_use())
        glDepthFunc(func == GL_SCENE_DEPTH_LEQUAL ? GL_LEQUAL : GL_ALWAYS);
}

// Also governs gl_scene_clear: while depth writes are off, GL leaves the depth buffer as it is
// when clearing.
void gl_scene_depth_mask(int on)
{
    if (gl_in_use())
        glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void gl_scene_alpha_above(float reference)
{
    // Strictly greater: a fragment whose alpha equals the reference is dropped.
    if (gl_in_use())
        glAlphaFunc(GL_GREATER, reference);
}

void gl_scene_blend_func(int func)
{
    if (!gl_in_use())
        return;
    // For a source of 0.5 with alpha 0.5 over 0.4: adding gives 0.9, alpha-adding 0.25 + 0.4 =
    // 0.65, and plain alpha 0.25 + 0.2 = 0.45. Plain alpha is also the result for an unknown
    // value.
    if (func == GL_SCENE_BLEND_ADD)
        glBlendFunc(GL_ONE, GL_ONE);
    else if (func == GL_SCENE_BLEND_ALPHA_ADD)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void gl_scene_tex_env(int env)
{
    if (gl_in_use())
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env == GL_SCENE_ENV_MODULATE ? GL_MODULATE : GL_DECAL);
}

void gl_scene_clear(int colour)
{
    if (gl_in_use())
        glClear(GL_DEPTH_BUFFER_BIT | (colour ? GL_COLOR_BUFFER_BIT : 0));
}

void gl_scene_sun(const float direction[3], const float ambient[3], const float colour[3], const float global_ambient[3])
{
    if (!gl_in_use())
        return;
    // The fourth component 0 makes GL treat this as a direction; with 1 it would be a lamp at that
    // point.
    const float position[4] = {direction[0], direction[1], direction[2], 0.0f};
    const float amb[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
    const float sun[4] = {colour[0], colour[1], colour[2], 1.0f};
    const float global[4] = {global_ambient[0], global_ambient[1], global_ambient[2], 1.0f};
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, amb);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

void gl_scene_material(float r, float g, float b, float a)
{
    if (!gl_in_use())
        return;
    const float c[4] = {r, g, b, a};
    // With lighting on, GL takes a vertex's alpha from the diffuse material, so a sets the opacity
    // of lit surfaces.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
}

void gl_scene_fog(const float colour[3], float density)
{
    if (!gl_in_use())
        return;
    const float c[4] = {colour[0], colour[1], colour[2], 1.0f};
    // GL_EXP keeps e^(-density * distance) of the fragment's colour: at density 0.01 and distance
    // 100 about 37 percent remains and the rest is fog.
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, density);
    glFogfv(GL_FOG_COLOR, c);
}

void gl_scene_colour(float r, float g, float b, float a)
{
    if (gl_in_use())
        glColor4f(r, g, b, a);
}

void gl_scene_bind(unsigned texture)
{
    if (gl_in_use())
        glBindTexture(GL_TEXTURE_2D, texture);
}

void gl_scene_active_unit(int unit)
{
    // Valid units run from 0 to texture_units - 1. A refused call leaves the earlier unit active,
    // and a following gl_scene_bind then acts on that one.
    if (gl_in_use() && g_gl_caps.arb_multitexture && g_gl_procs.glActiveTextureARB && unit >= 0 &&
        unit < g_gl_caps.texture_units)
        g_gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// Between this and gl_scene_end GL accepts vertices and their attributes, but not state changes
// such as binding or enabling. An unknown primitive draws quads.
void gl_scene_begin(int primitive)
{
    if (!gl_in_use())
        return;
    switch (primitive) {
    case GL_SCENE_LINE_STRIP: glBegin(GL_LINE_STRIP); break;
    case GL_SCENE_TRIANGLES: glBegin(GL_TRIANGLES); break;
    case GL_SCENE_QUAD_STRIP: glBegin(GL_QUAD_STRIP); break;
    default: glBegin(GL_QUADS); break;
    }
}

// Has to come before gl_scene_vertex, because a vertex takes the coordinate that is current when
// it is issued.
void gl_scene_texcoord(float s, float t)
{
    if (gl_in_use())
        glTexCoord2f(s, t);
}

void gl_scene_vertex(float x, float y, float z)
{
    if (gl_in_use())
        glVertex3f(x, y, z);
}

void gl_scene_end()
{
    if (gl_in_use())
        glEnd();
}

int gl_scene_read_rgb(int x, int y, uint8_t rgb[3])
{
    if (!gl_in_use())
        return 0;
    // One RGB pixel makes a row of 3 bytes; alignment 1 declares rows without padding. The setting
    // stays in force after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return 1;
}

int gl_scene_read_depth(int x, int y, float *depth)
{
    if (!gl_in_use())
        return 0;
    // Reading back makes the processor wait until the drawing issued so far is done, so frequent
    // calls cost time.
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    return 1;
}
