// The bike's input setters, gear shifting, accessors, option and handling setters, and its setup
// setters with the defaults every new bike starts with. Every setter clamps its argument to the
// field's range (a value that is not a number takes the low end) and never fails. Main thread only.
//
// Crash rule: while crash_timer > 0 the throttle, dab, back-up and lean setters store 0.
#pragma once
#include "bike/bike.h"

// Inputs (called once per tick before the physics step).
void bike_set_throttle(Bike *bike, float value);    // 0..1, crash rule
void bike_set_clutch(Bike *bike, float value);      // 0..1, 1 = engaged
void bike_set_front_brake(Bike *bike, float value); // 0..1
void bike_set_rear_brake(Bike *bike, float value);  // 0..1
void bike_set_steering(Bike *bike, float value);    // -1..1
void bike_set_dab(Bike *bike, float value);         // 0..1, crash rule
void bike_set_back_up(Bike *bike, float value);     // 0..1, crash rule
void bike_set_lean(Bike *bike, float value);        // -1..1, crash rule

// Shifts by -1, 0 or +1 only when the input differs from the last call and the rider is not down;
// a gear the model lacks is stepped down over.
void bike_shift_gear(Bike *bike, int shift);
// Puts the bike in gear g (clamped to 0..5, stepped down over missing gears), with no input rules.
void bike_set_gear(Bike *bike, int g);

// Accessors.
int bike_is_stopped(const Bike *bike); // stop marker set and not finished
float bike_get_throttle(const Bike *bike);
float bike_get_clutch(const Bike *bike);
int bike_get_gear(const Bike *bike);
dBodyID bike_get_frame_body(const Bike *bike);
dBodyID bike_get_rider_body(const Bike *bike);
const char *bike_get_model_name(const Bike *bike);
const char *bike_get_class(const Bike *bike);
const char *bike_get_number(const Bike *bike);
// Registered names of the skin textures in the part table, null when none is loaded.
const char *bike_get_rider_body_skin(const Bike *bike);
const char *bike_get_head_skin(const Bike *bike);
const char *bike_get_bike_skin(const Bike *bike);
const char *bike_get_wheels_skin(const Bike *bike);

// Options: only the low bit of on counts.
void bike_set_stop_wheelies(Bike *bike, int mode); // mode & 3: 0 off, 3 on, 2 front only
void bike_set_front_antilock(Bike *bike, int on);
void bike_set_rear_antilock(Bike *bike, int on);
void bike_set_auto_shift(Bike *bike, int on);
void bike_set_auto_dab(Bike *bike, int on);
void bike_set_auto_align(Bike *bike, int on);
void bike_set_arcade(Bike *bike, int on);

// Handling settings (angles in radians).
void bike_set_leveling(Bike *bike, float value);               // 0..100
void bike_set_roll_damping(Bike *bike, float value);           // 0..100
void bike_set_roll_limit_angle(Bike *bike, float value);       // 0..pi
void bike_set_roll_limit_factor(Bike *bike, float value);      // 0..64
void bike_set_steering_damping(Bike *bike, float value);       // 0..100
void bike_set_steering_strength(Bike *bike, float value);      // 0..100
void bike_set_max_steering_force(Bike *bike, float value);     // 0..1000
void bike_set_direct_steering(Bike *bike, float value);        // 0..1
void bike_set_slow_damping_speed(Bike *bike, float value);     // 0..100
void bike_set_slow_damping_factor(Bike *bike, float value);    // 1..10
void bike_set_land_damping_falloff(Bike *bike, float value);   // 0..0.5
void bike_set_land_damping_factor(Bike *bike, float value);    // 1..3
void bike_set_full_lock_speed(Bike *bike, float value);        // 1..100
void bike_set_restricted_lock_speed(Bike *bike, float value);  // 1..100
void bike_set_restricted_lock(Bike *bike, float value);        // 0..pi/4
void bike_set_auto_clutch_rpms(Bike *bike, float value);       // 0..5000
void bike_set_brake_torque(Bike *bike, float value);           // 0..500
void bike_set_rear_brake_torque(Bike *bike, float value);      // 0..500
void bike_set_max_dab_speed(Bike *bike, float value);          // 7..100 ft/s

// Setup.
// Sprocket adjustments -2..2 on the model's teeth (floored, at least 3 teeth); sets final_ratio.
void bike_set_gearing(Bike *bike, float front_adjust, float rear_adjust);
// Damping factors 0.5..2 times the model's bases; spring, preload and oil are settings 0..1 across the
// model's ranges.
void bike_set_fork_setup(Bike *bike, float compression, float rebound, float spring, float preload,
                         float oil);
void bike_set_shock_setup(Bike *bike, float compression, float rebound, float spring, float preload);
void bike_set_rider_springs(Bike *bike, float vertical, float forward);  // 0..1 each
void bike_set_rider_damping(Bike *bike, float vertical, float forward);  // 0..1 each
// Share 0.33..0.5 of the rider's mass carried by the rider body, the rest by the frame; sets the two
// bodies' masses (when the bodies exist). total_mass is left as it is.
void bike_set_rider_mass_distribution(Bike *bike, float share);

// The defaults of a new bike (what computer riders ride with); bike_create runs it once.
void set_bike_defaults(Bike *bike);
