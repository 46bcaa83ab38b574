// The GL calls of the ground drawing and the atlas upload, and their test seam.
#include "gfx/ground_gl.h"
#include "gfx/shader.h"
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"

#include <cmath>

// Fills the table of function pointers that the ground renders draw through, so the same drawing
// code can run against GL or against stubs. The table g_ground_gl starts with the GL functions;
// once it is assigned the result of ground_gl_null_ops, calls through it do nothing and report
// success. A separate helper turns a world coordinate into a bounded cell number.
GroundGlOps ground_gl_default_ops()
{
    GroundGlOps ops;
    ops.begin_target = gl_ground_begin_target;
    ops.finish_target = gl_ground_finish_target;
    ops.wait = gl_ground_wait;
    ops.blend = gl_ground_blend;
    ops.texturing = gl_ground_texturing;
    ops.tex_env = gl_ground_tex_env;
    ops.colour = gl_ground_colour;
    ops.bind = gl_ground_bind;
    ops.active_unit = gl_ground_active_unit;
    ops.texture_matrix = gl_ground_texture_matrix;
    ops.texture_identity = gl_ground_texture_identity;
    ops.quads_begin = gl_ground_quads_begin;
    ops.quad_vertex = gl_ground_quad_vertex;
    ops.quads_end = gl_ground_quads_end;
    ops.fan_begin = gl_ground_fan_begin;
    ops.fan_vertex = gl_ground_fan_vertex;
    ops.fan_end = gl_ground_fan_end;
    ops.arrays_begin = gl_ground_arrays_begin;
    ops.arrays_finish = gl_ground_arrays_finish;
    ops.draw_fan_arrays = gl_ground_draw_fan_arrays;
    ops.use_shader = shader_use;
    ops.replace_rgb = gl_ground_replace_rgb;
    return ops;
}

namespace {

// Reports success with a zero status, so ground_begin_block_render goes on and the pass runs in
// full against the stubs.
int null_begin_target(unsigned, unsigned, int, unsigned *status)
{
    if (status)
        *status = 0;
    return 1;
}
void null_finish_target(int, unsigned, int, int) {}
void null_int(int) {}
void null_colour(float, float, float) {}
void null_bind(unsigned) {}
void null_matrix(float, float, float, float) {}
void null_void() {}
void null_quad_vertex(float, float, float, float) {}
void null_fan_vertex(float, float, float, float, float) {}
void null_arrays_begin(const float *, const float *, const uint8_t *) {}
void null_replace_rgb(unsigned, int, int, const uint8_t *) {}

} // namespace

// Callers use the entries with no null check, so an operation added to GroundGlOps needs an entry
// here as well as in the default table.
GroundGlOps ground_gl_null_ops()
{
    GroundGlOps ops;
    ops.begin_target = null_begin_target;
    ops.finish_target = null_finish_target;
    ops.wait = null_void;
    ops.blend = null_int;
    ops.texturing = null_int;
    ops.tex_env = null_int;
    ops.colour = null_colour;
    ops.bind = null_bind;
    ops.active_unit = null_int;
    ops.texture_matrix = null_matrix;
    ops.texture_identity = null_void;
    ops.quads_begin = null_void;
    ops.quad_vertex = null_quad_vertex;
    ops.quads_end = null_void;
    ops.fan_begin = null_void;
    ops.fan_vertex = null_fan_vertex;
    ops.fan_end = null_void;
    ops.arrays_begin = null_arrays_begin;
    ops.arrays_finish = null_void;
    ops.draw_fan_arrays = null_int;
    ops.use_shader = null_int;
    ops.replace_rgb = null_replace_rgb;
    return ops;
}

GroundGlOps g_ground_gl = ground_gl_default_ops();

int terrain_camera_cell(float coordinate, float spacing)
{
    // floorf rounds towards minus infinity, so -0.5 with spacing 1 gives cell -1, where a plain
    // cast would give 0.
    float cell = floorf(coordinate / spacing);
    const float limit = 524288.0f;
    if (!(cell >= -limit)) // far below, or not a number
        cell = -limit;
    if (cell > limit)
        cell = limit;
    // The clamps come before the cast because converting a float outside the range of int is
    // undefined.
    return (int)cell;
}
