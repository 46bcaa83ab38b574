// Contacts with the ground: the height-field cells under a wheel or a sphere are searched, the kernels
// of contact_geometry.h run on the two triangles of each cell, and contact joints go into the contact
// group of g_physics: the tyre contact with the tile's friction and a stiffness that grows with the
// cube of the tyre's compression, plus its rolling resistance; plain sphere contacts with a fixed
// stiffness. Main thread only, inside the race tick, before the world step.
//
// A search whose centre is not finite, or whose cells lie more than a grid's width outside the height
// field (or span more than BIKE_MAX_SEARCH_CELLS a side), finds nothing. Outside the grid the edge
// samples continue, so a wheel partly off the field still finds the ground.
#pragma once
#include "bike/wheel_contact.h"

struct Terrain;

enum { BIKE_MAX_SEARCH_CELLS = 256 };

// The surface mode of every contact the bike code makes: first-order friction in both directions with
// soft ERP and CFM (0x3018).
const int BIKE_CONTACT_MODE = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM;

// 1 with the deepest tyre contact (point, unit normal, depth > 0), or 0 with nothing written.
int collide_wheel_terrain_b(const Terrain *terrain, const WheelContact *wheel, float point_out[3],
                            float normal_out[3], float *depth_out);
// 1 with the first tyre contact met from the middle of the searched cells outwards (face cases only),
// or 0 with nothing written.
int collide_wheel_terrain(const Terrain *terrain, const WheelContact *wheel, float point_out[3],
                          float normal_out[3], float *depth_out);
// 1 with the deepest contact of a sphere of centre O and radius r, or 0 with nothing written.
int collide_sphere_terrain(const Terrain *terrain, const float O[3], float r, float point_out[3],
                           float normal_out[3], float *depth_out);

// The tyre contact of the tick: 1 after making the contact joint (its feedback in the wheel's record)
// and adding the rolling resistance; 0 with depth set to 0 when the wheel does not touch.
int wheel_ground_contact(const Terrain *terrain, WheelContact *wheel, float friction_scale);
// A sphere contact with friction mu on body: 0 when it does not touch; 1 when it does, with a joint
// when body is not null.
int sphere_ground_contact(const Terrain *terrain, const float centre[3], float radius, float mu, dBodyID body);
// The same with a first friction direction (normal x direction) and the second friction mu2, both
// used only when that cross product is not zero.
int sphere_ground_contact_dir(const Terrain *terrain, const float centre[3], float radius, float mu, float mu2,
                              const float direction[3], dBodyID body);

// soft_erp and soft_cfm of stiffness kp and damping kd over one simulation step.
void contact_soft_parameters(float kp, float kd, dReal *soft_erp, dReal *soft_cfm);
