// Handling and setup setters, the defaults of a new bike, and the application of the rider's setup.
#include "bike/bike_setup.h"

#include <cmath>

#include "bike/bike_controls.h"
#include "bike/bike_internal.h"

// Holds the settings' own units (degrees, mph, sliders of 0 to 100), not the units of the Bike
// fields; bike_apply_setup converts them. It is filled by a function call during static
// initialisation, so another file's static initialiser must not count on finding the defaults
// here.
BikeSetup g_bike_setup = bike_setup_defaults();
int (*g_bike_arcade_disabled)() = nullptr;

namespace {

// Pi / 180: the roll limit of 45 degrees becomes 0.7853982 radians.
const double k_degrees = 0.017453292519943295;
// 5280 feet over 3600 seconds: 20 mph becomes 29.33 ft/s.
const double k_mph_to_ft_s = 1.4666666666666666;

// Maps a setting of 0..1 linearly onto lo..hi. Only the setting is clamped, so lo may be the
// larger end, as it is for the fork oil level: 0.4166667 to 0.25 at setting 0.5 gives 0.3333333.
float range_setting(float lo, float hi, float setting)
{
    return lo + bike_clampf(setting, 0, 1) * (hi - lo);
}

// The value range_setting gives at 0.5, so a new bike's springs and preloads match sliders left at
// 50.
float range_middle(float lo, float hi)
{
    return lo + 0.5f * (hi - lo);
}

// Teeth of a sprocket after an adjustment, floored and at least 3.
float sprocket_teeth(float stock, float adjust)
{
    // Flooring keeps whole teeth and rounds a fractional adjustment down: 13 + 0.7 stays 13, 13 -
    // 0.5 becomes 12. The minimum of 3 also keeps the front sprocket from being a zero divisor in
    // the final ratio.
    float teeth = std::floor(stock + adjust);
    return teeth < 3 ? 3.0f : teeth;
}

// A damping slider value v as a factor: 2^(0.02 v - 1), 0.5 at 0, 1 at 50, 2 at 100.
float damping_factor(double v)
{
    return (float)std::pow(2.0, 0.02 * v - 1);
}

} // namespace

BikeSetup bike_setup_defaults()
{
    // Value-initialised, so a field without a line below starts at zero.
    BikeSetup s{};
    s.leveling = 20;
    s.roll_damping = 60;
    s.roll_limit_angle = 45;
    s.roll_limit_factor = 10;
    s.steering_damping = 45;
    s.steering_strength = 75;
    s.max_steering_force = 400;
    s.arcade = 1;
    s.front_brake = 1;
    s.rear_brake = 0;
    s.stop_wheelies = 0;
    s.auto_shift = 1;
    s.auto_dab = 1;
    s.auto_align = 1;
    s.direct_steering = 1;
    s.slow_damping_speed = 40;
    s.slow_damping_factor = 2;
    s.land_damping_falloff = 0.25;
    s.land_damping_factor = 2;
    s.full_lock_speed = 10;
    s.restricted_lock_speed = 50;
    s.restricted_lock = 7.5;
    s.auto_clutch_rpms = 5000;
    s.brake_torque = 250;
    s.rear_brake_torque = 250;
    s.max_dab_speed = 20;
    s.front_sprocket_adjustment = 0;
    s.rear_sprocket_adjustment = 0;
    // 50 is the neutral slider position: a damping factor of 1, or the middle of a spring, preload
    // or oil range.
    s.fork_compression_adjustment = s.fork_rebound_adjustment = 50;
    s.fork_spring_rate_adjustment = s.fork_preload_adjustment = s.fork_oil_level_adjustment = 50;
    s.shock_compression_adjustment = s.shock_rebound_adjustment = 50;
    s.shock_spring_rate_adjustment = s.shock_preload_adjustment = 50;
    s.rider_yspring = s.rider_ydamping = s.rider_zspring = s.rider_zdamping = 50;
    s.rider_mass_distribution = 0.33;
    return s;
}

