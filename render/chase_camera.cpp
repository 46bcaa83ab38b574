// The chase camera's placement and orbit control.
#include "render/chase_camera.h"

#include "bike/bike.h"
#include "game/settings.h"
#include "gfx/render_stats.h"
#include "render/cameras.h"
#include "render/rider_pose.h"
#include "render/scene.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

// Places a camera at a distance and height from a target point on the bike and turns it to face
// that point. chase_orbit_control changes g_chase_orbit, which placement reads when orbit is set;
// otherwise the settings and the bike's heading and velocity decide. The last usable direction is
// kept between placements, and both modes share it.
ChaseOrbit g_chase_orbit = {0.0f, 10.0f, 5.0f};
float g_chase_target[3] = {0.0f, 2.52f, 0.52f};

namespace {

// The horizontal direction from the target to the camera of the last placement.
float s_last_direction[2] = {0.0f, 1.0f};

void offset_direction(const BodyFrame *frame, int orbit, float d[2])
{
    if (orbit) {
        d[0] = sinf(g_chase_orbit.angle);
        d[1] = cosf(g_chase_orbit.angle);
        return;
    }
    const float *r = frame->rotation, *v = frame->velocity;
    const float hx = -r[2], hz = -r[8];
    float ax = hx, az = hz;
    if (g_settings.rigid_camera.index != 1) {
        const float s2 = v[0] * v[0] + v[2] * v[2];
        // Up to a speed of 10 the heading alone counts, and from 30 (900 is its square) the
        // velocity alone. At 20, f is 0.5, and near 30 it nears 1, so the branches meet without a
        // jump.
        if (s2 >= 900.0f) {
            ax = v[0];
            az = v[2];
        } else {
            const float f = std::min(1.0f, std::max(0.0f, (std::sqrt(s2) - 10.0f) * 0.05f));
            ax = hx + (v[0] - hx) * f;
            az = hz + (v[2] - hz) * f;
        }
    }
    d[0] = -ax;
    d[1] = -az;
}

} // namespace

void chase_camera_place(const BodyFrame *frame, int orbit, float P[3], float R[9])
{
    const float distance = orbit ? g_chase_orbit.distance : (float)g_settings.third_person_distance.value;
    const float height = orbit ? g_chase_orbit.height : (float)g_settings.third_person_height.value;
    float t[3];
    body_frame_point(frame, g_chase_target, t);
    float d[2];
    offset_direction(frame, orbit, d);
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // A bike standing on end at rest has no horizontal heading, so the previous direction stays.
    if (len > 0.0f && std::isfinite(len)) {
        s_last_direction[0] = d[0] / len;
        s_last_direction[1] = d[1] / len;
    }
    P[0] = t[0] + s_last_direction[0] * distance;
    P[2] = t[2] + s_last_direction[1] * distance;
    P[1] = t[1] + height;
    if (g_terrain && g_terrain->heights)
        P[1] = std::max(P[1], ground_height_disc(g_terrain, P[0], P[2], 10.0f) + 5.0f);

    // The offset is taken after the ground limit may have raised P, so the camera still faces the
    // target. An offset of (0, 3, 4) gives right (1, 0, 0), up (0, 0.8, -0.6) and back (0, 0.6,
    // 0.8).
    const float bx = P[0] - t[0], by = P[1] - t[1], bz = P[2] - t[2];
    const float flat2 = bx * bx + bz * bz, flat = std::sqrt(flat2);
    const float right[3] = {bz / flat, 0.0f, -bx / flat};
    const float ul = std::sqrt(bx * bx * by * by + flat2 * flat2 + by * by * bz * bz);
    const float up[3] = {-bx * by / ul, flat2 / ul, -by * bz / ul};
    const float bl = std::sqrt(flat2 + by * by);
    const float back[3] = {bx / bl, by / bl, bz / bl};
    for (int i = 0; i < 3; i++) {
        R[3 * i] = right[i];
        R[3 * i + 1] = up[i];
        R[3 * i + 2] = back[i];
    }
}

void render_chase_view(const Bike *bike, int orbit)
{
    BodyFrame frame;
    body_frame_of(bike->bodies[BIKE_FRAME], &frame);
    float P[3], R[9];
    chase_camera_place(&frame, orbit, P, R);
    // render_scene sees a listener at rest; the bike's velocity goes in afterwards for whatever
    // reads g_listener next.
    for (float &c : g_listener.velocity)
        c = 0.0f;
    render_scene(P, R, (float)g_settings.fov.value, -1);
    for (int i = 0; i < 3; i++)
        g_listener.velocity[i] = frame.velocity[i];
}

void chase_orbit_control(const float *channels)
{
    const float pi = 3.14159265358979f;
    ChaseOrbit &o = g_chase_orbit;
    // Full steering turns pi / 512 per call, a full circle in 1024 calls.
    o.angle += channels[0] * (pi / 512.0f);
    if (o.angle > pi)
        o.angle -= 2 * pi;
    else if (o.angle < -pi)
        o.angle += 2 * pi;
    // The lower limit keeps the camera off the target's vertical, where flat would be 0 and
    // chase_camera_place would divide by it.
    if (channels[1] > 0.5f)
        o.distance = std::max(0.25f, o.distance - 1.0f / 64.0f);
    if (channels[2] > 0.5f)
        o.distance += 1.0f / 64.0f;
    o.height += channels[4] / 128.0f;
}
