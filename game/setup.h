// The bike setup: the setting records of the player's bike and rider (model, name, number, the four
// appearance choices, Stability with the fifteen handling sliders it presets, the assists, brakes,
// gearing, suspension clicks and rider springs), their text form as 53 key lines, and the Stability
// preset. The same lines are the setup block of "@config" and the setup files of the console's
// "readsetup" and "writesetup". The bike code reads the values through g_bike_setup
// (bike/bike_setup.h), which setup_sync fills from these records. Main thread only.
#pragma once
#include "game/widget_values.h"

struct Stream;

enum {
    SETUP_KEY_COUNT = 53,
    SETUP_NAME_CAPACITY = 63,
    SETUP_NUMBER_CAPACITY = 3,
    STABILITY_PRESET_SLIDERS = 15,
    STABILITY_PRESET_ROWS = 6, // Stability 0, 20, 40, 60, 80, 100
};

// The records, in key order ("bike" ... "rider_mass_distribution").
struct SetupRecords {
    CyclerWidget bike;                      // the 45 models of the built-in table
    TextFieldWidget name, number;           // "Joe Motocross", "999"
    CyclerWidget rider_texture, head_texture, bike_texture, wheel_texture; // skin variants, "default" first
    SliderWidget stability;
    SliderWidget leveling, roll_damping, roll_limit_angle, roll_limit_factor, steering_damping,
        steering_strength, max_steering_force, direct_steering, slow_damping_speed, slow_damping_factor,
        land_damping_falloff, land_damping_factor, full_lock_speed, restricted_lock_speed, restricted_lock;
    CyclerWidget arcade, front_brake, rear_brake, stop_wheelies, auto_shift, auto_dab, auto_align, sticky_dab,
        reverse_steering, lean_indicator;
    SliderWidget auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed, front_sprocket_adjustment,
        rear_sprocket_adjustment, fork_compression_adjustment, fork_rebound_adjustment,
        fork_spring_rate_adjustment, fork_preload_adjustment, fork_oil_level_adjustment,
        shock_compression_adjustment, shock_rebound_adjustment, shock_spring_rate_adjustment,
        shock_preload_adjustment, rider_yspring, rider_ydamping, rider_zspring, rider_zdamping,
        rider_mass_distribution;
    char name_text[SETUP_NAME_CAPACITY + 1];
    char number_text[SETUP_NUMBER_CAPACITY + 1];
};

// Puts the records at their built-in defaults (the skin choices back to the one "default" option).
// The records are never copied: the text fields point into them.
void setup_reset(SetupRecords *setup);

// Sets one setup key from its value: 1 when key is a setup key (whether or not the value was usable),
// 0 otherwise. Keys are compared exactly. "bike" takes the four short model names "crf250", "kx250f",
// "rmz250" and "yz250f" for their 2008 models, then lists the chosen model's skins into "Bike Graphics"
// and selects its first option. "stability" that reads as a number also applies the preset of its
// value; one that does not changes nothing. Ends with setup_sync.
int parse_setup_key(const char *key, const char *value);
// Writes the 53 key lines: texts and option texts through key_line_write, slider values with "%f".
void write_setup(Stream *stream);
// Sets the fifteen handling sliders from the preset table, between the rows of stability / 20 (single
// precision, clamped to 0 .. 100 first); the values are stored as they come, off the step grid.
// Ends with setup_sync.
void apply_stability_preset(int stability);

// The setup files: every key line of the file goes to parse_setup_key. 0 when it does not open.
int setup_read_file(const char *name);
// Writes the setup lines through a temporary file renamed over name; 0 with a message when the file
// could not be written (the old one is kept).
int setup_write_file(const char *name);

// Fills the option lists of "Riding Gear", "Helmet" and "Wheel Graphics" ("rider_body-", "rider_head-",
// "wheels-") and of "Bike Graphics" from the skin files the file index holds; each choice keeps its
// index when it is still an option.
void setup_list_skins();
// Lists the skins of the chosen model into "Bike Graphics" and selects its first option.
void setup_list_bike_skins();
// The file name of the chosen skin of one of the four appearance cyclers, null for "default".
const char *setup_skin_path(const CyclerWidget *cycler);
// The skin prefix of a model: its skin picture's name without "@" and ".png", followed by "-"
// ("@kx450f.png" gives "kx450f-"). "" for an unknown model.
void setup_model_skin_prefix(const char *model, char *out, int size);

// Copies the records into g_bike_setup, which bike_apply_setup reads. The parsers above call it; a
// caller that changes the records itself (the setup menus) calls it before bike_apply_setup.
void setup_sync();
