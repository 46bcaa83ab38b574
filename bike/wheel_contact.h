// A contact sample and a wheel's ground contact record. The ground pass rewrites each wheel's record
// every tick; the physics step, the assists, the wheel effects and the computer riders read it. Main
// thread only.
#pragma once
#include <ode/ode.h>

// One contact sample: the tail of every WheelContact, and what the shape-point contacts produce.
struct ContactState {
    float point[3];          // world contact point of the last contact
    float point_velocity[3]; // velocity of the body at point
    float normal[3];         // unit normal, from the ground (or other solid) towards the body
    float depth;             // above 0 while touching; 0 when a search found nothing
    dJointFeedback feedback; // attached to this tick's contact joint; filled by the world step
};

// One wheel's ground contact.
struct WheelContact {
    dBodyID body;      // the wheel's body
    float axle[3];     // axle direction in the wheel body's frame, (1, 0, 0) as assembled
    float ring_radius; // axle to the centre of the tyre tube
    float tube_radius;
    ContactState state;
};
