// The built-in motorcycle models: the model record (BikeInfo) with its two wheel records, the list of
// the 45 models (newest first, null-terminated), the lookup by name and the values the setup menus show
// in display units. The table is constant data; every function here may be called from any thread.
//
// Units: feet, slugs, seconds, radians, pounds-force (torques in lbf ft); rpm only where said. In a
// model's own frame the bike points along -z (the front wheel has the smaller z), y is up and x is to
// the rider's right.
#pragma once

enum {
    BIKE_MODEL_COUNT = 45,
    BIKE_GEARS = 6,           // gear 0 is first gear; a ratio not above 0 marks a gear the model lacks
    BIKE_TORQUE_POINTS = 50,  // torque at 0, 500, 1000, ... 24500 rpm
    RIDER_FIGURE_POINTS = 9,
};

// One wheel of a model.
struct WheelInfo {
    float pos[3];      // wheel body position, also the axle hinge anchor
    float ring_radius; // axle to the centre of the tyre tube
    float tube_radius;
    float tyre_mass;   // tyre and rim
    float hub_radius;
    float hub_mass;
};

// One motorcycle model. Fields in the record's own order.
struct BikeInfo {
    const char *name;       // e.g. "crf450(2013)"
    const char *class_name; // "450f", "250f", "250", "125" or "50": chooses the engine sound
    WheelInfo front_wheel;
    WheelInfo rear_wheel;
    float frame_pos[3];
    float frame_mass;       // without the rider's share
    float frame_size[3];    // sides of the frame's mass box; x is also the frame width for the swingarm
    float fork_upper_pos[3]; // also the steering hinge anchor
    float swingarm_pos[3];
    float swingarm_pivot[3];
    float fork_lower_pos[3];
    float fork_leg_spacing;
    float fork_length;
    float fork_mass;        // given to each of the two fork bodies
    float fork_spring_min, fork_spring_max;       // lbf/ft, both legs, at setting 0 and 1
    float fork_preload_min, fork_preload_max;
    float fork_oil_level_min, fork_oil_level_max; // air gap above the oil at setting 0 and 1
    float fork_compression_base, fork_rebound_base;
    float fork_travel;      // the slider moves from -fork_travel (fully compressed) to 0
    float swingarm_mass;    // each of the two side boxes
    float shock_spring_min, shock_spring_max;     // lbf/ft
    float shock_preload_min, shock_preload_max;
    float shock_compression_base, shock_rebound_base;
    float swingarm_travel;  // radians; the hinge moves from -swingarm_travel to 0
    float shock_ratio, shock_ratio_end;
    float primary_ratio;    // crankshaft to gearbox
    float front_sprocket, rear_sprocket;          // teeth
    float gear_ratios[BIKE_GEARS];
    float engine_inertia;   // slug ft^2
    float clutch_stiffness; // torque per radian of wind-up
    float clutch_damping;   // torque per rad/s of slip
    float closed_torque[BIKE_TORQUE_POINTS];
    float full_torque[BIKE_TORQUE_POINTS];
    float shift_down_rpm, shift_up_rpm; // automatic shifting, rpm from the rear wheel's speed
    float top_rpm;
    float rider_slide_dir[3]; // slide direction of the older packed state
    float rider_pos[3];
    float rider_slide_min, rider_slide_max;
    float rider_mass;
    // File names.
    const char *frame_model, *frame_shape, *bike_skin;
    const char *fork_upper_model, *fork_upper_shape;
    const char *fork_lower_model, *fork_lower_shape;
    const char *swingarm_model, *swingarm_shape;
    const char *front_wheel_model, *front_wheel_shape;
    const char *rear_wheel_model, *rear_wheel_shape;
    const char *wheels_texture;
    const char *rider_head_model, *rider_head_texture;
    const char *rider_body_model, *rider_body_fp_model; // the second for the first-person view
    const char *rider_shape, *rider_body_texture;
    const char *side_plates_model, *front_plate_model, *rider_plate_model;
    float head_point[3];         // on the rider body
    float shoulder_points[2][3]; // rider body, left then right
    float hip_points[2][3];      // rider body
    float grip_points[2][3];     // fork upper body
    float peg_points[2][3];      // frame body
    float limb_lengths[4];       // upper arm, forearm, thigh, shin
    const float (*rider_figure)[3]; // the shared nine-point rider figure
};

// The models, newest first, followed by a null pointer.
extern const BikeInfo *const g_bike_infos[BIKE_MODEL_COUNT + 1];
// The nine points of the rider figure, shared by every model.
extern const float g_rider_figure[RIDER_FIGURE_POINTS][3];

// The first model whose name equals name exactly (byte comparison), or null (also for null).
const BikeInfo *bike_info_find(const char *name);

// Display values of the setup menus; the setting s is clamped to 0..1 first.
float bike_info_fork_spring_display(const BikeInfo *info, float s);     // kg/mm per leg
float bike_info_fork_preload_display(const BikeInfo *info, float s);    // mm
float bike_info_fork_oil_level_display(const BikeInfo *info, float s);  // mm
float bike_info_shock_spring_display(const BikeInfo *info, float s);    // kg/mm
float bike_info_shock_preload_display(const BikeInfo *info, float s);   // mm
float bike_info_front_sprocket(const BikeInfo *info);
float bike_info_rear_sprocket(const BikeInfo *info);
