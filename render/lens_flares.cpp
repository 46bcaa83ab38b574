// The flares' visibility by readback and their additive elements.
#include "render/lens_flares.h"

#include "core/core.h"
#include "game/settings.h"
#include "gfx/scene_gl.h"
#include "render/projection.h"
#include "render/render_gl_internal.h"
#include "track/lighting.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>

// Works out how brightly each lens flare of the track shows and draws its elements as additive
// quads. draw_lens_flares first runs lens_flare_visibility on every flare, which projects the
// source, reads back one pixel and leaves the screen position in state and the brightness in
// intensity. The drawing loop then works from those results. linear_depth undoes the perspective
// curve of the depth buffer so that a pixel can be held against a linear threshold: with planes at
// 1 and 3, depth 0.5 lies 1.5 units away and gives 0.25.
float linear_depth(float depth)
{
    const float n = g_track_lighting.near_plane, f = g_track_lighting.far_plane;
    return ((n * -f) / ((f - n) * depth - f) - n) / (f - n);
}

// (sy, -sx) is the source vector turned a quarter clockwise, so a scales with the source's
// distance from the centre just as b does.
void lens_flare_element_centre(float a, float b, float sx, float sy, float out[2])
{
    out[0] = b * sx + a * sy;
    out[1] = b * sy - a * sx;
}

static float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// The fade towards one edge pair of the view: over the outermost m of the half extent.
static float edge_fade(float s, float half, float m)
{
    float f = 1.0f;
    if (s < m - half)
        f = (s + half) / m;
    else if (s > half - m)
        f = (half - s) / m;
    return clamp01(f);
}

void lens_flare_visibility(LensFlare *flare, const float p[3], const float R[9])
{
    // Cleared first, so each early return below leaves the flare undrawn.
    flare->intensity = 0.0f;
    float v[3];
    // With kind set, point is used as a direction and moving the camera does not shift the flare;
    // otherwise it is a position relative to the camera.
    for (int i = 0; i < 3; i++)
        v[i] = flare->kind ? flare->point[i] : flare->point[i] - p[i];
    float e[3];
    for (int c = 0; c < 3; c++)
        e[c] = v[0] * R[c] + v[1] * R[3 + c] + v[2] * R[6 + c];
    const float hw = g_view_extents.half_width, hh = g_view_extents.half_height;
    // The second test also catches a source exactly at the eye, where the divisions by e[2] would
    // be by zero.
    if (!(std::fabs(e[0]) <= hw * -e[2] && std::fabs(e[1]) <= hh * -e[2]) || !(e[2] < 0.0f))
        return;
    const float sx = -e[0] / e[2], sy = -e[1] / e[2];
    flare->state[0] = sx;
    flare->state[1] = sy;
    const int w = g_view_size[0], h = g_view_size[1];
    // At the right or top edge the clamped fraction is 1 and gives px == w or py == h, one past
    // the last pixel, which the range test rejects.
    const int px = (int)((float)w * clamp01((sx + hw) / (2.0f * hw)));
    const int py = (int)((float)h * clamp01((sy + hh) / (2.0f * hh)));
    if (px < 0 || py < 0 || px >= w || py >= h)
        return;
    uint8_t rgb[3];
    if (!g_render_gl.read_rgb(px, py, rgb) || rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223)
        return;
    float depth = 0.0f;
    if (!g_render_gl.read_depth(px, py, &depth))
        return;
    // Anything drawn nearer than this at the pixel hides the flare, however bright it is.
    const float threshold = flare->kind ? 0.4f : clamp01((-e[2] - 0.25f) * 0.00020001f);
    if (!(linear_depth(depth) >= threshold))
        return;
    const float m = std::min(hw, hh) * 0.03125f;
    flare->intensity = std::min(edge_fade(sx, hw, m), edge_fade(sy, hh, m));
}

void draw_lens_flares(const float p[3], const float R[9])
{
    if (g_lens_flares.count <= 0 || g_settings.lens_flares.index != 1)
        return;
    // All readbacks finish before any element is drawn; additive elements could otherwise brighten
    // a pixel that a later flare tests.
    for (int i = 0; i < g_lens_flares.count; i++)
        lens_flare_visibility((LensFlare *)grow_array_at(&g_lens_flares, i), p, R);
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA_ADD);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_MODULATE);
    for (int i = 0; i < g_lens_flares.count; i++) {
        const LensFlare *f = (const LensFlare *)grow_array_at(&g_lens_flares, i);
        if (f->intensity == 0.0f)
            continue;
        for (int k = 0; k < f->element_count && k < LENS_FLARE_ELEMENTS; k++) {
            g_render_gl.bind(f->textures[k]);
            float c[2];
            lens_flare_element_centre(f->offsets[k][0], f->offsets[k][1], f->state[0], f->state[1], c);
            const float s = f->sizes[k], in = f->intensity;
            // The fade scales the colour while alpha stays at 1.
            g_render_gl.colour(in * f->colours[k][0], in * f->colours[k][1], in * f->colours[k][2], 1.0f);
            g_render_gl.begin(GL_SCENE_QUADS);
            g_render_gl.texcoord(0, 1);
            g_render_gl.vertex(c[0] - s, c[1] + s, -1.0f);
            g_render_gl.texcoord(0, 0);
            g_render_gl.vertex(c[0] - s, c[1] - s, -1.0f);
            g_render_gl.texcoord(1, 0);
            g_render_gl.vertex(c[0] + s, c[1] - s, -1.0f);
            g_render_gl.texcoord(1, 1);
            g_render_gl.vertex(c[0] + s, c[1] + s, -1.0f);
            g_render_gl.end();
        }
    }
}
