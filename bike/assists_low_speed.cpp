// The low-speed assists while the dab is held: the dab blend, the realign after a fall with its
// late-finisher mark, and the push that rolls the bike upright.
#include "bike/assists.h"
#include "bike/bike_internal.h"
#include "bike/race_link.h"
#include "bike/step_internal.h"
#include "bike/terrain_contact_internal.h"

#include "core/globals.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "bike/assists_internal.h"

#include <cmath>

namespace {

// Helps a slow or fallen rider get upright again while the dab is held. low_speed_assists passes
// through a chain of tests on crash, ground contact, speed and lean, and each can end the tick's
// work. What is left raises the dab blend, may turn the bike toward the line target, and ends in
// upright_push.
const float k_pi = 3.1415927f;

void raise_dab_blend(Bike *bike)
{
    // Rises by 8 per second, so from 0 to 1 takes an eighth of a second.
    bike->dab_blend = bike_minf(1, bike->dab_blend + 8 * (float)g_sim_step);
}

// A rider who stopped after the leader finished is marked finished by the race's finish rule; 1 when
// that happened.
int mark_late_finisher(Bike *bike)
{
    return g_bike_race.check_finished && g_bike_race.check_finished(bike);
}

// Turns a fallen bike toward the racing line; 1 when the assists stop here this tick.
int realign(Bike *bike)
{
    if (!(bike->options & BIKE_OPTION_AUTO_ALIGN) || bike->back_up > 0.125f || !g_bike_race.find_line_target)
        return 0;
    dBodyID frame = bike->bodies[BIKE_FRAME];
    float target[3];
    g_bike_race.find_line_target(bike, target, 0);
    V3 z = body_axis(frame, 2);
    float hh = z.x * z.x + z.z * z.z;
    // With the frame's z axis nearly vertical there is no usable heading, and dividing by its
    // length would blow up.
    if (!(hh > 1.0f / 1024.0f))
        return 0;
    float inv = 1 / std::sqrt(hh);
    float hx = z.x * inv, hz = z.z * inv;
    V3 p = body_position(frame);
    float dx = target[0] - p.x, dz = target[2] - p.z;
    float side = hz * dx - hx * dz, fwd = hx * dx + hz * dz;
    const float w = 1.5707964f;
    float velocity = side < 0 ? w : -w;
    // For a target almost straight behind, the turn weakens with the sideways offset: side 1 and
    // fwd -8 give half strength. Returning 0 lets the upright push still run.
    if (fwd < 0 && bike_absf(side) < -0.25f * fwd) {
        one_step_angular_motor(frame, V3{0, 1, 0}, velocity, 320 * bike->total_mass * bike_absf(4 * side / fwd));
        return 0;
    }
    one_step_angular_motor(frame, V3{0, 1, 0}, velocity, 320 * bike->total_mass);
    const WheelContact *wheels[2] = {&bike->front_contact, &bike->rear_contact};
    for (const WheelContact *c : wheels)
        if (wheel_down(*c))
            dBodyAddForce(c->body, 0, 32 * bike->total_mass, 0);
    return 1;
}

// The push that rolls the bike toward upright (steps 9 to 11).
void upright_push(Bike *bike, float v2, float lean)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    float roll_rate = vector_from_world(frame, body_angular_velocity(frame)).z;
    float r = lean >= 0 ? -k_pi / 8 : k_pi / 8;
    float al = bike_absf(lean);
    // Fades the wanted roll rate near upright; a lean of pi / 32 halves it.
    if (al < k_pi / 16)
        r = r * al * 16 / k_pi;
    // Pushes only until the roll rate reaches r, so a bike already righting itself fast enough is
    // left alone.
    float F = (r > 0 && roll_rate < r) ? -400.0f : (r < 0 && roll_rate > r) ? 400.0f : 0.0f;
    if (al < k_pi / 32)
        F = F * al * 32 / k_pi;
    if (bike->back_up < 0.125f) {
        float k = lean_scale(bike, v2, 32) * 1.25f;
        float q = r >= 0 ? -bike->steering : bike->steering;
        float a = bike_clampf(2 * (q - 0.5f), 0, 1);
        float b = bike_clampf((al - k) / 0.25f, 0, 1);
        // Either a lean well past k or strong steering gives the full push; with a and b both 0.5
        // it is 0.75 of it.
        F = F * (b + (1 - b) * a);
        if (v2 > 25)
            F = F * bike->dab_force_scale;
    }
    if (F == 0)
        return;
    V3 u = body_axis(frame, 1);
    // Within about 45 degrees of upright the push is mainly sideways; beyond that it is a plain
    // lift above the frame's origin.
    if (u.y >= 0.707f) {
        dBodyAddForceAtRelPos(frame, 0, 0.125f * bike_absf(F), 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, F, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, bike_absf(F), 0, 0, 4, 0);
    }
}

} // namespace

void low_speed_assists(Bike *bike)
{
    if (bike->crash_timer > 0) {
        raise_dab_blend(bike);
        return;
    }
    if (bike->dab == 0)
        return;
    dBodyID frame = bike->bodies[BIKE_FRAME];
    // With the front wheel off the ground, a sphere around the rider touching the terrain will do
    // instead.
    if (!wheel_down(bike->front_contact)) {
        V3 p = body_position(bike->bodies[BIKE_RIDER]);
        const float centre[3] = {p.x, p.y, p.z};
        float point[3], normal[3], depth;
        if (!g_terrain || !collide_sphere_terrain(g_terrain, centre, bike->info.rider_pos[1] + 1, point, normal, &depth))
            return;
    }
    V3 v = body_velocity(frame);
    float v2 = bike_dot(v, v);
    if (v2 > bike->max_dab_speed * bike->max_dab_speed)
        return;
    float lean = bike_lean_angle(frame);
    // Above 15 ft/s both wheels must be down and the lean at least 33.75 degrees.
    if (v2 > 225 && !(wheel_down(bike->front_contact) && wheel_down(bike->rear_contact) && bike_absf(lean) >= 0.5890486f))
        return;
    // Comes before the next test, so the blend grows even on ticks when no push follows.
    raise_dab_blend(bike);
    if ((bike->arcade & 1) || bike->collision_timer > 0)
        return;
    float al = bike_absf(lean);
    if (v2 < 25 && al > k_pi / 8 && al < 1.0995574f && g_track_timing.checkpoint_count != 0 &&
        bike->gates_passed > 0 && !bike->finished) {
        // A rider just marked finished is not realigned, but still gets the push.
        if (!mark_late_finisher(bike) && realign(bike))
            return;
    }
    upright_push(bike, v2, lean);
}
