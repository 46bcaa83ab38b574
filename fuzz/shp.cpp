// The ".shp" reader over arbitrary bytes. A shape that loads must keep its promises: 0..4096 points,
// every number finite and within the limits, a bounding radius that holds every point, and a private
// copy that collides with it (and with itself) without touching anything outside the blocks.
#include "bike/shape_internal.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static void check_point(const ShapePoint &p, float radius)
{
    const float v[7] = {p.x, p.y, p.z, p.radius, p.friction, p.spring, p.damping};
    for (float f : v)
        if (!std::isfinite(f))
            abort();
    if (p.radius < 0 || p.friction < 0 || p.spring < 0 || p.damping < 0)
        abort();
    if (std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) + p.radius > radius)
        abort();
}

// A copy made the way shape_load_copy makes one, from a shape outside the cache.
static CollisionShape *copy_of(CollisionShape *source)
{
    size_t size = sizeof(CollisionShape) + (size_t)source->count * sizeof(ShapePoint) + strlen(source->name) + 1;
    CollisionShape *copy = (CollisionShape *)malloc(size);
    memcpy(copy, source, size);
    copy->points = (ShapePoint *)(copy + 1);
    copy->name = (const char *)(copy->points + copy->count);
    copy->source = source;
    return copy;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_input_path(data, size);
    if (!path)
        return 0;
    CollisionShape *shape = shape_read(path);
    if (!shape)
        return 0;
    if (shape->count < 0 || shape->count > SHAPE_MAX_POINTS || shape->source || strcmp(shape->name, path) != 0)
        abort();
    for (int i = 0; i < shape->count; i++)
        check_point(shape->points[i], shape->radius);
    CollisionShape *a = copy_of(shape), *b = copy_of(shape);
    const float position[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int hit = collide_shapes(a, nullptr, position, identity, b, nullptr, position, identity, SHAPE_MODE_TEST);
    // With no bodies the pairs are only counted; a point always meets its twin unless its radius is
    // too small for the squared sum of two radii to be above 0 in float.
    bool any_radius = false;
    for (int i = 0; i < shape->count; i++) {
        float s = shape->points[i].radius + shape->points[i].radius;
        any_radius = any_radius || s * s > 0;
    }
    if (any_radius && !hit)
        abort();
    free(a);
    free(b);
    shape_free_copy(shape);
    return 0;
}
