// Reading ".shp" files, the shape cache and the private copies.
#include "track/shape_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/stream.h"
#include "track/track_files_internal.h"

namespace {

GrowArray s_cache; // of CacheEntry, set up on first use

size_t block_size(int count, const char *name)
{
    return sizeof(CollisionShape) + (size_t)count * sizeof(ShapePoint) + strlen(name) + 1;
}

// Points the record at the points and the name that follow it in its block.
void link_block(CollisionShape *shape)
{
    shape->points = (ShapePoint *)(shape + 1);
    shape->name = (const char *)(shape->points + shape->count);
}

bool within(float v, float low, float high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

bool point_allowed(const ShapePoint &p)
{
    const float c = SHAPE_COORD_LIMIT, s = SHAPE_SURFACE_LIMIT;
    return within(p.x, -c, c) && within(p.y, -c, c) && within(p.z, -c, c) && within(p.radius, 0, c) &&
           within(p.friction, 0, s) && within(p.spring, 0, s) && within(p.damping, 0, s);
}

// Reads the points into a buffer that grows with what the file holds, so a short file that declares
// many points costs little. Null (with a message) when a point is missing or refused.
ShapePoint *read_points(Stream *stream, const char *name, int count)
{
    ShapePoint *points = nullptr;
    int room = 0;
    for (int i = 0; i < count; i++) {
        if (i == room) {
            room = room ? room * 2 : 16;
            if (room > count)
                room = count;
            points = (ShapePoint *)realloc_or_exit(points, (size_t)room * sizeof(ShapePoint));
        }
        ShapePoint &p = points[i];
        // A point is seven numbers: blanks before them cannot run on through the file.
        const int32_t limit = stream_bound_next(stream, STREAM_RECORD_BYTES);
        const bool read = stream_scanf(stream, "%f %f %f", &p.x, &p.y, &p.z) == 3 &&
                          stream_scanf(stream, "%f %f %f %f", &p.radius, &p.friction, &p.spring, &p.damping) == 4;
        stream_bound_restore(stream, limit);
        if (!read) {
            print_messagef("Point %d of '%.900s' is cut short: shape not loaded\n", i + 1, name);
            free(points);
            return nullptr;
        }
        if (!point_allowed(p)) {
            print_messagef("Bad number in point %d of '%.900s': shape not loaded\n", i + 1, name);
            free(points);
            return nullptr;
        }
    }
    return points;
}

CollisionShape *read_shape(Stream *stream, const char *name)
{
    int count = 0;
    const int32_t limit = stream_bound_next(stream, STREAM_RECORD_BYTES);
    const int counted = stream_scanf(stream, "%d", &count);
    stream_bound_restore(stream, limit);
    if (counted != 1) {
        print_messagef("No point count in '%.900s': shape not loaded\n", name);
        return nullptr;
    }
    if (count < 0 || count > SHAPE_MAX_POINTS) {
        print_messagef("Point count %d of '%.900s' is outside 0..%d: shape not loaded\n", count, name,
                       SHAPE_MAX_POINTS);
        return nullptr;
    }
    ShapePoint *points = read_points(stream, name, count);
    if (count > 0 && !points)
        return nullptr;
    CollisionShape *shape = (CollisionShape *)alloc_or_exit(block_size(count, name));
    shape->count = count;
    shape->source = nullptr;
    link_block(shape);
    strcpy((char *)shape->name, name);
    float radius = 0;
    for (int i = 0; i < count; i++) {
        const ShapePoint &p = points[i];
        shape->points[i] = p;
        float reach = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) + p.radius;
        if (reach > radius)
            radius = reach;
    }
    shape->radius = radius;
    free(points);
    return shape;
}

// One cached shape: the shape as read, the file it was read from, and the working copy that the
// static users share (made when first asked for).
struct CacheEntry {
    CollisionShape *shape;
    CollisionShape *shared;
    FileKey key;
};

CacheEntry *entry_at(int i)
{
    return (CacheEntry *)grow_array_at(&s_cache, i);
}

CacheEntry *cached_by_name(const char *name)
{
    for (int i = 0; i < s_cache.count; i++)
        if (strcmp(entry_at(i)->shape->name, name) == 0)
            return entry_at(i);
    return nullptr;
}

CacheEntry *cached_by_key(const FileKey *key)
{
    for (int i = 0; i < s_cache.count; i++)
        if (file_key_equal(&entry_at(i)->key, key))
            return entry_at(i);
    return nullptr;
}

CollisionShape *copy_of(CollisionShape *source)
{
    size_t size = block_size(source->count, source->name);
    CollisionShape *copy = (CollisionShape *)alloc_or_exit(size);
    memcpy(copy, source, size);
    link_block(copy);
    copy->source = source;
    return copy;
}

// The entry of the name: found by the name, else by the file it leads to, else read and cached. Null
// when the file is missing or refused, or the cache cannot grow.
CacheEntry *load_entry(const char *name)
{
    if (!name)
        return nullptr;
    if (!s_cache.element_size)
        grow_array_init(&s_cache, (int)sizeof(CacheEntry));
    if (CacheEntry *e = cached_by_name(name))
        return e;
    Stream *stream = track_open_bounded(name, TRACK_SHAPE_BYTES);
    if (!stream)
        return nullptr;
    CacheEntry fresh = {nullptr, nullptr, {}};
    stream_file_key(stream, &fresh.key);
    if (CacheEntry *e = cached_by_key(&fresh.key)) {
        stream_close(stream); // another spelling of a file read before
        return e;
    }
    fresh.shape = read_shape(stream, name);
    track_close_bounded(stream);
    if (!fresh.shape)
        return nullptr;
    if (!grow_array_append(&s_cache, &fresh)) {
        free(fresh.shape);
        return nullptr;
    }
    return entry_at(s_cache.count - 1);
}

} // namespace

CollisionShape *shape_read(const char *name)
{
    if (!name)
        return nullptr;
    Stream *stream = track_open_bounded(name, TRACK_SHAPE_BYTES);
    if (!stream)
        return nullptr;
    CollisionShape *shape = read_shape(stream, name);
    track_close_bounded(stream);
    return shape;
}

CollisionShape *shape_load(const char *name)
{
    CacheEntry *e = load_entry(name);
    return e ? e->shape : nullptr;
}

CollisionShape *shape_load_shared(const char *name)
{
    CacheEntry *e = load_entry(name);
    if (!e)
        return nullptr;
    if (!e->shared)
        e->shared = copy_of(e->shape);
    return e->shared;
}

void shape_cache_free()
{
    for (int i = 0; i < s_cache.count; i++) {
        free(entry_at(i)->shape);
        free(entry_at(i)->shared);
    }
    grow_array_free(&s_cache);
    s_cache = GrowArray{}; // set up again by the next shape_load
}

CollisionShape *shape_load_copy(const char *name)
{
    CollisionShape *source = shape_load(name);
    return source ? copy_of(source) : nullptr;
}

void shape_free_copy(CollisionShape *shape)
{
    free(shape);
}

const char *shape_name(const CollisionShape *shape)
{
    return shape->name;
}

float shape_radius(const CollisionShape *shape)
{
    return shape->radius;
}
