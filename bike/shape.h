// Collision shapes: clouds of spheres ("points") fixed in a body's frame, each with its own friction,
// spring and damping. They are the solid parts of a bike and its rider, the starting gates and the
// statues. A shape is read once from its ".shp" file into the shape cache and lives for the run; each
// user works on a private copy, whose points the collision operations overwrite with world positions
// (the cached shape, its source, keeps the body-frame points).
//
// ".shp" file, text, any white space between numbers: the point count N (0..SHAPE_MAX_POINTS), then
// per point x y z (its centre in the body frame, feet), radius, friction, spring stiffness, damping.
// Nothing after the last point is read. Every number must be finite; coordinates lie within
// +-SHAPE_COORD_LIMIT, the radius within 0..SHAPE_COORD_LIMIT and friction, spring and damping within
// 0..SHAPE_SURFACE_LIMIT. A file that breaks any of this is refused with a message.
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
#pragma once
#include <ode/ode.h>

#include "bike/wheel_contact.h"

struct Terrain;

enum {
    SHAPE_MAX_POINTS = 4096,
    SHAPE_MODE_TEST = -1,
    SHAPE_MODE_JOINT = 0,
    SHAPE_MODE_SPRING = 1,
    BIKE_FIXED_SHAPE_COUNT = 7,
};
#define SHAPE_COORD_LIMIT 1.0e6f
#define SHAPE_SURFACE_LIMIT 1.0e9f

struct ShapePoint {
    float x, y, z;
    float radius;
    float friction;
    float spring;
    float damping;
};

// One block holds the record, its points and its name.
struct CollisionShape {
    const char *name;      // the file name it was loaded by
    int count;
    ShapePoint *points;    // cached: body frame as read; copy: world positions of the last call
    CollisionShape *source; // null in a cached shape; in a copy, the cached shape it came from
    float radius;          // largest |centre| + point radius, 0 without points
};

// The cached shape of that name (exact, case-sensitive), read on first use; null when the file is
// missing or refused (nothing is cached then, so a later call reads the file again).
CollisionShape *shape_load(const char *name);
// A new private copy of the cached shape, owned by the caller; null when shape_load gives null.
CollisionShape *shape_load_copy(const char *name);
// Frees a private copy (or a shape from shape_read); nothing for null.
void shape_free_copy(CollisionShape *shape);
// Reads a ".shp" file into a new shape outside the cache (source null), freed with shape_free_copy;
// null when the file is missing or refused. What shape_load does on a cache miss.
CollisionShape *shape_read(const char *name);

const char *shape_name(const CollisionShape *shape);
float shape_radius(const CollisionShape *shape);

// Points the statue loader at the private copies and radii of this module.
void shape_install_statue_hooks();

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

// The seven shape files every bike model uses, in the order of the fixed-file digest, and the digest
// of the files that ship with the program (40 lower-case hexadecimal digits).
extern const char *const g_fixed_shape_names[BIKE_FIXED_SHAPE_COUNT];
extern const char k_fixed_shapes_digest_hex[];
// One RIPEMD-160 digest over the contents of the seven files, each opened "rb" and read in pieces of
// 1024 bytes; a file that does not open adds nothing. Writes 40 lower-case digits and a zero.
void shape_fixed_files_digest(char hex_out[41]);
