// The views of a race as the frame loop draws them, for the presentation's GL tests and the race-view
// benchmark: the game window opened through gfx_startup with the shader programs, the track, bike and
// presentation folders started, the fonts loaded; one frame of each view (first person, chase behind
// the bike, chase in orbit, broadcast from the trackside cameras, broadcast from the free camera, the
// keyframe path) drawn between frame begin and frame end, with the HUD and the overlay over it; and
// the per-tick camera control of each.
// Main thread only.
#pragma once
#include "bike/bike_controls.h"
#include "bike/bike_startup.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/lap_timing.h"
#include "game/shell.h"
#include "gfx/font.h"
#include "platform/window_internal.h"
#include "render/broadcast.h"
#include "render/camera_keyframes.h"
#include "render/cameras.h"
#include "render/chase_camera.h"
#include "render/hud.h"
#include "render/projection.h"
#include "render/render_startup.h"
#include "tests/track/track_gl_window.h"
#include "track/objects.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <cmath>

enum RaceView {
    VIEW_FIRST_PERSON,
    VIEW_CHASE,
    VIEW_ORBIT,
    VIEW_TRACKSIDE,
    VIEW_FREE_CAMERA,
    VIEW_KEYFRAMES,
    RACE_VIEWS
};
inline const char *race_view_name(int v)
{
    static const char *const k[RACE_VIEWS] = {"first_person", "chase", "orbit", "trackside", "free_camera", "keyframes"};
    return v >= 0 && v < RACE_VIEWS ? k[v] : "?";
}

// The window and every folder the views need; null when no window opens (no display). The swap
// interval is the driver's (a benchmark turns it off itself).
inline WexlWindow *race_views_open(int width, int height, int render_mode)
{
    int programs = 0;
    WexlWindow *w = track_gl_window_open("race views", width, height, &programs);
    if (!w)
        return nullptr;
    if (!programs)
        g_run_options.normal_mapping = 0;
    g_window = w;
    g_window_size[0] = width;
    g_window_size[1] = height;
    g_track_render_mode = render_mode;
    track_startup(0);
    bike_startup();
    render_startup();
    font_load_all();
    settings_reset();
    return w;
}

inline void race_views_close(WexlWindow *w)
{
    render_shutdown();
    if (g_track_path)
        track_free();
    bike_shutdown();
    track_shutdown();
    g_window = nullptr;
    track_gl_window_close(w);
}

// Where the views start: behind the viewed rider's frame body, the free camera over it, the trackside
// cameras following, and a keyframe path sweeping past the start.
inline void race_views_reset(const Bike *viewed)
{
    broadcast_reset();
    broadcast_reset_free_camera(viewed);
    g_broadcast.free_camera.pitch = -0.35f;
    g_broadcast.follow = 1;
    // The trackside camera of the rider's next gate, cut to it (as the player's first choice).
    const int entry = track_lap_entry_at(bike_gates_passed(viewed));
    const int gate = entry < 0 ? 0 : entry % TRACK_LAP_UNTIMED;
    g_broadcast.current_camera = gate < TRACK_GATE_CAMERAS && g_gate_cameras[gate] >= 0 ? g_gate_cameras[gate] : 0;
    if (g_broadcast.current_camera < g_track_cameras.count) {
        const dReal *p = dBodyGetPosition(viewed->bodies[BIKE_FRAME]);
        const float target[3] = {(float)p[0], (float)p[1], (float)p[2]}, still[3] = {0, 0, 0};
        const float none[CONTROL_CHANNELS] = {};
        aim_trackside_camera((TrackCamera *)grow_array_at(&g_track_cameras, g_broadcast.current_camera), none, target,
                             still, 1);
    }
    g_chase_orbit = ChaseOrbit{0.0f, 12.0f, 4.0f};
    camera_keyframes_clear();
    const dReal *p = dBodyGetPosition(viewed->bodies[BIKE_FRAME]), *r = dBodyGetRotation(viewed->bodies[BIKE_FRAME]);
    const float fx = (float)-r[2], fz = (float)-r[10]; // the rider's heading
    const float back = atan2f(-fx, -fz);                // a camera yaw that looks back along it
    for (int k = 0; k < 3; k++) {
        // From ahead of the riders looking back at them, rising and swinging across the track.
        const float ahead = 220.0f - 70.0f * (float)k, across = 40.0f * (float)(k - 1);
        const float yaw = back - 0.15f * (float)(k - 1), pitch = -0.12f - 0.06f * (float)k;
        const float cy = cosf(yaw * 0.5f), sy = sinf(yaw * 0.5f), cp = cosf(pitch * 0.5f), sp = sinf(pitch * 0.5f);
        CameraKeyframe key{(float)p[0] + ahead * fx - across * fz, (float)p[1] + 10.0f + 8.0f * (float)k,
                           (float)p[2] + ahead * fz + across * fx, cy * sp, sy * cp, -sy * sp, cy * cp, 70.0f,
                           g_tick + 256 * k};
        camera_keyframe_add(&key);
    }
}

// The per-tick camera control of a view.
inline void race_view_tick(int view, const Bike *viewed)
{
    float controls[CONTROL_CHANNELS] = {};
    if (view == VIEW_TRACKSIDE || view == VIEW_FREE_CAMERA) {
        if (view == VIEW_FREE_CAMERA && g_broadcast.free_camera_speed < 30.0f)
            controls[1] = 1; // fly on along the free camera's view, up to 30 ft/s
        update_broadcast_camera(viewed, controls, 0);
    } else if (view == VIEW_ORBIT) {
        controls[0] = 0.5f; // turn round the bike
        chase_orbit_control(controls);
    }
}

// One frame of a view of the viewed slot's rider, with what the frame loop sets first.
inline void race_view_draw(int view)
{
    const Bike *viewed = g_riders[g_view_slot];
    g_broadcast.keycam_mode = view == VIEW_KEYFRAMES;
    static int trackside_camera = 0;
    if (view == VIEW_TRACKSIDE && g_broadcast.current_camera < 0)
        g_broadcast.current_camera = trackside_camera;
    if (view == VIEW_FREE_CAMERA && g_broadcast.current_camera >= 0) {
        trackside_camera = g_broadcast.current_camera;
        g_broadcast.current_camera = -1;
    }
    FrameInfo *f = wexl_begin_frame(g_window);
    if (!f)
        return;
    g_window_size[0] = f->width;
    g_window_size[1] = f->height;
    set_projection((float)f->width, (float)f->height, (float)g_settings.fov.value);
    switch (view) {
    case VIEW_FIRST_PERSON: render_first_person(bike_get_rider_body(viewed), g_view_slot); break;
    case VIEW_CHASE: render_chase_view(viewed, 0); break;
    case VIEW_ORBIT: render_chase_view(viewed, 1); break;
    default: render_broadcast_view(); break;
    }
}

// The HUD and the overlay over the view race_view_draw drew, as the frame loop draws them (the HUD in
// the first-person and chase views only).
inline void race_view_hud(int view)
{
    if (view == VIEW_FIRST_PERSON || view == VIEW_CHASE || view == VIEW_ORBIT)
        draw_hud(g_view_slot);
    draw_overlay_text(g_view_slot);
}

// Ends the frame race_view_draw began (after the caller read what it wants) and takes the window's
// messages.
inline void race_view_swap()
{
    wexl_end_frame(g_window);
    pump_window_messages(g_window);
}
