// Inside the presentation: the test seam through which every GL call of the scene, the bike and
// statue drawing, the lens flares, the loading screen and the overlays goes. Its defaults are the
// gfx/scene_gl.h steps, shader_use and the model drawing of gfx/model.h, which do nothing while no GL
// context is in use; tests put recorders there and run without a context. Main thread only.
#pragma once
#include <cstdint>

struct Mesh;

struct RenderGlOps {
    void (*viewport)(int x, int y, int width, int height);
    void (*frustum)(double left, double right, double bottom, double top, double near_plane, double far_plane);
    void (*load_identity)();
    void (*push)();
    void (*pop)();
    void (*translate)(float x, float y, float z);
    void (*scale)(float x, float y, float z);
    void (*mult)(const float m[16]);
    void (*enable)(int cap, int on);
    void (*depth_func)(int func);
    void (*depth_mask)(int on);
    void (*alpha_above)(float reference);
    void (*blend_func)(int func);
    void (*tex_env)(int env);
    void (*clear)(int colour);
    void (*sun)(const float direction[3], const float ambient[3], const float colour[3], const float global_ambient[3]);
    void (*material)(float r, float g, float b, float a);
    void (*colour)(float r, float g, float b, float a);
    void (*bind)(unsigned texture);
    void (*active_unit)(int unit);
    void (*begin)(int primitive);
    void (*texcoord)(float s, float t);
    void (*vertex)(float x, float y, float z);
    void (*end)();
    int (*read_rgb)(int x, int y, uint8_t rgb[3]);
    int (*read_depth)(int x, int y, float *depth);
    void (*use_shader)(int slot);
    void (*env_matrix)(const float m[9]);
    void (*model)(Mesh *model, const float *eye, const float *position, const float *rotation);
    void (*model_skinned)(Mesh *model, const float *eye, const float *position, const float *rotation,
                          const float *centres, const float *translations, const float *rotations, int bones);
    void (*reflection)(Mesh *model, const float *eye, const float *position, const float *rotation);
    void (*reflection_skinned)(Mesh *model, const float *eye, const float *position, const float *rotation,
                               const float *centres, const float *translations, const float *rotations, int bones);
    int (*has_reflection)(const Mesh *model);
};
extern RenderGlOps g_render_gl;

// The real calls, for putting back what a test replaced.
RenderGlOps render_gl_default_ops();
// Calls that do nothing (the readbacks answer 0, has_reflection asks the model), a base for recorders.
RenderGlOps render_gl_null_ops();
