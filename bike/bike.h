// The Bike: one rider's motorcycle and rider. It holds the rider's own copy of the model record, the
// seven ODE bodies and six joints, the two wheel contacts, the control inputs, the engine and
// suspension state, the setup results, the race bookkeeping that race management and the computer
// riders own, crash state and a ring of wheel-slip marks. Every operation on it runs on the main thread.
#pragma once
#include <cstdint>
#include <ode/ode.h>

#include "bike/bike_info.h"
#include "bike/wheel_contact.h"
#include "core/core.h"

struct Mesh;
struct CollisionShape;

// Bodies, in body order.
enum BikeBody {
    BIKE_FRAME,
    BIKE_FRONT_WHEEL,
    BIKE_REAR_WHEEL,
    BIKE_FORK_UPPER,
    BIKE_FORK_LOWER,
    BIKE_SWINGARM,
    BIKE_RIDER,
    BIKE_BODY_COUNT
};

// Joints, in joint order.
enum BikeJoint {
    BIKE_FRONT_AXLE,   // hinge, fork lower to front wheel
    BIKE_REAR_AXLE,    // hinge, swingarm to rear wheel
    BIKE_STEERING,     // hinge, fork upper to frame
    BIKE_FORK_SLIDER,  // slider, fork upper to fork lower
    BIKE_SWINGARM_HINGE,
    BIKE_RIDER_JOINT,  // hinge-2, rider to frame
    BIKE_JOINT_COUNT
};

// Option bits.
enum {
    BIKE_OPTION_ASSIST_MODE = 1 << 0,    // keep the direct steering torque with the front wheel airborne
    BIKE_OPTION_STOP_WHEELIES = 3 << 1,  // 2-bit stop-wheelies mode: 0 off, 3 on, 2 front only
    BIKE_OPTION_WHEELIE_TORQUE_CUT = 1 << 1,
    BIKE_OPTION_WHEELIE_BRAKE_RELEASE = 1 << 2,
    BIKE_OPTION_FRONT_ANTILOCK = 1 << 3,
    BIKE_OPTION_REAR_ANTILOCK = 1 << 4,
    BIKE_OPTION_AUTO_SHIFT = 1 << 5,
    BIKE_OPTION_AUTO_DAB = 1 << 6,
    BIKE_OPTION_AUTO_ALIGN = 1 << 7,     // realign after a fall
};

enum {
    BIKE_SLIP_MARKS = 1024,
    BIKE_NUMBER_CHARS = 7,
    BIKE_RESERVED_BYTES = 64,
};

// One wheel-slip mark: the world contact point and the horizontal ground force, scaled.
struct SlipMark {
    float x, z;
    float slip_x, slip_z;
};

// The bike's models, shapes and textures, in this order. Models and textures belong to their
// registries; the shapes are the bike's own copies; the number plate is the bike's own texture.
struct BikeParts {
    Mesh *frame_model;
    CollisionShape *frame_shape;
    unsigned bike_skin, bike_skin_normal, bike_skin_specular;
    Mesh *fork_upper_model;
    CollisionShape *fork_upper_shape;
    Mesh *fork_lower_model;
    CollisionShape *fork_lower_shape;
    Mesh *swingarm_model;
    CollisionShape *swingarm_shape;
    Mesh *front_wheel_model;
    CollisionShape *front_wheel_shape;
    Mesh *rear_wheel_model;
    CollisionShape *rear_wheel_shape;
    unsigned wheels_skin, wheels_normal, wheels_specular;
    Mesh *head_model;
    Mesh *rider_body_model;
    Mesh *rider_body_fp_model; // first-person view
    CollisionShape *rider_shape;
    unsigned head_skin, head_normal, head_specular;
    unsigned rider_body_skin, rider_body_normal, rider_body_specular;
    Mesh *side_plates_model;
    Mesh *front_plate_model;
    Mesh *rider_plate_model;
    unsigned number_plate;
};

struct Bike {
    BikeInfo info; // the rider's own copy; its texts and the rider figure stay the static ones
    dBodyID bodies[BIKE_BODY_COUNT];
    dJointID joints[BIKE_JOINT_COUNT];
    dJointFeedback joint_feedback[BIKE_JOINT_COUNT];
    WheelContact front_contact, rear_contact;

    // Inputs.
    float throttle;    // 0..1
    float clutch;      // 0..1, 1 = engaged (lever out)
    float front_brake; // 0..1
    float rear_brake;  // 0..1
    float steering;    // -1..1
    float dab;         // 0..1, foot down
    float dab_blend;   // 0..1, how far the feet have moved to the dab position
    float back_up;     // 0..1
    float lean;        // -1..1, fore-aft body lean
    int gear;          // 0..5, 0 = first gear
    int last_shift;    // the last shift input seen: -1, 0 or +1

    // Engine and setup results.
    float clutch_windup; // radians, within +-pi
    float engine_speed;  // crankshaft, rad/s
    float engine_inertia;
    float final_ratio;   // rear over front sprocket teeth
    float fork_compression, fork_rebound, fork_spring_rate, fork_preload, fork_oil_level;
    float shock_compression, shock_rebound, shock_spring_rate, shock_preload;
    float rider_yspring, rider_ydamping, rider_zspring, rider_zdamping; // 0..1

    // Race management and the computer riders.
    int gates_passed;
    GrowArray gate_ticks;         // int ticks, -1 = not passed
    GrowArray line_recordings[2]; // LinePoint, the buffer of segment s is s mod 2
    int line_cancel_mask;         // bit b: recording buffer b is spoiled
    GrowArray followed_line;      // LinePoint
    int follow_index;             // the followed point
    int follow_tick;
    int recovery_count;
    int next_pick_segment;
    int personality;              // 0 = not a computer rider
    float launch_time;
    float last_throttle;
    int grip_limit_tick;          // -1000000 after reset
    int recent_line_ids[4];

    float total_mass; // sum of the seven bodies' masses

    // Handling settings.
    float roll_damping, leveling, roll_limit_factor, roll_limit_angle;
    float steering_damping, steering_strength, max_steering_force, direct_steering;
    float slow_damping_speed, slow_damping_factor;
    float land_damping_falloff, land_damping_factor;
    float auto_clutch_rpms, brake_torque, rear_brake_torque, max_dab_speed;
    float full_lock_speed, restricted_lock_speed, restricted_lock;

    BikeParts parts;
    char number[BIKE_NUMBER_CHARS + 1];
    int slot;              // rider slot 0..159
    int last_contact_tick; // last bike-to-bike contact, -1 = none
    int stop_marker;       // 0, 1 or 2
    float landing_damping; // 1 after reset
    int crash_timer;       // > 0 while crashed
    int crash_count;
    float crash_feet[4][3];             // left position, left velocity, right position, right velocity
    float rider_velocity_samples[4][3]; // slot = tick mod 4
    int finished;
    float collision_timer;
    float dab_force_scale;
    float prev_positions[BIKE_BODY_COUNT][3];
    float saved_velocities[2 * BIKE_BODY_COUNT][3]; // linear, then angular
    SlipMark slip_marks[BIKE_SLIP_MARKS];
    int slip_head; // next mark to be consumed
    int slip_tail; // next mark to be written
    uint8_t reserved[BIKE_RESERVED_BYTES];
    uint8_t options; // BIKE_OPTION_ bits
    uint8_t arcade;  // bit 0: arcade physics
};
