// The broadcast cameras: aiming, the camera choice by gate, the free camera's flight and the view.
#include "render/broadcast.h"

#include "bike/bike.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/render_stats.h"
#include "render/camera_keyframes.h"
#include "render/cameras.h"
#include "render/scene.h"
#include "track/objects.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

// Keeps one shared camera state, g_broadcast, that a per-tick step changes and a per-frame step
// reads. The tick step handles the dab toggle first, so that a new follow mode already counts when
// the next gate picks the camera; it then aims the camera in use and flies the free one last.
// Aiming writes angles, rates and field of view into the camera itself, so a trackside camera
// resumes where it was left unless a cut snaps it.
BroadcastState g_broadcast = {-1, {0, 0, 0, 0, 0, 0, 0, 90.0f, 0}, 0.0f, 0, 0.0f, 0};
const char *(*g_broadcast_rider_name)(int slot);

namespace {

const float k_pi = 3.14159265358979f;

// Corrects by one turn at most, which is enough for the difference of two angles that both lie
// within -pi..pi: 3.5 becomes about -2.78.
float wrap(float a)
{
    if (a >= k_pi)
        return a - 2 * k_pi;
    if (a <= -k_pi)
        return a + 2 * k_pi;
    return a;
}

float clampf(float v, float lo, float hi)
{
    return std::min(hi, std::max(lo, v));
}

bool opposite_signs(float a, float b)
{
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}

// current moves towards desired by at most step: the rate that results.
float approach(float current, float desired, float step)
{
    float diff = current - desired;
    diff = diff > 0 ? std::max(0.0f, diff - step) : std::min(0.0f, diff + step);
    return desired + diff;
}

TrackCamera *camera_at(int index)
{
    if (index < 0 || index >= g_track_cameras.count)
        return nullptr;
    return (TrackCamera *)grow_array_at(&g_track_cameras, index);
}

// The next gate a rider has to pass, or -1 without timing.
int next_gate(const Bike *bike)
{
    const TrackTiming &t = g_track_timing;
    const int f = t.first_lap_count, n = t.normal_lap_count;
    if (!t.lap_sequence || f + n <= 0)
        return -1;
    int i = bike_gates_passed(bike);
    if (i < 0)
        i = 0;
    // The sequence holds the first lap once, then one normal lap that repeats: with f = 10 and n =
    // 8, 27 gates passed give 10 + 17 % 8 = 11. Without a normal lap there is nothing to repeat,
    // and the modulo would divide by 0.
    if (i >= f) {
        if (n <= 0)
            return -1;
        i = f + (i - f) % n;
    }
    int g = t.lap_sequence[i];
    // Larger entries carry TRACK_LAP_UNTIMED added to the gate number; it comes off so that the
    // result can index g_gate_cameras.
    if (g > 99999)
        g -= TRACK_LAP_UNTIMED;
    return g;
}

} // namespace

void broadcast_reset()
{
    g_broadcast = BroadcastState{};
    // Zeroes would select the first track camera and a field of view of 0, so these two are set
    // after the clearing.
    g_broadcast.current_camera = -1;
    g_broadcast.free_camera.fov = 90.0f;
}

void broadcast_place_free_camera(const float position[3])
{
    g_broadcast.free_camera.x = position[0];
    g_broadcast.free_camera.y = position[1];
    g_broadcast.free_camera.z = position[2];
}

void broadcast_reset_free_camera(const Bike *viewed)
{
    if (!viewed || !viewed->bodies[BIKE_FRAME])
        return;
    const dReal *p = dBodyGetPosition(viewed->bodies[BIKE_FRAME]);
    const float above[3] = {(float)p[0], (float)p[1] + 5.0f, (float)p[2]};
    broadcast_place_free_camera(above);
}

