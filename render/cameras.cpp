// The cameras' shared geometry and the first-person view.
#include "render/cameras.h"

#include "core/globals.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/render_stats.h"
#include "render/rider_pose.h"
#include "render/scene.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdio>

// Turns angles, quaternions and body frames into camera poses, and smooths the terrain height for
// cameras that must stay above it. The first-person view copies the rider body into a frame once,
// derives eye and rotation from it, sets the listener's velocity and then draws the scene. These
// two eye points, in the body's own coordinates, are the ends that the height setting blends
// between.
const float k_first_person_eye_low[3] = {0.0f, 0.5f, -0.4f};
const float k_first_person_eye_high[3] = {0.0f, 1.0583830f, -1.1933695f};

void yaw_pitch_basis(float R[9], float pitch, float yaw)
{
    const float ca = cosf(pitch), sa = sinf(pitch), cb = cosf(yaw), sb = sinf(yaw);
    // Yaw 0 and pitch 0 look along +z with right along -x; R[3] = 0 keeps right level, so there is
    // no roll.
    R[0] = -cb;
    R[1] = -sa * sb;
    R[2] = -sb * ca;
    R[3] = 0.0f;
    R[4] = ca;
    R[5] = -sa;
    R[6] = sb;
    R[7] = -sa * cb;
    R[8] = -ca * cb;
}

void quaternion_matrix(float R[9], float w, float x, float y, float z)
{
    R[0] = 1 - 2 * y * y - 2 * z * z;
    R[1] = 2 * x * y - 2 * z * w;
    R[2] = 2 * x * z + 2 * w * y;
    R[3] = 2 * x * y + 2 * z * w;
    R[4] = 1 - 2 * z * z - 2 * x * x;
    R[5] = 2 * y * z - 2 * w * x;
    R[6] = 2 * x * z - 2 * w * y;
    R[7] = 2 * y * z + 2 * w * x;
    R[8] = 1 - 2 * x * x - 2 * y * y;
}

float ground_height_disc(const Terrain *t, float x, float z, float r)
{
    const float s = t->spacing;
    const int n = t->size;
    // Far outside any grid (or not a number) the disc has nothing to smooth: the plain height.
    const float reach = t->world_size + 4.0f * (r + s);
    // Written as a negated test so that a NaN, which fails these comparisons, also leaves here
    // before the casts to int; the limit on r bounds the loops.
    if (!(std::fabs(x) < reach && std::fabs(z) < reach && r >= 0.0f && r <= 64.0f * s))
        return terrain_height_at(t, x, z);
    auto clamp_index = [n](int i) { return i < 0 ? 0 : i >= n ? n - 1 : i; };
    const int x0 = (int)floorf((x - r) / s), x1 = (int)ceilf((x + r) / s);
    const int z0 = (int)floorf((z - r) / s), z1 = (int)ceilf((z + r) / s);
    float sum = 0.0f, weights = 0.0f;
    for (int gz = z0; gz <= z1; gz++)
        for (int gx = x0; gx <= x1; gx++) {
            const float dx = (float)gx * s - x, dz = (float)gz * s - z;
            const float d = std::sqrt(dx * dx + dz * dz);
            // With spacing 4 and radius 10, a grid point 8 away counts fully and one 12 away
            // counts (14 - 12) / 4 = 0.5.
            const float w = d < r ? 1.0f : d < r + s ? (r + s - d) / s : 0.0f;
            if (w == 0.0f)
                continue;
            sum += w * t->heights[clamp_index(gx) + n * clamp_index(gz)];
            weights += w;
        }
    if (weights != 0.0f)
        return sum / weights;
    return t->heights[clamp_index(x0) + n * clamp_index(z0)];
}

void first_person_camera(const BodyFrame *body, float eye[3], float R[9])
{
    const float h = (float)g_settings.first_person_height.value;
    // A height of 0.5 gives about (0, 0.779, -0.797).
    float local[3];
    for (int i = 0; i < 3; i++)
        local[i] = k_first_person_eye_low[i] + h * (k_first_person_eye_high[i] - k_first_person_eye_low[i]);
    body_frame_point(body, local, eye);
    for (int i = 0; i < 9; i++)
        R[i] = body->rotation[i];
    const float a = (float)(g_settings.first_person_angle.value * 0.017453292519943295);
    const float c = cosf(a), s = sinf(a);
    for (int row = 0; row < 3; row++) {
        // Turns the up and backward columns about the right one; r1 and r2 hold the old values
        // because both new columns need both.
        const float r1 = R[3 * row + 1], r2 = R[3 * row + 2];
        R[3 * row + 1] = r1 * c - r2 * s;
        R[3 * row + 2] = r1 * s + r2 * c;
    }
}

void render_first_person(dBodyID body, int slot)
{
    BodyFrame frame;
    body_frame_of(body, &frame);
    float eye[3], R[9];
    first_person_camera(&frame, eye, R);
    if (g_print_orientation) {
        // The body's own rotation, without the tilt that R carries.
        const float *r = frame.rotation;
        fprintf(stderr, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", g_tick * g_sim_step,
                (double)eye[0], (double)eye[1], (double)eye[2], (double)r[0], (double)r[3], (double)r[6],
                (double)r[2], (double)r[5], (double)r[8]);
    }
    for (int i = 0; i < 3; i++)
        g_listener.velocity[i] = frame.velocity[i];
    render_scene(eye, R, (float)g_settings.fov.value, slot);
}
