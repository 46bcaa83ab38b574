// The statue pass with its texture-unit bookkeeping.
#include "render/statues.h"
#include "render/statues_internal.h"

#include "core/core.h"
#include "core/globals.h"
#include "game/settings.h"
#include "gfx/render_stats.h"
#include "gfx/scene_gl.h"
#include "gfx/shader.h"
#include "render/model_pass_internal.h"
#include "render/render_gl_internal.h"
#include "render/scene.h"
#include "track/objects.h"
#include "track/track_load.h"

#include <cmath>

// Draws the track's statues in two passes over one list, first lit with their own maps, then
// reflecting ones again with the sky's environment map. Both passes go through draw_statue, which
// culls by distance, turns the statue to the camera if needed and draws its model under its own
// matrix. A StatueUnits record, shared by the passes, remembers what each texture unit holds, so
// state changes only when a statue needs something else. It must match the real bindings, and each
// pass switches off units 1 and 2 as far as it used them and returns to unit 0.
enum { SKY_ENVIRONMENT = 5 };

int statue_culled(float d2, float detail)
{
    if (detail > 10.0f)
        return 0;
    // Detail 5 gives a reach of 20 * 25 = 500; comparing squares saves the root.
    const float reach = 20.0f * detail * detail;
    return d2 > reach * reach;
}

void statue_face_camera(Statue *s, const float p[3])
{
    const float f = s->facing;
    // A facing distance of zero marks a statue that keeps its placed orientation.
    if (f == 0.0f)
        return;
    const float dx = p[0] - s->x, dy = p[1] - s->y, dz = p[2] - s->z;
    const float near = f - g_run_options.lod_bias, scale = g_run_options.lod_scale;
    if (!(near * near < scale * scale * (dx * dx + dy * dy + dz * dz)))
        return;
    const float flat = std::sqrt(dx * dx + dz * dz);
    if (!(flat > 0.0f))
        return; // straight above or below: no horizontal way to face
    // The z axis points level at the camera and x is at right angles to it: dx = 3, dz = 4 gives
    // flat = 5, z = (0.6, 0, 0.8) and x = (0.8, 0, -0.6).
    const float x[3] = {dz / flat, 0.0f, -dx / flat}, z[3] = {dx / flat, 0.0f, dz / flat};
    float *m = s->orientation;
    for (int r = 0; r < 3; r++) {
        // The axes are the columns of a matrix stored row by row.
        m[3 * r] = x[r];
        m[3 * r + 1] = r == 1 ? 1.0f : 0.0f;
        m[3 * r + 2] = z[r];
    }
}

void draw_statue(Statue *s, const float p[3], int pass)
{
    const float dx = p[0] - s->x, dy = p[1] - s->y, dz = p[2] - s->z;
    // Culling comes before the push, so this return leaves the matrix stack balanced.
    if (statue_culled(dx * dx + dy * dy + dz * dz, (float)g_settings.model_detail.value))
        return;
    g_render_gl.push();
    g_render_gl.translate(s->x, s->y, s->z);
    // The turn may rewrite the orientation, so it must precede the matrix built from it.
    statue_face_camera(s, p);
    const float *o = s->orientation;
    // OpenGL takes matrices column by column, so the row-ordered orientation is transposed here.
    const float m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, 0, 0, 0, 1};
    g_render_gl.mult(m);
    g_render_gl.colour(1, 1, 1, 1);
    const float position[3] = {s->x, s->y, s->z};
    if (pass == 0)
        g_render_gl.model(s->model, p, position, s->orientation);
    else
        g_render_gl.reflection(s->model, p, position, s->orientation);
    g_render_gl.pop();
}

