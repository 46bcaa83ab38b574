// The presentation's GL seam and its defaults.
#include "render/render_gl_internal.h"

#include "gfx/model.h"
#include "gfx/scene_gl.h"
#include "gfx/shader.h"

// Builds the table of function pointers through which the presentation draws, in one version that
// calls the real GL, shader and model functions and one that does nothing. Callers go through
// g_render_gl, so assigning another table redirects all of their drawing at once. Both builders
// start from an uninitialised struct and assign every member; a member added to RenderGlOps needs
// a line in each, or its pointer is garbage.
RenderGlOps render_gl_default_ops()
{
    RenderGlOps ops;
    ops.viewport = gl_scene_viewport;
    ops.frustum = gl_scene_frustum;
    ops.load_identity = gl_scene_load_identity;
    ops.push = gl_scene_push;
    ops.pop = gl_scene_pop;
    ops.translate = gl_scene_translate;
    ops.scale = gl_scene_scale;
    ops.mult = gl_scene_mult;
    ops.enable = gl_scene_enable;
    ops.depth_func = gl_scene_depth_func;
    ops.depth_mask = gl_scene_depth_mask;
    ops.alpha_above = gl_scene_alpha_above;
    ops.blend_func = gl_scene_blend_func;
    ops.tex_env = gl_scene_tex_env;
    ops.clear = gl_scene_clear;
    ops.sun = gl_scene_sun;
    ops.material = gl_scene_material;
    ops.colour = gl_scene_colour;
    ops.bind = gl_scene_bind;
    ops.active_unit = gl_scene_active_unit;
    ops.begin = gl_scene_begin;
    ops.texcoord = gl_scene_texcoord;
    ops.vertex = gl_scene_vertex;
    ops.end = gl_scene_end;
    ops.read_rgb = gl_scene_read_rgb;
    ops.read_depth = gl_scene_read_depth;
    ops.use_shader = shader_use;
    ops.env_matrix = shader_set_env_matrix;
    ops.model = model_draw;
    ops.model_skinned = model_draw_skinned;
    ops.reflection = model_draw_reflection;
    ops.reflection_skinned = model_draw_reflection_skinned;
    ops.has_reflection = model_has_reflection;
    return ops;
}

// Filled by a function call during static initialisation, so an initialiser in another source file
// must not count on it being ready.
RenderGlOps g_render_gl = render_gl_default_ops();

namespace {

// One stub serves every entry with the same signature; null_vec3, for instance, stands in for
// translate, scale and vertex.
void null_void() {}
void null_int(int) {}
void null_float(float) {}
void null_viewport(int, int, int, int) {}
void null_frustum(double, double, double, double, double, double) {}
void null_vec3(float, float, float) {}
void null_vec4(float, float, float, float) {}
void null_matrix(const float *) {}
void null_unsigned(unsigned) {}
void null_sun(const float *, const float *, const float *, const float *) {}
void null_texcoord(float, float) {}
// 0 means that the read failed, and the output is left unwritten. lens_flare_visibility then
// returns with intensity 0, so no flare is drawn with these calls.
int null_read_rgb(int, int, uint8_t *) { return 0; }
int null_read_depth(int, int, float *) { return 0; }
void null_model(Mesh *, const float *, const float *, const float *) {}
void null_skinned(Mesh *, const float *, const float *, const float *, const float *, const float *, const float *, int) {}

} // namespace

RenderGlOps render_gl_null_ops()
{
    RenderGlOps ops;
    ops.viewport = null_viewport;
    ops.frustum = null_frustum;
    ops.load_identity = null_void;
    ops.push = null_void;
    ops.pop = null_void;
    ops.translate = null_vec3;
    ops.scale = null_vec3;
    ops.mult = null_matrix;
    // A lambda without captures converts to a plain function pointer, which is all the table can
    // hold.
    ops.enable = [](int, int) {};
    ops.depth_func = null_int;
    ops.depth_mask = null_int;
    ops.alpha_above = null_float;
    ops.blend_func = null_int;
    ops.tex_env = null_int;
    ops.clear = null_int;
    ops.sun = null_sun;
    ops.material = null_vec4;
    ops.colour = null_vec4;
    ops.bind = null_unsigned;
    ops.active_unit = null_int;
    ops.begin = null_int;
    ops.texcoord = null_texcoord;
    ops.vertex = null_vec3;
    ops.end = null_void;
    ops.read_rgb = null_read_rgb;
    ops.read_depth = null_read_depth;
    ops.use_shader = null_int;
    ops.env_matrix = null_matrix;
    ops.model = null_model;
    ops.reflection = null_model;
    ops.model_skinned = null_skinned;
    ops.reflection_skinned = null_skinned;
    // Stays the real query because it draws nothing, so code that chooses its passes by it takes
    // the same path as with the default table.
    ops.has_reflection = model_has_reflection;
    return ops;
}
