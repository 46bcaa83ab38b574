// The earth-moving vehicle: a box chassis on eight wheels driven by hinge motors with differential
// steering, and a blade in front that cuts, pushes, fills or smooths the ground of g_terrain, paints it
// with tile 0 and relights what it changed. Its bodies live in the physics world of g_physics; the
// wheels' ground contacts go into its contact group for one world step.
//
// Layout: wheel 2k on the left (x = -5), wheel 2k + 1 on the right (x = +5), k = 0..3 from the front
// (z = -5, the blade's side) to the back (z = +5); joint n holds wheel n to the chassis. The vehicle
// heads along its chassis's -z axis.
//
// Nothing in the game makes one: this is the vehicle's whole interface. Main thread only, within the
// physics tick.
#pragma once
#include <ode/ode.h>

enum {
    DOZER_WHEELS = 8,
    DOZER_MODE_PUSH = 0,
    DOZER_MODE_CUT = 1, // also any mode value not listed here
    DOZER_MODE_FILL = 2,
    DOZER_MODE_SMOOTH = 3,
};
#define DOZER_MOTOR_FORCE 10000.0f

struct Dozer {
    dBodyID wheels[DOZER_WHEELS];
    dBodyID chassis;
    dJointID wheel_joints[DOZER_WHEELS];
    float turn_speed;   // added to the right wheels' motor speed, taken from the left ones'
    float blade_level;  // -1..1, tilts the blade's reach up (positive) or down
    float blade_target; // the level that travel moves the blade towards
    float blade_rate;   // change of the level per second when not 0
    int blade_mode;     // DOZER_MODE_*
};

// A new vehicle at its starting pose, or null when memory runs out or the physics world does not
// exist. The record starts zeroed: turn speed, blade fields and mode 0 until dozer_reset or a setter.
Dozer *dozer_create();
// Destroys the nine bodies, then the eight joints, then frees the record. Nothing for null.
void dozer_destroy(Dozer *dozer);
// Back to the starting pose at rest: blade level and target 0.5, turn speed, rate and mode 0.
void dozer_reset(Dozer *dozer);
// Adds (dx, dy, dz) to the position of all nine bodies.
void dozer_move(Dozer *dozer, float dx, float dy, float dz);
// Motor speeds: speed + turn speed on the right wheels, speed - turn speed on the left, force 10000.
void dozer_steer(Dozer *dozer, float speed);
// Advances the blade level by one tick: travel moves it towards the target, the rate then moves it on
// within -1..1.
void dozer_update_blade(Dozer *dozer);
// One tick's wheel contacts with the ground and the blade's work on it.
void dozer_step(Dozer *dozer);
dBodyID dozer_chassis_body(const Dozer *dozer);

void dozer_set_turn_speed(Dozer *dozer, float value);
void dozer_set_blade_target(Dozer *dozer, float value);
void dozer_set_blade_rate(Dozer *dozer, float value);
void dozer_set_blade_mode(Dozer *dozer, int value);