// Like the setters after it, this clamps to a fixed range, and a value that is not a number lands
// on the low bound.
void bike_set_leveling(Bike *bike, float value) { bike->leveling = bike_clampf(value, 0, 100); }
void bike_set_roll_damping(Bike *bike, float value) { bike->roll_damping = bike_clampf(value, 0, 100); }
void bike_set_roll_limit_angle(Bike *bike, float value)
{
    // Takes radians, up to pi; the setup's degrees must be converted before the call.
    bike->roll_limit_angle = bike_clampf(value, 0, 3.1415927f);
}
void bike_set_roll_limit_factor(Bike *bike, float value)
{
    bike->roll_limit_factor = bike_clampf(value, 0, 64);
}
void bike_set_steering_damping(Bike *bike, float value)
{
    bike->steering_damping = bike_clampf(value, 0, 100);
}
void bike_set_steering_strength(Bike *bike, float value)
{
    bike->steering_strength = bike_clampf(value, 0, 100);
}
void bike_set_max_steering_force(Bike *bike, float value)
{
    bike->max_steering_force = bike_clampf(value, 0, 1000);
}
void bike_set_direct_steering(Bike *bike, float value)
{
    bike->direct_steering = bike_clampf(value, 0, 1);
}
void bike_set_slow_damping_speed(Bike *bike, float value)
{
    bike->slow_damping_speed = bike_clampf(value, 0, 100);
}
void bike_set_slow_damping_factor(Bike *bike, float value)
{
    // The lower bound of 1 means the factor can't drop below neutral; set_bike_defaults starts it
    // there.
    bike->slow_damping_factor = bike_clampf(value, 1, 10);
}
void bike_set_land_damping_falloff(Bike *bike, float value)
{
    bike->land_damping_falloff = bike_clampf(value, 0, 0.5f);
}
void bike_set_land_damping_factor(Bike *bike, float value)
{
    bike->land_damping_factor = bike_clampf(value, 1, 3);
}
void bike_set_full_lock_speed(Bike *bike, float value)
{
    bike->full_lock_speed = bike_clampf(value, 1, 100);
}
void bike_set_restricted_lock_speed(Bike *bike, float value)
{
    bike->restricted_lock_speed = bike_clampf(value, 1, 100);
}
void bike_set_restricted_lock(Bike *bike, float value)
{
    // Radians again; the upper bound is pi / 4, or 45 degrees.
    bike->restricted_lock = bike_clampf(value, 0, 0.7853982f);
}
void bike_set_auto_clutch_rpms(Bike *bike, float value)
{
    bike->auto_clutch_rpms = bike_clampf(value, 0, 5000);
}
void bike_set_brake_torque(Bike *bike, float value) { bike->brake_torque = bike_clampf(value, 0, 500); }
void bike_set_rear_brake_torque(Bike *bike, float value)
{
    bike->rear_brake_torque = bike_clampf(value, 0, 500);
}
// The range is in ft/s, so a setup speed below about 4.8 mph is raised to 7.
void bike_set_max_dab_speed(Bike *bike, float value) { bike->max_dab_speed = bike_clampf(value, 7, 100); }

// Computes the ratio from the model's stock teeth each time, so repeated calls don't accumulate
// adjustments. Each adjustment is limited to two teeth either way. With 13 and 48 teeth the ratio
// is 3.692; one more front tooth makes it 48 / 14 = 3.429.
void bike_set_gearing(Bike *bike, float front_adjust, float rear_adjust)
{
    float front = sprocket_teeth(bike->info.front_sprocket, bike_clampf(front_adjust, -2, 2));
    float rear = sprocket_teeth(bike->info.rear_sprocket, bike_clampf(rear_adjust, -2, 2));
    bike->final_ratio = rear / front;
}

// Compression and rebound are factors of 0.5 to 2 on the model's base values, while spring,
// preload and oil are positions of 0 to 1 in the model's ranges. A compression base of 60 can thus
// become 30 to 120.
void bike_set_fork_setup(Bike *bike, float compression, float rebound, float spring, float preload,
                         float oil)
{
    const BikeInfo &i = bike->info;
    bike->fork_compression = bike_clampf(compression, 0.5f, 2) * i.fork_compression_base;
    bike->fork_rebound = bike_clampf(rebound, 0.5f, 2) * i.fork_rebound_base;
    bike->fork_spring_rate = range_setting(i.fork_spring_min, i.fork_spring_max, spring);
    bike->fork_preload = range_setting(i.fork_preload_min, i.fork_preload_max, preload);
    // In the built-in models the oil level's min is larger than its max, so raising the setting
    // lowers the stored value.
    bike->fork_oil_level = range_setting(i.fork_oil_level_min, i.fork_oil_level_max, oil);
}

// Uses the same scales as the fork setup: with a compression base of 800, factors 0.5 to 2 give
// 400 to 1600.
void bike_set_shock_setup(Bike *bike, float compression, float rebound, float spring, float preload)
{
    const BikeInfo &i = bike->info;
    bike->shock_compression = bike_clampf(compression, 0.5f, 2) * i.shock_compression_base;
    bike->shock_rebound = bike_clampf(rebound, 0.5f, 2) * i.shock_rebound_base;
    bike->shock_spring_rate = range_setting(i.shock_spring_min, i.shock_spring_max, spring);
    bike->shock_preload = range_setting(i.shock_preload_min, i.shock_preload_max, preload);
}

