// The roll angle of a bike body, read by the assists, the rider's feet and the computer riders. Main
// thread only (it reads the body through ODE).
#pragma once
#include <ode/ode.h>

// The body's roll in radians: -asin(u . r), u the body's up axis and r the horizontal right direction
// (the body's forward axis, its -z axis, made horizontal and normalised, crossed with world up); 0
// upright, positive leaning left, +-pi/2 at the limits. With the forward axis vertical (a bike
// standing on a wheel) r is taken from the body's own x axis made horizontal, so the result is always
// a number.
float bike_lean_angle(dBodyID body);
// The same from a row-major rotation matrix (9 floats).
float bike_lean_angle_of(const float rotation[9]);
