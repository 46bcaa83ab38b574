// The state of the models' lit and reflection passes.
#include "render/model_pass_internal.h"

#include "gfx/scene_gl.h"
#include "render/render_gl_internal.h"
#include "render/scene.h"

// Switches GL between two ways of drawing models, lit with alpha blending and unlit with additive
// blending.
void model_lit_pass_begin()
{
    g_render_gl.enable(GL_SCENE_LIGHTING, 1);
    g_render_gl.material(1, 1, 1, g_model_alpha);
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_MODULATE);
}

// Expects model_lit_pass_begin to have run: blending, texturing and modulation carry over from it.
void model_reflection_pass_begin()
{
    g_render_gl.enable(GL_SCENE_LIGHTING, 0);
    g_render_gl.blend_func(GL_SCENE_BLEND_ADD);
}
