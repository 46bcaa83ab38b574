// The "decals" file: ground decals with their pictures (a CPU picture in software mode, textures in the
// GL modes, with normal and specular maps beside them when the ground is normal-mapped), entered into
// the decal bins.
#include "core/stream.h"
#include "gfx/texture.h"
#include "track/ground_files_internal.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/terrain_internal.h"
#include "track/track_files_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool number_ok(float v)
{
    return std::isfinite(v) && std::fabs(v) <= TRACK_OBJECT_LIMIT;
}

// The texture named like name with its extension (from the last ".") replaced by one of two endings;
// 0 when the name has no "." or neither loads.
unsigned load_companion(const char *name, const char *first, const char *second)
{
    const char *dot = strrchr(name, '.');
    if (!dot)
        return 0;
    unsigned tid = track_load_texture_variant(name, dot, first);
    return tid ? tid : track_load_texture_variant(name, dot, second);
}

// Loads the decal's pictures; false when it has none and must be dropped.
bool load_pictures(const Terrain *t, Decal *d, const char *name)
{
    if (t->render_mode == 1) {
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        if (!image_load(name, &pixels, &w, &h))
            return false;
        d->image = pixels;
        d->width = w;
        d->height = h;
    } else {
        // Without a GL context nothing can be asked of the registry; the decal keeps its name.
        if (!ground_gl_in_use())
            return true;
        d->texture = texture_load(name);
    }
    if (t->has_normal_map && ground_gl_in_use()) {
        d->normal_texture = load_companion(name, "_tnorm.png", "_tnorm.ppm");
        d->specular_texture = load_companion(name, "_tspec.png", "_tspec.ppm");
    }
    return d->texture || d->image;
}

} // namespace

void ground_read_decal_stream(Terrain *t, Stream *s)
{
    if (!t->decals.data)
        decal_bins_setup(t);
    char name[TRACK_OBJECT_NAME_BYTES];
    for (int record = 1;; record++) {
        float x, z, angle, size, aspect;
        if (stream_scanf(s, "[ %f %f ] %f %f %f %1023s ", &x, &z, &angle, &size, &aspect, name) != 6)
            break;
        if (t->decals.count >= TERRAIN_MAX_DECALS) {
            print_messagef("A track holds at most %d decals: the rest of '%.900s' is not read", TERRAIN_MAX_DECALS,
                           s->label);
            break;
        }
        if (!number_ok(x) || !number_ok(z) || !number_ok(angle) || !number_ok(size) || !number_ok(aspect) ||
            !(size > 0.0f) || !(aspect > 0.0f)) {
            print_messagef("Bad decal %d (%.100s): refused", record, name);
            continue;
        }
        Decal d;
        memset(&d, 0, sizeof d);
        d.x = x;
        d.z = z;
        d.angle = angle;
        d.size = size;
        d.aspect = aspect;
        decal_update_trig(&d);
        if (!vfs_held_name(name, s->label) || !load_pictures(t, &d, name))
            continue;
        d.name = pool_string(name);
        grow_array_append(&t->decals, &d);
    }
    for (auto &row : t->decal_bins)
        for (GrowArray &bin : row)
            bin.count = 0;
    for (int i = 0; i < t->decals.count; i++)
        decal_bins_insert(t, i);
}

void ground_read_decals(Terrain *t, const char *folder)
{
    Stream *s = track_open_file(folder, "decals", "rb", 0);
    if (!s)
        return;
    stream_bound(s, TRACK_TEXT_BYTES);
    ground_read_decal_stream(t, s);
    track_close_bounded(s);
}
