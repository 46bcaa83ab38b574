// The OpenGL calls of the ground: drawing a ground texture into a block target (the frame buffer or a
// framebuffer object), the flat quads of its tile, decal and shading passes, the texture matrices of
// the low-detail atlas, the triangle fans of the terrain in immediate mode and from vertex arrays, and
// the framebuffer and texture housekeeping of the ground loader.
//
// Each call is one small step of fixed-function state; the track code decides the order. Calls that
// need an extension (multitexture, framebuffer objects) do nothing when g_gl_caps lacks it.
//
// Main thread only, with the GL context current; before gl_detect_capabilities found a context every
// call does nothing and the queries return 0.
#pragma once
#include <cstdint>

enum {
    GL_GROUND_BLEND_OFF = 0,
    GL_GROUND_BLEND_MULTIPLY = 1, // result = 2 * source * destination
    GL_GROUND_BLEND_ALPHA = 2,    // source alpha over the destination
    GL_GROUND_ENV_DECAL = 0,
    GL_GROUND_ENV_MODULATE = 1,
};

// --- Block targets ---

// Prepares drawing one T x T ground texture at the bottom left of the current target: depth writes
// and the depth test off, the viewport T x T. With a framebuffer object (framebuffer not 0) binds it
// with texture as its colour attachment; when it is not complete, binds framebuffer 0, stores the
// status in *status and returns 0. Otherwise sets the projection (x and y from -1..1 fill the viewport
// at depth z = -1) and an identity modelview and returns 1.
int gl_ground_begin_target(unsigned framebuffer, unsigned texture, int T, unsigned *status);
// Ends a block target: with a framebuffer object binds framebuffer 0, binds texture and (mipmaps set)
// builds its levels; without one binds texture and copies the T x T corner of the frame buffer into
// its level 0. Depth writes on again in both cases.
void gl_ground_finish_target(int framebuffer_object, unsigned texture, int T, int mipmaps);
// Waits until the driver has carried out every call made so far (glFinish).
void gl_ground_wait();

// --- Pass state ---

void gl_ground_blend(int mode);
// Texturing on the active texture unit on (1) or off (0).
void gl_ground_texturing(int on);
void gl_ground_tex_env(int mode);
void gl_ground_colour(float r, float g, float b);
void gl_ground_bind(unsigned texture);
// Makes texture unit (0, 1, 2) active.
void gl_ground_active_unit(int unit);
// The texture matrix of the active unit: translate (tx, ty), then scale (sx, sy). Leaves the texture
// matrix mode selected.
void gl_ground_texture_matrix(float tx, float ty, float sx, float sy);
// The texture matrix of the active unit back to identity, then the modelview matrix mode selected.
void gl_ground_texture_identity();

// --- Quads at depth z = -1 ---

void gl_ground_quads_begin();
void gl_ground_quad_vertex(float s, float t, float x, float y);
void gl_ground_quads_end();

// --- Terrain fans ---

// Immediate mode: one GL_TRIANGLE_FAN, colour white.
void gl_ground_fan_begin();
void gl_ground_fan_vertex(float s, float t, float x, float y, float z);
void gl_ground_fan_end();
// Vertex arrays: points the vertex, texture-coordinate and colour arrays at the buffers and enables the
// first two; the finish disables all three.
void gl_ground_arrays_begin(const float *positions, const float *texcoords, const uint8_t *colours);
void gl_ground_arrays_finish();
// Draws the first count vertices of the arrays as one fan, colour white, the colour array disabled.
void gl_ground_draw_fan_arrays(int count);

// --- Loader housekeeping ---

// A new framebuffer object, 0 when none can be made.
unsigned gl_ground_create_framebuffer();
void gl_ground_delete_framebuffer(unsigned framebuffer);
void gl_ground_delete_texture(unsigned texture);
// The minifying filter of a ground placeholder: with mipmaps in render modes 2 and 3, linear mipmaps
// with automatic level generation where the driver offers it; otherwise linear.
void gl_ground_placeholder_filter(unsigned texture, int render_mode, int mipmaps);
// Replaces level 0 of texture with width x height tightly packed RGB rows; leaves texture 0 bound.
void gl_ground_replace_rgb(unsigned texture, int width, int height, const uint8_t *rgb);
