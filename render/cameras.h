// The geometry the cameras share and the first-person view.
//
// Orientations are 3 x 3, row-major, their columns the camera's right, up and backward axes in world
// coordinates (y up); a camera looks along minus its third column.
//
// Main thread only; the views run between frame begin and frame end.
#pragma once
#include <ode/ode.h>

struct Terrain;

// First-person eye points on the rider body: at "1st Person Height" 0 and 1.
extern const float k_first_person_eye_low[3];
extern const float k_first_person_eye_high[3];

// The camera orientation of a yaw and a pitch (radians): right (-cos yaw, 0, sin yaw), up and the view
// direction (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
void yaw_pitch_basis(float out[9], float pitch, float yaw);
// The rotation matrix of a unit quaternion.
void quaternion_matrix(float out[9], float w, float x, float y, float z);
// A smoothed ground height around (x, z): the mean of the grid heights within radius, those within one
// grid step beyond it weighted down linearly, heights outside the grid read at its nearest edge.
float ground_height_disc(const Terrain *terrain, float x, float z, float radius);

// The first-person eye and orientation of a rider body frame: the eye between the two eye points by
// "1st Person Height", the body's rotation tilted down by "1st Person Angle".
struct BodyFrame;
void first_person_camera(const BodyFrame *body, float eye[3], float orientation[9]);
// The first-person view from a rider body: the listener moving with the body, the scene drawn with the
// viewed slot's rider in a first-person mode. With "--print-orientation" the race time, the eye and the
// first and third columns of the body's rotation go to standard error (standard output carries the
// video).
void render_first_person(dBodyID body, int slot);
