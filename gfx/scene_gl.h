// The fixed-function OpenGL calls of the 3-D scene, the models' passes and the 2-D overlays drawn on
// top: the viewport and frustum, the modelview matrix stack, state switches, the sun light and the
// material, fog, texture units, immediate-mode quads and line strips, and single-pixel readback.
//
// Each call is one small step of GL state; the presentation decides the order. Calls that need an
// extension (multitexture) do nothing when g_gl_caps lacks it.
//
// Main thread only, with the GL context current; before gl_detect_capabilities found a context every
// call does nothing and the readbacks return 0.
#pragma once
#include <cstdint>

// Switches of gl_scene_enable.
enum GlSceneCap {
    GL_SCENE_DEPTH_TEST,
    GL_SCENE_BLEND,
    GL_SCENE_ALPHA_TEST,
    GL_SCENE_TEXTURE_2D, // on the active texture unit
    GL_SCENE_LIGHTING,
    GL_SCENE_LIGHT0,
    GL_SCENE_FOG,
    GL_SCENE_CULL_FACE,
    GL_SCENE_CAPS
};

// Blend functions of gl_scene_blend_func.
enum GlSceneBlend {
    GL_SCENE_BLEND_ALPHA,     // source alpha, one minus source alpha
    GL_SCENE_BLEND_ADD,       // one, one
    GL_SCENE_BLEND_ALPHA_ADD, // source alpha, one
};

enum GlSceneDepth { GL_SCENE_DEPTH_ALWAYS, GL_SCENE_DEPTH_LEQUAL };
enum GlSceneEnv { GL_SCENE_ENV_DECAL, GL_SCENE_ENV_MODULATE };
enum GlScenePrimitive { GL_SCENE_QUADS, GL_SCENE_LINE_STRIP, GL_SCENE_TRIANGLES, GL_SCENE_QUAD_STRIP };

// The viewport, and the projection matrix made identity times the frustum; leaves the modelview
// matrix mode selected (its matrix unchanged).
void gl_scene_viewport(int x, int y, int width, int height);
void gl_scene_frustum(double left, double right, double bottom, double top, double near_plane, double far_plane);

// The modelview matrix (the mode the scene keeps selected).
void gl_scene_load_identity();
void gl_scene_push();
void gl_scene_pop();
void gl_scene_translate(float x, float y, float z);
void gl_scene_scale(float x, float y, float z);
// Multiplies by a 4 x 4 matrix stored column by column.
void gl_scene_mult(const float m[16]);

void gl_scene_enable(int cap, int on);
void gl_scene_depth_func(int func);
void gl_scene_depth_mask(int on);
// The alpha test passes fragments whose alpha is above the reference.
void gl_scene_alpha_above(float reference);
void gl_scene_blend_func(int func);
void gl_scene_tex_env(int env);
// Clears the depth buffer, and the colour buffer too when colour is set.
void gl_scene_clear(int colour);

// The sun: light model local viewer and global ambient; light 0 as a directional light towards
// direction with the ambient colour and the sun colour as diffuse and specular (alpha 1 each). The
// position is taken under the current modelview matrix.
void gl_scene_sun(const float direction[3], const float ambient[3], const float colour[3], const float global_ambient[3]);
// Material ambient and diffuse, front and back.
void gl_scene_material(float r, float g, float b, float a);
// Exponential fog of the colour and density.
void gl_scene_fog(const float colour[3], float density);

void gl_scene_colour(float r, float g, float b, float a);
// Binds a 2-D texture on the active unit.
void gl_scene_bind(unsigned texture);
// Makes texture unit (0, 1, 2, ...) active.
void gl_scene_active_unit(int unit);

// Immediate mode.
void gl_scene_begin(int primitive);
void gl_scene_texcoord(float s, float t);
void gl_scene_vertex(float x, float y, float z);
void gl_scene_end();

// One pixel of the frame buffer (window pixels from the lower left): its colour bytes, or its depth
// (0..1). 1 when read, 0 without a context.
int gl_scene_read_rgb(int x, int y, uint8_t rgb[3]);
int gl_scene_read_depth(int x, int y, float *depth);
