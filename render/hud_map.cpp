// The lean indicator with its arc bands, and the track map with the riders' markers.
#include "render/hud.h"
#include "render/hud_draw_internal.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "gfx/scene_gl.h"
#include "render/projection.h"
#include "render/render_gl_internal.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <cmath>
#include <ode/ode.h>

// Draws the two HUD parts that depend on where a bike is: the lean arc and the track map. Both
// read position and rotation from the bike's ODE frame body and skip the drawing when there is no
// such body. The lean indicator turns the ground normal into an angle, has hud_lean_band choose
// the band, and passes it to draw_arc_band. The map sets up a matrix in which terrain coordinates
// divided by the terrain's side are map coordinates, and the squares and the arrow are drawn under
// that matrix, so they work only inside hud_draw_track_map.
void draw_arc_band(float a0, float a1, float r0, float r1, const float inner[4], const float outer[4])
{
    const int n = arc_band_segments(a0, a1);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
    g_render_gl.begin(GL_SCENE_QUAD_STRIP);
    // The loop visits n + 2 angles, which gives n + 1 pieces, so even n = 0 draws one piece. A
    // quarter turn has n = 15 and so 17 angles.
    for (int i = 0; i <= n + 1; i++) {
        // Sine goes to x and cosine to y, so angle 0 points up and a quarter turn points right.
        const float a = arc_band_angle(a0, a1, n, i), s = sinf(a), c = cosf(a);
        g_render_gl.colour(inner[0], inner[1], inner[2], inner[3]);
        g_render_gl.vertex(s * r0, c * r0, 0);
        g_render_gl.colour(outer[0], outer[1], outer[2], outer[3]);
        g_render_gl.vertex(s * r1, c * r1, 0);
    }
    g_render_gl.end();
}

void draw_lean_indicator(const Bike *bike)
{
    dBodyID frame = bike ? bike_get_frame_body(bike) : nullptr;
    if (!frame || !g_terrain || !g_terrain->heights)
        return;
    const dReal *p = dBodyGetPosition(frame), *R = dBodyGetRotation(frame);
    float n[3];
    terrain_normal_at(g_terrain, (float)p[0], (float)p[2], n);
    // The normal in the frame's axes (the columns of its rotation).
    const float nx = (float)(R[0] * n[0] + R[4] * n[1] + R[8] * n[2]);
    const float ny = (float)(R[1] * n[0] + R[5] * n[1] + R[9] * n[2]);
    // The angle runs from the bike's up axis towards its right. Leaning left tips the normal to
    // the right in the bike's axes, so theta is positive and the band appears on the left.
    const LeanBand band = hud_lean_band(atan2f(nx, ny));
    const float s = 0.93361005f * g_view_extents.half_height;
    g_render_gl.load_identity();
    g_render_gl.translate(0, 0, -1);
    g_render_gl.scale(s, s, s);
    // The colours differ in alpha, so without blending the fade from the inner to the outer rim
    // would be lost.
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA);
    draw_arc_band(band.a0, band.a1, 0.5f, 1.0f, band.inner, band.outer);
}

