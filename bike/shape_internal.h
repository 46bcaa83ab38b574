// The contacts of collision shapes (track/shape_file.h: the ".shp" files, the cache and the private
// copies) with other shapes, a wheel and the ground.
//
// Body pose: a position (3 floats) and a rotation of 9 floats stored row by row, so a point's world
// position is rotation . (x, y, z) + position. A null body is a static object: it gets no joint
// attachment, no velocity and no force.
//
// Modes of the contact operations: SHAPE_MODE_TEST fills only the contact state, SHAPE_MODE_JOINT
// makes a contact joint in the contact group of g_physics, any other value (SHAPE_MODE_SPRING) applies
// spring-damper forces to the bodies.
//
// Main thread only; no locks.
//
// Only the bike folder (the assembly, the ground pass and the bike collisions), its tests, benchmarks and fuzz target call these.
#pragma once
#include <ode/ode.h>

#include "bike/wheel_contact.h"
#include "track/shape_file.h"

struct Terrain;

enum {
    SHAPE_MODE_TEST = -1,
    SHAPE_MODE_JOINT = 0,
    SHAPE_MODE_SPRING = 1,
};

// Two spheres a and b (world positions) on bodies body_a and body_b: 1 when they overlap (the sum of
// the radii squared strictly above the squared distance of the centres), else 0. With at least one
// body, the contact of the overlap is the middle of the overlap on the line of centres with the normal
// from a towards b; it goes into state when given (velocity of body_a at the point, feedback
// cleared), and then, by mode, into a contact joint (body_b first, so the normal pushes b away from
// a) or a spring-damper force, with the smaller friction, spring and damping of the two points.
// Coincident centres take the normal (0, 1, 0).
int shape_point_contacts(const ShapePoint *a, dBodyID body_a, const ShapePoint *b, dBodyID body_b, int mode,
                         ContactState *state);

// Every point of a against every point of b, after the bounding test on the body positions; 1 when
// any pair touched. a and b are private copies.
int collide_shapes(CollisionShape *a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                   CollisionShape *b, dBodyID body_b, const float position_b[3], const float rotation_b[9],
                   int mode);

// Every point of the shape against the tyre of a wheel (friction 1, spring 25000, damping 2500 on the
// wheel's side); 1 when any touched. When the wheel has no ground contact recorded (depth exactly 0),
// the deepest of these contacts becomes its contact state, its normal from the wheel towards the shape.
int collide_shape_wheel(CollisionShape *shape, dBodyID body, const float position[3], const float rotation[9],
                        WheelContact *wheel, int mode);

// Every point of the shape against the ground; with a body, a contact joint per touching point (the
// point's friction, spring 2500 and damping 250). 1 when any point touched.
int collide_shape_terrain(CollisionShape *shape, dBodyID body, const float position[3], const float rotation[9],
                          const Terrain *terrain);

// --- The pieces of the shape contacts shared by their files ---

// Writes the world positions of the source's body-frame points into the copy's points: rotation (row
// by row) times the point plus position; radius and surface values stay as they are.
void shape_transform(CollisionShape *shape, const float position[3], const float rotation[9]);

// The contact of two overlapping points: mode 0x3018, the smaller friction, and the soft parameters
// of the smaller spring and damping; 0 (and no contact) when those are both 0, a constraint without
// any stiffness.
int shape_contact_setup(const ShapePoint *a, const ShapePoint *b, const float point[3], const float normal[3],
                        float depth, dContact *c);
