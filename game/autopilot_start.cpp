// The computer rider's start (waiting at the gate with throttle blips, revving through its reaction
// time, the launch with the clutch let out), its pedals (throttle, brakes and clutch from the speed
// and the target speed) and the recovery controller that brings a lost rider back to its line.
#include "game/autopilot.h"
#include "game/autopilot_internal.h"

#include "bike/assists.h"
#include "bike/bike_controls.h"
#include "bike/race_link.h"
#include "core/digest.h"
#include "core/globals.h"
#include "game/race.h"

float race_seconds()
{
    return (float)g_tick * 0.0078125f;
}

float drop_seconds()
{
    return (float)g_bike_race.gate_drop_tick * 0.0078125f;
}

float autopilot_random()
{
    return (float)(mt_next() & 0x7fffffffu) * 4.656613e-10f;
}

namespace {

// At the gate: foot down, no automatic shifting, clutch in, both brakes on, bars straight, gear 1.
void hold(Bike *bike, float throttle)
{
    bike_set_dab(bike, 1);
    bike_set_auto_shift(bike, 0);
    bike_set_clutch(bike, 0);
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_steering(bike, 0);
    bike_set_gear(bike, 1);
    bike_set_throttle(bike, throttle);
}

} // namespace

int autopilot_start_sequence(Bike *bike)
{
    const float time = race_seconds(), drop = drop_seconds();
    const float five = (float)g_race.start_procedure_tick * 0.0078125f;
    float &L = bike->launch_time;
    if (L == 0)
        L = (float)(mt_next() & 0x7fffffffu) * 9.313226e-10f;
    if (time < five) {
        // Waiting: a blip of the throttle for 0.25 to 0.75 s every 2 to 2.5 s.
        if (L < 0) {
            hold(bike, 1);
            if (time > -L) {
                float next = time + 2 + 0.5f * autopilot_random();
                L = next < five ? next : five;
            }
        } else {
            hold(bike, 0);
            if (time > L)
                L = -(time + 0.25f + 0.5f * autopilot_random());
        }
        return 1;
    }
    if (L <= five)
        L = five + 0.125f + 0.375f * autopilot_random();
    if (L < drop) {
        hold(bike, 0);
        if (time >= L) {
            const AutoPilotPersonality &p = g_autopilot_personalities[bike->personality];
            L = drop + p.reaction_min + (p.reaction_max - p.reaction_min) * autopilot_random();
        }
        return 1;
    }
    if (time < L) {
        hold(bike, 1); // revving against the brakes through the reaction time
        return 1;
    }
    if (time < L + 2) {
        autopilot_launch(bike, time - L);
        return 1;
    }
    return 0;
}

void autopilot_launch(Bike *bike, float e)
{
    float u = clampf(4 * e, 0, 1);
    if (u < 0.75f) {
        bike_set_auto_shift(bike, 0);
        bike_set_gear(bike, 1);
    } else {
        bike_set_auto_shift(bike, 1);
    }
    bike_set_throttle(bike, 1);
    bike_set_dab(bike, 1 - u);
    bike_set_clutch(bike, u);
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
    bike_set_steering(bike, 0);
}

void autopilot_pedals(Bike *bike, float v, float t)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    if (bike->rear_contact.state.depth > 0) {
        if (v < t - 1) {
            bike_set_throttle(bike, 1);
            bike_set_front_brake(bike, 0);
            bike_set_rear_brake(bike, 0);
        } else if (v < t) {
            bike_set_throttle(bike, t - v);
            bike_set_front_brake(bike, 0);
            bike_set_rear_brake(bike, 0);
        } else {
            bike_set_throttle(bike, 0);
            bike_set_front_brake(bike, clampf(v - t, 0, 1));
            bike_set_rear_brake(bike, clampf(v - t, 0, 1));
        }
        if (bike->gear > 0) {
            bike_set_clutch(bike, 1);
        } else {
            float rpm = bike->engine_speed * 9.549296f;
            bike_set_clutch(bike, clampf((rpm - (bike->info.shift_down_rpm - 1000)) / 1000, 0, 1));
        }
        return;
    }
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
    float p = body_rates(frame).x;
    float front = (float)dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL])[1];
    float rear = (float)dBodyGetPosition(bike->bodies[BIKE_REAR_WHEEL])[1];
    bool lower = front < rear;
    if ((lower && p < 0) || (!lower && p < -0.7853982f)) {
        // Nose down: the throttle lifts it.
        bike_set_throttle(bike, 1);
        bike_set_clutch(bike, 0.125f);
        return;
    }
    bike_set_throttle(bike, 0);
    if (front > rear + 1 && p >= -0.39269908f) {
        // Nose high: the rear brake brings it down.
        bike_set_clutch(bike, 0);
        bike_set_rear_brake(bike, 1);
    } else {
        bike_set_clutch(bike, 0.125f);
    }
}

