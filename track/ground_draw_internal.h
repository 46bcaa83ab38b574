// Inside the ground drawing: the test seam through which every GL call of the ground textures, the
// terrain fans and the atlas upload goes (its defaults are the gfx/ground_gl.h calls, which do nothing
// while no GL context is in use; tests put recorders there and run without a context), and the hooks
// and flags tests and benchmarks read or set.
#pragma once
#include <cstdint>

#include "track/ground_draw.h"

// The GL calls of the ground drawing (gfx/ground_gl.h and shader_use by default).
struct GroundGlOps {
    int (*begin_target)(unsigned framebuffer, unsigned texture, int T, unsigned *status);
    void (*finish_target)(int framebuffer_object, unsigned texture, int T, int mipmaps);
    void (*blend)(int mode);
    void (*texturing)(int on);
    void (*tex_env)(int mode);
    void (*colour)(float r, float g, float b);
    void (*bind)(unsigned texture);
    void (*active_unit)(int unit);
    void (*texture_matrix)(float tx, float ty, float sx, float sy);
    void (*texture_identity)();
    void (*quads_begin)();
    void (*quad_vertex)(float s, float t, float x, float y);
    void (*quads_end)();
    void (*fan_begin)();
    void (*fan_vertex)(float s, float t, float x, float y, float z);
    void (*fan_end)();
    void (*arrays_begin)(const float *positions, const float *texcoords, const uint8_t *colours);
    void (*arrays_finish)();
    void (*draw_fan_arrays)(int count);
    void (*use_shader)(int slot);
    // Level 0 of a low-detail atlas texture from tightly packed RGB rows (the shading upload).
    void (*replace_rgb)(unsigned texture, int width, int height, const uint8_t *rgb);
};
extern GroundGlOps g_ground_gl;
// The calls of gfx/ground_gl.h, for putting back what a test replaced.
GroundGlOps ground_gl_default_ops();
// Calls that do nothing (begin_target succeeds), a base for recorders.
GroundGlOps ground_gl_null_ops();

// The renderer work-around flag: -1 until the first update, then 1 when the renderer string names the
// "ATI Radeon X1270", else 0. Set by tests.
extern int g_ground_workaround;

// Tests and benchmarks: called after each square built by ground_update_textures with its square and
// kind (0 a finest block, 1 + level for a ring cell). Null by default.
extern void (*g_ground_build_observer)(int kind, int x, int z, int size);
