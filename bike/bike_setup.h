// The rider's bike setup as the bike code reads it, and bike_apply_setup, which turns it into Bike
// fields through the setters. Main thread only.
//
// The setup belongs to the game shell's settings: the shell owns the values of g_bike_setup and sets
// them from its setting records (sliders as doubles, cyclers as option indices) before it applies the
// setup; the bike code only reads them. The record lives here because this is the lowest code that
// reads it.
#pragma once
#include "bike/bike.h"

struct BikeSetup {
    double leveling;           // 20
    double roll_damping;       // 60
    double roll_limit_angle;   // 45, degrees
    double roll_limit_factor;  // 10
    double steering_damping;   // 45
    double steering_strength;  // 75
    double max_steering_force; // 400
    int arcade;                // "No", "Yes": 1
    int front_brake;           // "Normal", "Antilock": 1
    int rear_brake;            // "Normal", "Antilock": 0
    int stop_wheelies;         // "No", "Yes", "Front Only": 0
    int auto_shift;            // "No", "Yes": 1
    int auto_dab;              // "No", "Yes": 1
    int auto_align;            // "No", "Yes": 1
    double direct_steering;    // 1
    double slow_damping_speed; // 40
    double slow_damping_factor;   // 2
    double land_damping_falloff;  // 0.25
    double land_damping_factor;   // 2
    double full_lock_speed;       // 10
    double restricted_lock_speed; // 50
    double restricted_lock;       // 7.5, degrees
    double auto_clutch_rpms;      // 5000
    double brake_torque;          // 250
    double rear_brake_torque;     // 250
    double max_dab_speed;         // 20, mph
    double front_sprocket_adjustment, rear_sprocket_adjustment; // 0, 0
    double fork_compression_adjustment, fork_rebound_adjustment; // 50 each
    double fork_spring_rate_adjustment, fork_preload_adjustment, fork_oil_level_adjustment;
    double shock_compression_adjustment, shock_rebound_adjustment;
    double shock_spring_rate_adjustment, shock_preload_adjustment;
    double rider_yspring, rider_ydamping, rider_zspring, rider_zdamping; // 50 each
    double rider_mass_distribution; // 0.33
};

// The setup that bike_apply_setup reads; starts at bike_setup_defaults().
extern BikeSetup g_bike_setup;
BikeSetup bike_setup_defaults();

// Set by the network client: non-zero while the race server has disabled arcade physics. Null means
// never disabled.
extern int (*g_bike_arcade_disabled)();

// Applies g_bike_setup to the bike through the handling, option and setup setters, in the settings'
// order. Arcade physics stays off while the server has disabled it.
void bike_apply_setup(Bike *bike);
