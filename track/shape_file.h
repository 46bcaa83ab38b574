// Collision shape files: clouds of spheres ("points") fixed in a body's frame, each with its own
// friction, spring and damping. They are the solid parts of a bike and its rider, the starting gates
// and the statues. A shape is read once from its ".shp" file into the shape cache and lives until
// track_shutdown; the cache finds a shape by its name or, for another spelling of the name, by the file
// the name leads to. A user works on a copy, whose points the collision operations of the bike folder
// (bike/shape.h) overwrite with world positions (the cached shape, its source, keeps the body-frame
// points): a bike, whose parts meet each other and other bikes, takes private copies; statues and
// start gates, which never meet each other, share one copy of each shape. A file is read no further
// than a shape can use (TRACK_SHAPE_BYTES). Also the digest of the seven shape files every bike uses.
//
// ".shp" file, text, any white space between numbers: the point count N (0..SHAPE_MAX_POINTS), then
// per point x y z (its centre in the body frame, feet), radius, friction, spring stiffness, damping.
// Nothing after the last point is read. Every number must be finite; coordinates lie within
// +-SHAPE_COORD_LIMIT, the radius within 0..SHAPE_COORD_LIMIT and friction, spring and damping within
// 0..SHAPE_SURFACE_LIMIT. A file that breaks any of this is refused with a message.
//
// Main thread only; no locks.
#pragma once

enum {
    SHAPE_MAX_POINTS = 4096,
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

// The cached shape of that name (exact, case-sensitive) or of the file the name leads to, read on
// first use; null when the file is missing or refused (nothing is cached then, so a later call reads
// the file again).
CollisionShape *shape_load(const char *name);
// A new private copy of the cached shape, owned by the caller; null when shape_load gives null.
CollisionShape *shape_load_copy(const char *name);
// The copy of the cached shape that every static user shares (statues, start gates), owned by the
// cache and freed with it; null when shape_load gives null.
CollisionShape *shape_load_shared(const char *name);
// Frees a private copy (or a shape from shape_read); nothing for null.
void shape_free_copy(CollisionShape *shape);
// Reads a ".shp" file into a new shape outside the cache (source null), freed with shape_free_copy;
// null when the file is missing or refused. What shape_load does on a cache miss.
CollisionShape *shape_read(const char *name);

const char *shape_name(const CollisionShape *shape);
float shape_radius(const CollisionShape *shape);

// The seven shape files every bike model uses, in the order of the fixed-file digest, and the digest
// of the files that ship with the program (40 lower-case hexadecimal digits).
extern const char *const g_fixed_shape_names[BIKE_FIXED_SHAPE_COUNT];
extern const char k_fixed_shapes_digest_hex[];
// One RIPEMD-160 digest over the contents of the seven files, each opened "rb" and read in pieces of
// 1024 bytes; a file that does not open adds nothing. Writes 40 lower-case digits and a zero.
void shape_fixed_files_digest(char hex_out[41]);