void bike_set_rider_springs(Bike *bike, float vertical, float forward)
{
    bike->rider_yspring = bike_clampf(vertical, 0, 1);
    bike->rider_zspring = bike_clampf(forward, 0, 1);
}

void bike_set_rider_damping(Bike *bike, float vertical, float forward)
{
    bike->rider_ydamping = bike_clampf(vertical, 0, 1);
    bike->rider_zdamping = bike_clampf(forward, 0, 1);
}

// Splits the rider's mass between the rider body and the frame, keeping their sum unchanged. For a
// rider of 5.46875 on a frame of 4.735, share 0.33 puts 1.805 on the rider body and 8.399 on the
// frame, 10.204 in all. The share isn't stored on the bike, so a body created after this call
// needs another call to receive it.
void bike_set_rider_mass_distribution(Bike *bike, float share)
{
    float s = bike_clampf(share, 0.33f, 0.5f);
    const BikeInfo &i = bike->info;
    if (bike->bodies[BIKE_FRAME]) {
        dMass m;
        // The Total form takes the mass itself rather than a density and derives the box's inertia
        // from it, so mass and inertia change together.
        dMassSetBoxTotal(&m, (1 - s) * i.rider_mass + i.frame_mass, i.frame_size[0], i.frame_size[1],
                         i.frame_size[2]);
        dBodySetMass(bike->bodies[BIKE_FRAME], &m);
    }
    if (bike->bodies[BIKE_RIDER]) {
        dMass m;
        // The sphere's radius of 1 only shapes the inertia, 0.4 x mass; the collision shape is not
        // touched here.
        dMassSetSphereTotal(&m, s * i.rider_mass, 1);
        dBodySetMass(bike->bodies[BIKE_RIDER], &m);
    }
}

// Writes the fields directly from the model and fixed numbers, without reading g_bike_setup or
// changing body masses. Several values differ from bike_setup_defaults, so a bike handles
// differently until bike_apply_setup has run.
void set_bike_defaults(Bike *bike)
{
    const BikeInfo &i = bike->info;
    bike->final_ratio = sprocket_teeth(i.rear_sprocket, 0) / sprocket_teeth(i.front_sprocket, 0);
    bike->fork_compression = i.fork_compression_base;
    bike->fork_rebound = i.fork_rebound_base;
    bike->shock_compression = i.shock_compression_base;
    bike->shock_rebound = i.shock_rebound_base;
    bike->fork_spring_rate = range_middle(i.fork_spring_min, i.fork_spring_max);
    bike->fork_preload = range_middle(i.fork_preload_min, i.fork_preload_max);
    bike->shock_spring_rate = range_middle(i.shock_spring_min, i.shock_spring_max);
    bike->shock_preload = range_middle(i.shock_preload_min, i.shock_preload_max);
    // Starts at the min end, where a setup slider of 50 would give the middle.
    bike->fork_oil_level = i.fork_oil_level_min;
    bike->rider_yspring = bike->rider_ydamping = bike->rider_zspring = bike->rider_zdamping = 0.5f;
    bike->leveling = 20;
    bike->roll_damping = 60;
    bike->roll_limit_angle = 0.7853982f;
    bike->roll_limit_factor = 10;
    bike->steering_damping = 45;
    bike->steering_strength = 75;
    bike->max_steering_force = 400;
    bike->direct_steering = 1;
    // Speed 0 and factor 1 here, against 40 and 2 in the setup defaults.
    bike->slow_damping_speed = 0;
    bike->slow_damping_factor = 1;
    bike->land_damping_falloff = 0.25f;
    bike->land_damping_factor = 2;
    bike->auto_clutch_rpms = 5000;
    bike->brake_torque = 250;
    bike->rear_brake_torque = 250;
    bike->max_dab_speed = 30;
    bike->full_lock_speed = 10;
    bike->restricted_lock_speed = 50;
    // 5 degrees in radians; the setup's default of 7.5 degrees gives 0.1309.
    bike->restricted_lock = 0.08726646f;
    // Assigns the whole option word, so options not named here are cleared.
    bike->options = BIKE_OPTION_ASSIST_MODE | BIKE_OPTION_WHEELIE_BRAKE_RELEASE | BIKE_OPTION_FRONT_ANTILOCK |
                    BIKE_OPTION_AUTO_ALIGN; // 141
    // Clears bit 0 alone and leaves the other bits of the field as they were.
    bike->arcade = (uint8_t)(bike->arcade & ~1);
}

