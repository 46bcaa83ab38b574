// The rider-statue pass of the race tick. It lives with the bike code because it drives the bike's own
// collision operations; the track side gives it the statue grid (track/statue_grid.h) and the statues.
// Main thread only, inside the race tick before the world step.
#pragma once

struct Bike;

// One rider's ground and statue collisions for the current tick: bike_collide_ground first, then every
// statue with a shape in the grid cells within 6 ft of the frame body, once each in ascending index
// order, through bike_collide_object (a camera-facing statue unrotated). A statue that touches the
// bike takes g_tick as its last-hit tick. Nothing for a null bike.
void track_collide_rider(Bike *bike);