namespace {

// What is bound on the three texture units while the statues draw.
struct StatueUnits {
    unsigned colour = 0;
    unsigned normal = 0;
    unsigned specular = 0;
};

void count_bind(unsigned texture)
{
    g_render_gl.bind(texture);
    g_render_stats.texture_binds++;
}

// Unit unit from holding had to holding want: texturing on going from none to a map, off going from a
// map to none, and the bind counted.
void switch_unit(int unit, unsigned had, unsigned want)
{
    // The unit stays active afterwards, so callers select unit 0 again before they bind colour
    // maps or draw.
    g_render_gl.active_unit(unit);
    if (!had && want)
        g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    else if (had && !want)
        g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
    count_bind(want);
}

bool drawable(const Statue *s)
{
    return s->model && s->texture;
}

void lit_pass(const float p[3], StatueUnits *u, bool shaders)
{
    for (int i = 0; i < g_statues.count; i++) {
        Statue *s = (Statue *)grow_array_at(&g_statues, i);
        if (!drawable(s))
            continue;
        if (s->texture != u->colour) {
            g_render_gl.active_unit(0);
            count_bind(s->texture);
            u->colour = s->texture;
        }
        if (shaders) {
            // A specular map is read only beside a normal map, as on the bikes.
            const unsigned normal = s->normal_map, specular = s->normal_map ? s->specular_map : 0;
            const bool normal_changed = normal != u->normal, specular_changed = specular != u->specular;
            if (normal_changed) {
                switch_unit(1, u->normal, normal);
                u->normal = normal;
            }
            // The program depends on which maps are present, so a change of either one selects it
            // anew.
            if (normal_changed || specular_changed) {
                switch_unit(2, u->specular, specular);
                u->specular = specular;
                g_render_gl.active_unit(0);
                g_render_gl.use_shader(specular ? SHADER_NORM_SPEC_LIT : normal ? SHADER_NORM_LIT : SHADER_LIT);
            }
        }
        draw_statue(s, p, 0);
    }
    // A specular map is held only beside a normal map, so testing the normal map covers both
    // units.
    if (shaders && u->normal) {
        if (u->specular) {
            switch_unit(2, u->specular, 0);
            u->specular = 0;
        }
        switch_unit(1, u->normal, 0);
        u->normal = 0;
        g_render_gl.active_unit(0);
    }
}

void reflection_pass(const float p[3], StatueUnits *u, bool shaders)
{
    if (shaders)
        g_render_gl.use_shader(SHADER_ENV);
    model_reflection_pass_begin();
    g_render_gl.active_unit(0);
    g_render_gl.bind(g_track_sky.textures[SKY_ENVIRONMENT]);
    // The environment map has replaced the last colour map on unit 0, and the record has to say
    // so.
    u->colour = g_track_sky.textures[SKY_ENVIRONMENT];
    for (int i = 0; i < g_statues.count; i++) {
        Statue *s = (Statue *)grow_array_at(&g_statues, i);
        if (!drawable(s) || !g_render_gl.has_reflection(s->model))
            continue;
        // Specular maps play no part here; only the normal map decides between the two environment
        // programs.
        if (shaders && s->normal_map != u->normal) {
            switch_unit(1, u->normal, s->normal_map);
            g_render_gl.use_shader(s->normal_map ? SHADER_NORM_ENV : SHADER_ENV);
            u->normal = s->normal_map;
            g_render_gl.active_unit(0);
        }
        draw_statue(s, p, 1);
    }
    if (shaders && u->normal) {
        switch_unit(1, u->normal, 0);
        u->normal = 0;
        g_render_gl.active_unit(0);
    }
    // Blending and the program are put back so that later drawing does not inherit the reflection
    // state.
    g_render_gl.enable(GL_SCENE_BLEND, 0);
    if (shaders)
        g_render_gl.use_shader(SHADER_FIXED);
}

} // namespace

void draw_statues(const float p[3])
{
    const bool shaders = g_run_options.shaders_on != 0;
    // lit_pass selects a program only when maps change, so statues without a normal map at the
    // head of the list rely on this one.
    if (shaders)
        g_render_gl.use_shader(SHADER_LIT);
    model_lit_pass_begin();
    g_render_gl.enable(GL_SCENE_LIGHT0, 1);
    StatueUnits units;
    lit_pass(p, &units, shaders);
    // Reflections are added over the lit surfaces, so this pass has to come second.
    reflection_pass(p, &units, shaders);
}