void autopilot_recover(Bike *bike)
{
    GrowArray &line = bike->followed_line;
    if (line.count <= 0)
        return;
    if ((float)(g_tick - bike->follow_tick) * 0.0078125f > 40.0f) {
        bike->recovery_count = 3;
        bike->follow_index = g_tick % line.count;
        if (bike->follow_index < 0)
            bike->follow_index += line.count;
        bike->follow_tick = g_tick;
    }
    dBodyID frame = bike->bodies[BIKE_FRAME];
    const Vec3f p = vec_of(*followed_point(bike, bike->follow_index));
    const int k = (int)followed_line_index(bike);
    const int ja = next_jump(bike, k);
    const float lean = bike_lean_angle(frame);
    if ((float)(g_tick - bike->follow_tick) * 0.0078125f <= 19.0f) {
        const float v = length(body_velocity(frame));
        bike_set_dab(bike, 0);
        float target_speed = 15, m = 0.5f;
        dVector3 rel;
        dBodyGetPosRelPoint(frame, p.x, p.y, p.z, rel);
        const float x = (float)rel[0], z = (float)rel[2];
        if (v < 20)
            m = (std::fmax(v - 10, 0.0f) * 0.1f * 2 / 3 + 1.0f / 3) * 0.5f;
        if (v < 10) {
            bike_set_dab(bike, 1);
            m = 1.0f / 6;
            if (std::fabs(lean) > 1.0f / 6)
                target_speed = 5;
        }
        float lean_target;
        if (std::fabs(x) <= -z)
            lean_target = z != 0 ? clampf(x * 0.5f / z, -m, m) : 0.0f; // a target on the bike: upright
        else
            lean_target = x >= 0 ? -m : m;
        if (-z < 4 * std::fabs(x) || (ja >= 0 && k <= ja && ja <= k + 8))
            bike->recovery_count = 3;
        float e = clampf(4 * (lean_target - lean), -4, 4);
        bike_set_steering(bike, clampf(2 * (body_rates(frame).z - e), -1, 1));
        autopilot_pedals(bike, v, target_speed);
        return;
    }
    // Stuck for 19 s: the front wheel is pulled toward the line at walking pace, half the bike's weight
    // is taken off it, and the bars are centred.
    dBodyID wheel = bike->bodies[BIKE_FRONT_WHEEL];
    Vec3f w = body_position(wheel), to = flat(p - w);
    float d = length(to);
    Vec3f dir = d > 0 ? to * (1 / d) : Vec3f{0, 0, 0};
    const float target[3] = {5 * dir.x, (float)dBodyGetLinearVel(wheel)[1], 5 * dir.z};
    bike_pull_toward_point(wheel, 2000, target);
    dBodyAddForce(frame, 0, 16 * bike->total_mass, 0);
    dJointID steering = bike->joints[BIKE_STEERING];
    float centre = -((float)dJointGetHingeAngle(steering) + (float)dJointGetHingeAngleRate(steering)) * 0.25f;
    bike_set_steering(bike, clampf(centre, -1, 1));
    bike_set_dab(bike, 1);
    bike_set_clutch(bike, 0);
    bike_set_throttle(bike, 0);
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
}
