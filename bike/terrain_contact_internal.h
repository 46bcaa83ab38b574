// Contacts with the ground: the height-field cells under a wheel or a sphere are searched, the kernels
// of contact_geometry.h run on the two triangles of each cell, and contact joints go into the contact
// group of g_physics: the tyre contact with the tile's friction and a stiffness that grows with the
// cube of the tyre's compression, plus its rolling resistance; plain sphere contacts with a fixed
// stiffness. Main thread only, inside the race tick, before the world step.
//
// A search whose centre is not finite, or whose cells lie more than a grid's width outside the height
// field (or span more than BIKE_MAX_SEARCH_CELLS a side), finds nothing. Outside the grid the edge
// samples continue, so a wheel partly off the field still finds the ground.
//
// Only the bike folder (the ground pass, the shape contacts, the earth-moving vehicle), its tests and benchmarks call these.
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

// --- The pieces of the ground contacts that the tests look into ---

// A search result's normal made usable: one facing down keeps only its horizontal part when that is
// at least 1/32 long, else it becomes straight up; then unit length (straight up when it has none).
void terrain_contact_repair_normal(float n[3]);

// The tyre contact for the wheel's current contact state (point, point velocity, normal, depth): mode,
// friction from the tile under the point, soft parameters and the first friction direction. Gives the
// tile and the tube's compression (0..1) for the rolling resistance.
void tyre_contact_setup(const Terrain *terrain, const WheelContact *wheel, float friction_scale, dContact *c,
                        int *tile, float *compression);

// A sphere contact at a search result; with a direction, its friction direction and mu2 when normal x
// direction is not zero.
void sphere_contact_setup(const float point[3], const float normal[3], float depth, float mu, const float *mu2,
                          const float *direction, dContact *c);

// The clearance tests of terrain_clearance.cpp, which let the searches pass over cells and triangles
// that cannot touch; the searches find the same contacts with and without them.

// 1: every cell and triangle goes through the kernels (the tests compare both ways). Main thread only.
extern int g_ground_search_plain;

// A cell's box: its sides in x and z and the lowest and highest of its samples.
struct GroundBox {
    float x0, x1, z0, z1, lo, hi;
};
// The gap a clearance test asks for beyond the radius, for a solid of centre O reaching reach from it
// over a box of the given grid spacing; -1 when the box is not to be passed over at all (too steep,
// or not a number).
float ground_box_margin(const GroundBox &b, const float O[3], float reach, float spacing);
// A lower bound of the distance from O to the box, or -1 when O may stand under the ground of the box
// (neither clearly above its highest sample nor clearly beside it as seen from above).
float ground_box_distance(const GroundBox &b, const float O[3], float margin);
// A bound below the distance from O to the triangle: to the upright prism over its outline seen from
// above, between its lowest and highest corner.
float ground_triangle_gap(const float *tri, const float O[3]);
// A bound above the depth that the wheel kernel (centre O, axle A, ring R, tube r) can give for the
// triangle, U being A scaled to unit length: -infinity when it cannot touch, +infinity when there is
// no bound (the wheel may be sunk under the face, or the kernel's decisions are not sharp enough to be
// foreseen). margin from ground_box_margin for the triangle's cell.
float ground_wheel_depth_bound(const float *tri, const float O[3], const float A[3], const float U[3], float R,
                               float r, float margin);
// 1 when no sphere wholly within the rectangle [x0, x1] x [z0, z1] seen from above and wholly above
// height bottom can touch the ground under it: every cell its search could visit is clearly lower.
int terrain_clear_below(const Terrain *t, float x0, float x1, float z0, float z1, float bottom);
