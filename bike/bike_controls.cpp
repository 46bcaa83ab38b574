// Input setters, gear shifting, accessors and option setters.
#include "bike/bike_controls.h"

#include "bike/bike_internal.h"
#include "gfx/texture.h"

namespace {

// Applied before the clamp. A timer at or below 0 lets the value through.
float crash_rule(const Bike *bike, float value)
{
    return bike->crash_timer > 0 ? 0.0f : value;
}

// Gear g clamped to 0..5 and stepped down over the gears the model lacks.
int available_gear(const Bike *bike, int g)
{
    g = g < 0 ? 0 : g > BIKE_GEARS - 1 ? BIKE_GEARS - 1 : g;
    // Gear 0 is accepted without a check, so the loop always ends. If gear 5 is missing, an
    // upshift from 4 asks for 5 and lands back on 4. The negated test also treats a ratio that is
    // not a number as missing.
    while (g > 0 && !(bike->info.gear_ratios[g] > 0))
        g--;
    return g;
}

void set_option(Bike *bike, int bit, int on)
{
    // Changes just the given bit, so the other options packed into the same byte survive.
    if (on & 1)
        bike->options = (uint8_t)(bike->options | bit);
    else
        bike->options = (uint8_t)(bike->options & ~bit);
}

} // namespace

void bike_set_throttle(Bike *bike, float value)
{
    bike->throttle = bike_clampf(crash_rule(bike, value), 0, 1);
}

// The clutch, both brakes and the steering skip the crash rule, so they keep following the input
// while the rider is down.
void bike_set_clutch(Bike *bike, float value)
{
    bike->clutch = bike_clampf(value, 0, 1);
}

void bike_set_front_brake(Bike *bike, float value)
{
    bike->front_brake = bike_clampf(value, 0, 1);
}

void bike_set_rear_brake(Bike *bike, float value)
{
    bike->rear_brake = bike_clampf(value, 0, 1);
}

void bike_set_steering(Bike *bike, float value)
{
    bike->steering = bike_clampf(value, -1, 1);
}

void bike_set_dab(Bike *bike, float value)
{
    bike->dab = bike_clampf(crash_rule(bike, value), 0, 1);
}

void bike_set_back_up(Bike *bike, float value)
{
    bike->back_up = bike_clampf(crash_rule(bike, value), 0, 1);
}

void bike_set_lean(Bike *bike, float value)
{
    bike->lean = bike_clampf(crash_rule(bike, value), -1, 1);
}

void bike_shift_gear(Bike *bike, int shift)
{
    // A held input shifts once and must change before it shifts again: the calls 1, 1, 0, 1 shift
    // up twice. A call refused during a crash does not update last_shift, so an input first
    // pressed then and still held shifts when the timer runs out.
    if (bike->crash_timer > 0 || shift == bike->last_shift || shift < -1 || shift > 1)
        return;
    bike->last_shift = shift;
    // A shift of 0 asks for the current gear again; its real effect is to rearm the next shift.
    bike->gear = available_gear(bike, bike->gear + shift);
}

// Leaves last_shift alone and works during a crash as well. step_auto_shift changes gear through
// here, so automatic shifts do not disturb the rider's input state.
void bike_set_gear(Bike *bike, int g)
{
    bike->gear = available_gear(bike, g);
}

// The marker is set by bike_collide_ground when the rider, the fork or the swingarm touches the
// ground.
int bike_is_stopped(const Bike *bike)
{
    return bike->stop_marker != 0 && bike->finished == 0;
}

float bike_get_throttle(const Bike *bike)
{
    return bike->throttle;
}

float bike_get_clutch(const Bike *bike)
{
    return bike->clutch;
}

int bike_get_gear(const Bike *bike)
{
    return bike->gear;
}

dBodyID bike_get_frame_body(const Bike *bike)
{
    return bike->bodies[BIKE_FRAME];
}

dBodyID bike_get_rider_body(const Bike *bike)
{
    return bike->bodies[BIKE_RIDER];
}

const char *bike_get_model_name(const Bike *bike)
{
    return bike->info.name;
}

const char *bike_get_class(const Bike *bike)
{
    return bike->info.class_name;
}

const char *bike_get_number(const Bike *bike)
{
    return bike->number;
}

// This and the next three read the textures held in the bike's parts, not the file names in the
// model record.
const char *bike_get_rider_body_skin(const Bike *bike)
{
    return texture_name(bike->parts.rider_body_skin);
}

const char *bike_get_head_skin(const Bike *bike)
{
    return texture_name(bike->parts.head_skin);
}

const char *bike_get_bike_skin(const Bike *bike)
{
    return texture_name(bike->parts.bike_skin);
}

const char *bike_get_wheels_skin(const Bike *bike)
{
    return texture_name(bike->parts.wheels_skin);
}

void bike_set_stop_wheelies(Bike *bike, int mode)
{
    // The two mode bits land in bits 1 and 2: mode 3 stores 6 and mode 2 stores 4. The old setting
    // is cleared first, otherwise going from 3 to 2 would leave the lower bit set.
    bike->options = (uint8_t)((bike->options & ~BIKE_OPTION_STOP_WHEELIES) | ((mode & 3) << 1));
}

void bike_set_front_antilock(Bike *bike, int on)
{
    set_option(bike, BIKE_OPTION_FRONT_ANTILOCK, on);
}

void bike_set_rear_antilock(Bike *bike, int on)
{
    set_option(bike, BIKE_OPTION_REAR_ANTILOCK, on);
}

void bike_set_auto_shift(Bike *bike, int on)
{
    set_option(bike, BIKE_OPTION_AUTO_SHIFT, on);
}

void bike_set_auto_dab(Bike *bike, int on)
{
    set_option(bike, BIKE_OPTION_AUTO_DAB, on);
}

void bike_set_auto_align(Bike *bike, int on)
{
    set_option(bike, BIKE_OPTION_AUTO_ALIGN, on);
}

void bike_set_arcade(Bike *bike, int on)
{
    // Only bit 0 changes. bike_collide_ground reads that bit to reduce tyre grip with lean.
    bike->arcade = (uint8_t)((bike->arcade & ~1) | (on & 1));
}