namespace {

// The map lies in the plane of world x (right) and z (down), one unit the terrain's side. Squares go
// into the quads begun by the caller.
void map_square(float x, float z, float h)
{
    // h is half an edge: 1/64 gives a square 1/32 of the map wide.
    g_render_gl.vertex(x - h, 0, z - h);
    g_render_gl.vertex(x - h, 0, z + h);
    g_render_gl.vertex(x + h, 0, z + h);
    g_render_gl.vertex(x + h, 0, z - h);
}

// The caller must pass a side above zero. Points outside the terrain are not clamped, and x and z
// may have been written even when the result is false.
bool map_point(const Bike *bike, float side, float *x, float *z)
{
    dBodyID frame = bike ? bike_get_frame_body(bike) : nullptr;
    if (!frame)
        return false;
    const dReal *p = dBodyGetPosition(frame);
    *x = (float)p[0] / side;
    *z = (float)p[2] / side;
    return std::isfinite(*x) && std::isfinite(*z);
}

// The viewed rider's arrow: along its heading on the ground, a black outline and a red arrow in it.
void map_arrow(const Bike *bike, float side)
{
    float x, z;
    if (!map_point(bike, side, &x, &z))
        return;
    const dReal *R = dBodyGetRotation(bike_get_frame_body(bike));
    // Forward is the frame's -z axis; its vertical part, R[6], is dropped to get the heading on
    // the ground.
    float fx = (float)-R[2], fz = (float)-R[10];
    const float l = sqrtf(fx * fx + fz * fz);
    // A bike pointing straight up or down has no heading, and the negated test catches a NaN too;
    // the arrow then points up the map.
    if (!(l > 0.0f)) {
        fx = 0.0f;
        fz = -1.0f;
    } else {
        fx /= l;
        fz /= l;
    }
    // Shape points (across, along): along grows backwards from the tip, across to the rider's right.
    auto at = [&](float across, float along) {
        // With the heading at (0, -1) this gives (x + across, z + along), so a negative along lies
        // towards the tip.
        g_render_gl.vertex(x - fz * across - fx * along, 0, z + fx * across - fz * along);
    };
    const float o = 0.0351562f, a = 0.0234375f, b = 0.0117188f, tail = 0.0585938f;
    g_render_gl.colour(0, 0, 0, 1);
    g_render_gl.begin(GL_SCENE_TRIANGLES);
    at(0, -o);
    at(-o, o);
    at(o, o);
    // Red goes over the larger black triangle, leaving a dark rim; with the depth test off, the
    // drawing order decides what is on top.
    g_render_gl.colour(1, 0, 0, 1);
    at(0, -a);
    at(-a, a);
    at(a, a);
    g_render_gl.end();
    g_render_gl.begin(GL_SCENE_QUADS);
    at(-b, a);
    at(-b, tail);
    at(b, tail);
    at(b, a);
    g_render_gl.end();
}

} // namespace

void hud_draw_track_map(int slot)
{
    const float side = g_terrain ? g_terrain->world_size : 0.0f;
    if (!g_track_map_texture || !(side > 0.0f))
        return;
    const float W = g_view_extents.half_width, H = g_view_extents.half_height;
    g_render_gl.load_identity();
    g_render_gl.translate(W, H, -1);
    const float s = 0.466805025473f * H;
    g_render_gl.scale(s, s, s);
    // After the step left the map fills the top right corner, and the quarter turn about x makes
    // growing z run down the screen.
    g_render_gl.translate(-1, 0, 0);
    hud_rotate(90, 1, 0, 0);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_MODULATE);
    g_render_gl.bind(g_track_map_texture);
    g_render_gl.colour(1, 1, 1, 1);
    g_render_gl.begin(GL_SCENE_QUADS);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const float *c : corners) {
        g_render_gl.texcoord(c[0], c[1]);
        g_render_gl.vertex(c[0], 0, c[1]);
    }
    g_render_gl.end();
    g_render_gl.bind(0);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
    float x, z;
    g_render_gl.colour(0, 0, 0, 1);
    g_render_gl.begin(GL_SCENE_QUADS);
    // This first pass puts a black square under every rider with a usable position; the smaller
    // coloured squares then leave it visible as a border.
    for (int k = 0; k < RIDER_SLOTS; k++)
        if (map_point(g_riders[k], side, &x, &z))
            map_square(x, z, 1.0f / 64.0f);
    const int count = g_race.running_order_count < RIDER_SLOTS ? g_race.running_order_count : RIDER_SLOTS;
    // Going from last to first puts the leader's square on top. The finish test comes before the
    // leader test, so a finished leader is grey, not green.
    for (int i = count - 1; i >= 0; i--) {
        const int rider = g_race.running_order[i].slot;
        const Bike *bike = rider >= 0 && rider < RIDER_SLOTS ? g_riders[rider] : nullptr;
        if (!map_point(bike, side, &x, &z))
            continue;
        if (finish_rule_holds(bike))
            g_render_gl.colour(0.25f, 0.25f, 0.25f, 1);
        else if (i == 0)
            g_render_gl.colour(0, 1, 0, 1);
        else
            g_render_gl.colour(1, 1, 1, 1);
        map_square(x, z, 1.0f / 128.0f);
    }
    g_render_gl.end();
    if (slot >= 0 && slot < RIDER_SLOTS)
        map_arrow(g_riders[slot], side);
}