void aim_trackside_camera(TrackCamera *cam, const float *controls, const float T[3], const float V[3], int cut)
{
    const float dt = (float)g_sim_step;
    float yaw_wanted, pitch_wanted, yaw_base, pitch_base, yaw_now, pitch_now;
    if (g_broadcast.follow) {
        const float dx = T[0] - cam->x, dy = T[1] - cam->y, dz = T[2] - cam->z;
        const float ex = dx + V[0] * dt, ey = dy + V[1] * dt, ez = dz + V[2] * dt;
        const float yaw = atan2f(dx, dz);
        // The lead is the target's angular speed seen from the camera: its bearing one tick ahead
        // minus its bearing now, divided by the tick.
        float yaw_speed = clampf(wrap(atan2f(ex, ez) - yaw) / dt, -2 * k_pi, 2 * k_pi);
        yaw_base = cut ? yaw : cam->yaw;
        const float e = wrap(yaw - yaw_base);
        // A target already swinging back towards the camera's heading gets no lead: with an error
        // of 0.2 and a speed of -0.5 the sum, -0.3, would turn the camera away from it.
        if (opposite_signs(yaw_speed, e))
            yaw_speed = 0;
        yaw_wanted = clampf(e, -k_pi / 2, k_pi / 2) + yaw_speed;

        const float pitch = atan2f(dy, std::sqrt(dx * dx + dz * dz));
        float pitch_speed = clampf((atan2f(ey, std::sqrt(ex * ex + ez * ez)) - pitch) / dt, -2 * k_pi, 2 * k_pi);
        pitch_base = cut ? pitch : cam->pitch;
        const float f0 = pitch - pitch_base;
        if (opposite_signs(pitch_speed, f0))
            pitch_speed = 0;
        pitch_wanted = pitch_speed + f0 * (k_pi / 4);

        if (cam->autofovsize > 0) {
            // atan2f gives half the angle and the factor is twice 180/pi, so a size of 10 at
            // distance 100 gives about 11.4 degrees.
            const float fov = atan2f(cam->autofovsize, std::sqrt(dx * dx + dy * dy + dz * dz)) * 114.59155902616465f;
            if (cut) {
                cam->fov = fov;
            } else {
                // The gap closes at twice its size plus 1 degrees per second, 21 for a gap of 10,
                // and stops at the fitted value.
                const float d = cam->fov - fov, step = dt * (2 * std::fabs(d) + 1);
                cam->fov = d >= 0 ? fov + std::max(d - step, 0.0f) : fov + std::min(d + step, 0.0f);
            }
        }
        // On a cut the rates start at the wanted ones, so approach changes nothing and the rate
        // left from the camera's last use has no effect.
        yaw_now = cut ? yaw_wanted : cam->yaw_rate;
        pitch_now = cut ? pitch_wanted : cam->pitch_rate;
    } else {
        yaw_wanted = controls[0] * 1.1780972450961724f;
        pitch_wanted = controls[4] * (k_pi / 4);
        yaw_base = cam->yaw;
        pitch_base = cam->pitch;
        yaw_now = cam->yaw_rate;
        pitch_now = cam->pitch_rate;
    }
    cam->yaw_rate = approach(yaw_now, yaw_wanted, k_pi * dt);
    float yaw = yaw_base + dt * cam->yaw_rate;
    if (yaw > k_pi)
        yaw -= 2 * k_pi;
    else if (yaw < -k_pi)
        yaw += 2 * k_pi;
    cam->yaw = yaw;
    cam->pitch_rate = approach(pitch_now, pitch_wanted, k_pi * dt);
    cam->pitch = clampf(pitch_base + dt * cam->pitch_rate, -k_pi / 2, k_pi / 2);
}

void update_broadcast_camera(const Bike *viewed, const float *controls, int paused)
{
    const float dt = (float)g_sim_step;
    const float dab = controls[6];
    if (g_broadcast.previous_dab < 0.5f && dab >= 0.5f)
        g_broadcast.follow = !g_broadcast.follow;
    g_broadcast.previous_dab = dab;

    if (viewed && viewed->bodies[BIKE_FRAME]) {
        int cut = 0;
        if (g_broadcast.follow) {
            const int g = next_gate(viewed);
            const int k = g >= 0 && g < TRACK_GATE_CAMERAS ? g_gate_cameras[g] : -1;
            // A cut needs a camera for the gate and a track camera already in use, so a player on
            // the free camera stays there even in follow mode.
            if (k != -1 && g_broadcast.current_camera != -1 && k != g_broadcast.current_camera) {
                g_broadcast.current_camera = k;
                cut = 1;
            }
        }
        dBodyID frame = viewed->bodies[BIKE_FRAME];
        const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
        const float target[3] = {(float)p[0], (float)p[1], (float)p[2]};
        float velocity[3] = {0, 0, 0};
        if (!paused)
            for (int i = 0; i < 3; i++)
                velocity[i] = (float)v[i];
        TrackCamera *cam = camera_at(g_broadcast.current_camera);
        if (cam)
            aim_trackside_camera(cam, controls, target, velocity, cut);
        else
            aim_trackside_camera(&g_broadcast.free_camera, controls, target, velocity, 0);
    }

    // Throttle adds 80 and the drag below takes 60, so holding it gains 20 ft/s per second;
    // braking while moving forward loses 140.
    float v = g_broadcast.free_camera_speed;
    if (controls[1] > 0.5f)
        v = std::min(100.0f, v + 80 * dt);
    if (controls[2] > 0.5f)
        v = std::max(-100.0f, v - 80 * dt);
    v = v > 0 ? std::max(0.0f, v - 60 * dt) : std::min(0.0f, v + 60 * dt);
    g_broadcast.free_camera_speed = v;
    TrackCamera &fc = g_broadcast.free_camera;
    if (std::fabs(v) > 0.0001f) {
        const float cp = cosf(fc.pitch);
        fc.x += v * dt * sinf(fc.yaw) * cp;
        fc.y += v * dt * sinf(fc.pitch);
        fc.z += v * dt * cosf(fc.yaw) * cp;
        // The ground limit applies while the camera moves; one standing still is not lifted.
        if (g_terrain && g_terrain->heights)
            fc.y = std::max(fc.y, ground_height_disc(g_terrain, fc.x, fc.z, 10.0f) + 2.0f);
    }
    fc.fov = (float)g_settings.fov.value;
}

void render_broadcast_view()
{
    float position[3], R[9], fov;
    // Without keyframes this falls through to the cameras; on the path the overlays are skipped.
    if (g_broadcast.keycam_mode && keyframe_camera(g_tick, position, R, &fov)) {
        render_scene(position, R, fov, -1);
        return;
    }
    const TrackCamera *track_cam = camera_at(g_broadcast.current_camera);
    const TrackCamera &cam = track_cam ? *track_cam : g_broadcast.free_camera;
    yaw_pitch_basis(R, cam.pitch, cam.yaw);
    const float p[3] = {cam.x, cam.y, cam.z};
    for (float &c : g_listener.velocity)
        c = 0.0f;
    render_scene(p, R, cam.fov, -1);
    broadcast_caption();
    if (g_broadcast.current_camera >= 0) {
        draw_running_order_banner();
        draw_lap_box();
    }
}
