// A camera riding round a loaded track: the path runs through the timing gates in the order of the
// normal lap, as a cubic curve between each pair of gates whose ends follow the gates' directions, at
// a rider's eye height above the ground, looking ahead along the path and a little down; and the fog
// and sun light of the track's lighting as the presentation sets them (the terrain program fogs every
// fragment with the GL fog state, whose default density of 1 turns the ground black). For the GL tests and the
// fly-over benchmark; needs a track loaded with timing gates.
#pragma once
#include "gfx/gl_funcs_internal.h"
#include "gfx/scene_gl.h"
#include "track/lighting.h"
#include "track/objects.h"
#include "track/track_load.h"
#include "track/terrain.h"

#include <cmath>

// The number of path sections (one per normal-lap entry), 0 without timing.
inline int track_loop_sections()
{
    return g_track_timing.lap_sequence ? g_track_timing.normal_lap_count : 0;
}

inline const Checkpoint &track_loop_gate(int section)
{
    int n = track_loop_sections();
    int entry = g_track_timing.lap_sequence[g_track_timing.first_lap_count + ((section % n) + n) % n];
    return g_track_timing.checkpoints[entry % TRACK_LAP_UNTIMED];
}

// Position (x, z) and heading (dx, dz, unit) at path position s: section floor(s), fraction s - floor.
inline void track_loop_point(double s, double xz[2], double heading[2])
{
    int n = track_loop_sections();
    double base = floor(s);
    double u = s - base;
    const Checkpoint &a = track_loop_gate((int)base % n), &b = track_loop_gate((int)base % n + 1);
    double p0[2] = {a.centre[0], a.centre[2]}, p1[2] = {b.centre[0], b.centre[2]};
    double chord = hypot(p1[0] - p0[0], p1[1] - p0[1]);
    double la = hypot(a.direction[0], a.direction[2]), lb = hypot(b.direction[0], b.direction[2]);
    double m0[2] = {a.direction[0] / la * chord, a.direction[2] / la * chord};
    double m1[2] = {b.direction[0] / lb * chord, b.direction[2] / lb * chord};
    double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
    double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    double d00 = 6 * u * u - 6 * u, d10 = 3 * u * u - 4 * u + 1, d01 = -6 * u * u + 6 * u, d11 = 3 * u * u - 2 * u;
    double d[2];
    for (int k = 0; k < 2; k++) {
        xz[k] = h00 * p0[k] + h10 * m0[k] + h01 * p1[k] + h11 * m1[k];
        d[k] = d00 * p0[k] + d10 * m0[k] + d01 * p1[k] + d11 * m1[k];
    }
    double len = hypot(d[0], d[1]);
    heading[0] = len > 0 ? d[0] / len : 1.0;
    heading[1] = len > 0 ? d[1] / len : 0.0;
}

// The eye eye_height feet above the ground at path position s and its view direction (pitched down by
// pitch, a slope: down / ahead).
inline void track_loop_camera(const Terrain *t, double s, float eye_height, float pitch, float eye[3],
                              float forward[3])
{
    double xz[2], h[2];
    track_loop_point(s, xz, h);
    eye[0] = (float)xz[0];
    eye[2] = (float)xz[1];
    eye[1] = terrain_height_at(t, eye[0], eye[2]) + eye_height;
    float len = sqrtf(1.0f + pitch * pitch);
    forward[0] = (float)h[0] / len;
    forward[1] = -pitch / len;
    forward[2] = (float)h[1] / len;
}

// The modelview matrix of an eye looking along forward with y up.
inline void track_loop_look_matrix(const float eye[3], const float forward[3], float m[16])
{
    float fl = sqrtf(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    float f[3] = {forward[0] / fl, forward[1] / fl, forward[2] / fl};
    float s[3] = {-f[2], 0.0f, f[0]}; // f x (0, 1, 0)
    float sl = sqrtf(s[0] * s[0] + s[2] * s[2]);
    if (sl < 1e-6f) { // straight down or up: any side will do
        s[0] = 1.0f;
        s[2] = 0.0f;
        sl = 1.0f;
    }
    s[0] /= sl;
    s[2] /= sl;
    float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const float r[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++)
        m[i] = r[i];
    for (int k = 0; k < 3; k++)
        m[12 + k] = -(r[k] * eye[0] + r[4 + k] * eye[1] + r[8 + k] * eye[2]);
}

// Fog on when the lighting has some (the fixed-function ground fogs as the terrain program does);
// light 0 as the track's sun (a directional light at the sun vector, ambient, sun colour as diffuse
// and specular) and the light model's ambient, under the current modelview (the camera's view); the
// material white in ambient and diffuse, as the model pass of every frame leaves it.
inline void track_loop_scene_lighting()
{
    const TrackLighting &l = g_track_lighting;
    gl_scene_enable(GL_SCENE_FOG, g_track_sky.fog_density > 0.0f);
    gl_scene_material(1.0f, 1.0f, 1.0f, 1.0f);
    gl_scene_enable(GL_SCENE_LIGHT0, 1);
    gl_scene_sun(l.sun_vector, l.ambient, l.sun_colour, l.global_ambient);
}

// The fog hook of the track loader (g_track_load_hooks.apply_fog): exponential fog of the lighting's
// colour and density.
inline void track_loop_apply_fog(const float colour[3], float density)
{
    gl_scene_fog(colour, density);
}