// Copies the setup's values into the bike, so later changes to g_bike_setup have no effect until
// this runs again. Units are converted here and ranges are enforced in the setters. Call it once
// the frame and rider bodies exist, or the mass distribution is skipped.
void bike_apply_setup(Bike *bike)
{
    const BikeSetup &s = g_bike_setup;
    // Translates the option index to the mode number, which isn't the same order: index 1, "Yes",
    // becomes mode 3.
    static const int k_stop_wheelie_modes[3] = {0, 3, 2}; // "No", "Yes", "Front Only"
    bike_set_leveling(bike, (float)s.leveling);
    bike_set_roll_damping(bike, (float)s.roll_damping);
    bike_set_roll_limit_angle(bike, (float)(s.roll_limit_angle * k_degrees));
    bike_set_roll_limit_factor(bike, (float)s.roll_limit_factor);
    bike_set_steering_damping(bike, (float)s.steering_damping);
    bike_set_steering_strength(bike, (float)s.steering_strength);
    bike_set_max_steering_force(bike, (float)s.max_steering_force);
    // The hook is asked once per call, so a change in the server's rule reaches this bike at the
    // next apply.
    bike_set_arcade(bike, g_bike_arcade_disabled && g_bike_arcade_disabled() ? 0 : s.arcade);
    bike_set_front_antilock(bike, s.front_brake);
    bike_set_rear_antilock(bike, s.rear_brake);
    // An index outside 0..2 gives mode 0, "No", instead of reading past the table.
    bike_set_stop_wheelies(bike, s.stop_wheelies >= 0 && s.stop_wheelies < 3
                                     ? k_stop_wheelie_modes[s.stop_wheelies] : 0);
    bike_set_auto_shift(bike, s.auto_shift);
    bike_set_auto_dab(bike, s.auto_dab);
    bike_set_auto_align(bike, s.auto_align);
    bike_set_direct_steering(bike, (float)s.direct_steering);
    bike_set_slow_damping_speed(bike, (float)s.slow_damping_speed);
    bike_set_slow_damping_factor(bike, (float)s.slow_damping_factor);
    bike_set_land_damping_falloff(bike, (float)s.land_damping_falloff);
    bike_set_land_damping_factor(bike, (float)s.land_damping_factor);
    bike_set_full_lock_speed(bike, (float)s.full_lock_speed);
    bike_set_restricted_lock_speed(bike, (float)s.restricted_lock_speed);
    bike_set_restricted_lock(bike, (float)(s.restricted_lock * k_degrees));
    bike_set_auto_clutch_rpms(bike, (float)s.auto_clutch_rpms);
    bike_set_brake_torque(bike, (float)s.brake_torque);
    bike_set_rear_brake_torque(bike, (float)s.rear_brake_torque);
    // The limits of 7 to 100 apply after the conversion, so speeds above about 68 mph are capped.
    bike_set_max_dab_speed(bike, (float)(s.max_dab_speed * k_mph_to_ft_s));
    bike_set_gearing(bike, (float)s.front_sprocket_adjustment, (float)s.rear_sprocket_adjustment);
    // Damping sliders are exponential and the others linear. Sliders of 0 to 100 give exactly the
    // factors 0.5 to 2 that the setter accepts, and 25 gives 0.707.
    bike_set_fork_setup(bike, damping_factor(s.fork_compression_adjustment),
                        damping_factor(s.fork_rebound_adjustment), (float)(s.fork_spring_rate_adjustment * 0.01),
                        (float)(s.fork_preload_adjustment * 0.01), (float)(s.fork_oil_level_adjustment * 0.01));
    bike_set_shock_setup(bike, damping_factor(s.shock_compression_adjustment),
                         damping_factor(s.shock_rebound_adjustment),
                         (float)(s.shock_spring_rate_adjustment * 0.01), (float)(s.shock_preload_adjustment * 0.01));
    // Vertical is the y slider and forward the z slider; 50 becomes 0.5, the same as a new bike's
    // value.
    bike_set_rider_springs(bike, (float)(s.rider_yspring * 0.01), (float)(s.rider_zspring * 0.01));
    bike_set_rider_damping(bike, (float)(s.rider_ydamping * 0.01), (float)(s.rider_zdamping * 0.01));
    bike_set_rider_mass_distribution(bike, (float)s.rider_mass_distribution);
}
