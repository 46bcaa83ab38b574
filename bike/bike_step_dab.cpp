// The back-up push and the automatic dab, and the arcade steering.
#include "bike/assists.h"
#include "bike/bike_internal.h"
#include "bike/bike_step_internal.h"
#include "bike/race_link.h"
#include "bike/step_internal.h"

#include "core/globals.h"
#include "bike/assists_internal.h"

#include <cmath>

namespace {

const float k_quarter = 0.7853982f;

// Pushes the bike in pulses of 128 ticks. The factor is 2 pi / 127, so s is 0 at both ends of a
// pulse and close to 1 in the middle, and the push starts and stops without a jerk.
void back_up(Bike *bike)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    float s = (1 - std::cos((float)(g_tick & 127) * 0.049473900056532176f)) * 0.5f;
    // The first multiple of 128 after the gate drop: a drop at tick 1000 gives 1024, and one at
    // 1024 gives 1152. Until then only one pulse in four acts, for example ticks 512 to 639 but
    // not 640 to 1023.
    int first = (g_bike_race.gate_drop_tick + 128) & ~127;
    if (g_tick < first && (g_tick & 384) != 0)
        s = 0;
    bike->dab = bike->crash_timer > 0 ? 0.0f : 1.0f;
    V3 target = body_axis(frame, 2) * (4 * s);
    const float t[3] = {target.x, target.y, target.z};
    bike_pull_toward_point(frame, 2000, t);
    one_step_angular_motor(frame, V3{0, 1, 0}, -bike->steering * s * 1.5707963267948966f, 2000);
}

void auto_dab(Bike *bike, float v2)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    float m = bike->max_dab_speed, v = std::sqrt(v2);
    if (v2 > m * m)
        return;
    float lean = bike_absf(bike_lean_angle(frame));
    // Above 15 ft/s the lean needed for a dab grows evenly, reaching 45 degrees at 30 ft/s; at
    // 22.5 ft/s it is 22.5 degrees.
    if (v2 > 225 && lean < bike_clampf((v - 15) / 15, 0, 1) * k_quarter)
        return;
    bool closed = bike->throttle == 0 || bike->clutch == 0;
    // A dab needs a closed throttle or clutch, a speed under 5 ft/s, or a lean over 11.25 degrees.
    if (!(closed || v2 < 25 || lean > 0.19634954084936207f))
        return;
    float dab = bike_maxf(bike_clampf(1 - v / m, 0, 1), bike->dab);
    if (bike->crash_timer > 0)
        dab = 0;
    bike->dab = bike_clampf(dab, 0, 1);
    // Nearly stopped with both wheels down, the bike is held in place. The full brakes last for
    // this tick only, as bike_step restores the inputs.
    if (v2 < 25 && closed && wheel_down(bike->front_contact) && wheel_down(bike->rear_contact)) {
        bike->front_brake = bike->rear_brake = 1;
        const float zero[3] = {0, 0, 0};
        bike_pull_toward_point(frame, 1000, zero);
    }
}

} // namespace

void step_back_up_and_dab(Bike *bike)
{
    V3 v = body_velocity(bike->bodies[BIKE_FRAME]);
    float v2 = bike_dot(v, v);
    if (bike->back_up > 0 && v2 < 25)
        back_up(bike);
    else if (bike->options & BIKE_OPTION_AUTO_DAB)
        auto_dab(bike, v2);
}

void step_arcade_steering(Bike *bike)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    float lean = bike_lean_angle(frame);
    // Full steering asks for a lean of 45 degrees. The roll rate follows the lean error up to 1/16
    // rad and is level beyond it, at 1.5 for roll_damping up to 40, falling to 1 at 80.
    float a = -k_quarter * bike->steering;
    float f = bike_clampf((bike->roll_damping - 40) * 0.025f, 0, 1);
    float rate = (1.5f - 0.5f * f) * bike_minf(bike_absf(lean - a), 0.0625f) * 16;
    if (!(lean < a))
        rate = -rate;
    one_step_angular_motor(frame, -body_axis(frame, 2), rate, 1000);
    apply_steering_torque(bike, bike_steering_command(bike, bike_front_slip_angle(bike) - 0.5f * bike->steering) *
                                    bike->steering_strength);
    dVector3 u;
    dBodyGetRelPointVel(frame, 0, 0, 20, u);
    // A drag of a quarter of the velocity at a point 20 ft along the frame's z axis; acting so far
    // from the centre, it also resists the frame's swinging.
    dBodyAddForceAtRelPos(frame, -0.25f * (float)u[0], -0.25f * (float)u[1], -0.25f * (float)u[2], 0, 0, 20);
}
