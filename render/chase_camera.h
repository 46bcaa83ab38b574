// The chase camera: the third-person view that looks at a fixed point of the viewed bike's frame from
// behind and above. Following the locally controlled rider it sits behind the bike's heading (rigid)
// or, from 10 ft/s on more and more, behind its direction of travel; for any other rider the player
// turns it about the bike, nearer or farther, higher or lower (orbit). It never drops below 5 ft above
// the smoothed ground.
//
// Main thread only: the placement each drawn frame, the orbit control each tick.
#pragma once

struct Bike;
struct BodyFrame;

struct ChaseOrbit {
    float angle;    // radians, -pi..pi
    float distance; // feet, at least 0.25
    float height;   // feet
};
// Starts at (0, 10, 5) and keeps its values across views and races.
extern ChaseOrbit g_chase_orbit;
// The target point in the frame body's coordinates, (0, 2.52, 0.52) unless "--chase-center" replaced it.
extern float g_chase_target[3];

// The camera position and orientation for a frame body: follow (orbit 0: distance and height from the
// settings, direction from the heading and velocity) or orbit (orbit 1). A heading with no horizontal
// part (the bike pointing straight up or down, slower than 10 ft/s) keeps the direction of the last
// placement.
void chase_camera_place(const BodyFrame *frame, int orbit, float position[3], float orientation[9]);
// The view for a bike: placed, the listener still while the scene draws and moving with the frame
// body after it, the scene drawn with no rider hidden.
void render_chase_view(const Bike *bike, int orbit);
// One tick of the orbit control from the nine control channels: channel 0 turns it (pi/512 a tick),
// channels 1 and 2 bring it nearer and farther (1/64 ft a tick), channel 4 raises and lowers it.
void chase_orbit_control(const float *channels);
