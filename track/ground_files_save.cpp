// Saving the editable ground: the height header and its 16-bit picture, both shading files, the
// tilemap and the decals, written beside the old files and put in their place together.
#include "core/stream.h"
#include "gfx/image.h"
#include "gfx/texture.h"
#include "track/ground_files_internal.h"
#include "track/objects.h"

#include <cstdlib>
#include <cstring>

// Writes the heights, shading, tilemap and decals to new copies, then swaps them in as one set.
// terrain_save turns the current track path into a folder for terrain_save_to, which registers the
// paths, measures the height range, runs the writers and commits. The range has to be measured
// before the header and the height picture are written, as both depend on it. The first writer to
// fail stops the rest, and the new copies are dropped.
void ground_quantise_heights(const Terrain *t, uint16_t *out, float lowest, float highest)
{
    size_t n = terrain_sample_count(t->detail_level);
    // Written as a negation so that NaN limits land here too, along with a flat field, which would
    // divide by zero below. Every sample is then 0, which loads as the lowest height.
    if (!(highest > lowest)) {
        memset(out, 0, n * sizeof *out);
        return;
    }
    float scale = 1.0f / (highest - lowest);
    for (size_t i = 0; i < n; i++) {
        // Adding 0.5 rounds to nearest: from 0 to 100, height 25 gives 16384.25 and is stored as
        // 16384.
        float v = (t->heights[i] - lowest) * scale * 65535.0f + 0.5f;
        // Clamped before the cast, because converting an out-of-range float to an integer is
        // undefined. A NaN fails both tests and becomes 0.
        out[i] = v >= 65535.0f ? 65535 : (v > 0.0f ? (uint16_t)v : 0);
    }
}

namespace {

struct SaveFile {
    Stream *stream;
    // Kept beside the stream so that close_new can name the file in its message.
    const char *label;
};

// Opens the new copy of file i of the set; "Can't open '<label>'" when it cannot be made.
bool open_new(const GroundFileSet &set, int i, SaveFile *f)
{
    f->label = set.label[i];
    f->stream = stream_create_fresh(set.fresh[i]);
    if (!f->stream) {
        print_messagef("Can't open '%s'", f->label);
        return false;
    }
    return true;
}

// Closes the new copy; a write that failed along the way or at the close is reported.
bool close_new(SaveFile *f, bool written)
{
    // Closes whatever written says, so a failed write does not leak the stream.
    bool closed = stream_close(f->stream) == 0;
    f->stream = nullptr;
    if (!written || !closed) {
        print_messagef("Can't write '%s'", f->label);
        return false;
    }
    return true;
}

bool write_header(Terrain *t, const GroundFileSet &set, int i)
{
    SaveFile f;
    if (!open_new(set, i, &f))
        return false;
    // No ":" follows the numbers, which is what sends ground_read_heights to "terrain.png" for the
    // samples.
    bool ok = ground_printf(f.stream, "%d %f %f %f\n", t->detail_level, (double)t->spacing, (double)t->min_height,
                            (double)t->max_height);
    return close_new(&f, ok);
}

bool write_height_picture(const Terrain *t, const GroundFileSet &set, int i)
{
    size_t n = terrain_sample_count(t->detail_level);
    uint16_t *samples = (uint16_t *)alloc_or_exit(n * sizeof(uint16_t));
    // Uses the same limits as the header, so that sample 0 and sample 65535 stand for the heights
    // written there.
    ground_quantise_heights(t, samples, t->min_height, t->max_height);
    int ok = image_write_png_grey16(set.fresh[i], samples, t->size, t->size);
    free(samples);
    if (!ok)
        print_messagef("Can't write '%s'", set.label[i]);
    return ok != 0;
}

// "shading.ppm" (doubled, 255 = full brightness) or "shadingx2.ppm" (as stored).
bool write_shading(const Terrain *t, const GroundFileSet &set, int i, bool doubled)
{
    SaveFile f;
    if (!open_new(set, i, &f))
        return false;
    bool ok = ground_printf(f.stream, "P6\n%d %d\n255\n", t->size, t->size);
    size_t bytes = terrain_sample_count(t->detail_level) * 3;
    if (!doubled) {
        ok = ok && ground_write(f.stream, t->shading, bytes);
    } else {
        // Room for one row of RGB texels, so t->size must not exceed 8193.
        uint8_t row[3 * 8193];
        size_t row_bytes = (size_t)t->size * 3;
        for (size_t at = 0; ok && at < bytes; at += row_bytes) {
            for (size_t k = 0; k < row_bytes; k++) {
                // Undoes the halving done on load and clamps: 100 becomes 200, while 128 would be
                // 256 and becomes 255. That loses detail, which is why the stored values are saved
                // too.
                int v = t->shading[at + k] * 2;
                row[k] = (uint8_t)(v > 255 ? 255 : v);
            }
            ok = ground_write(f.stream, row, row_bytes);
        }
    }
    return close_new(&f, ok);
}

bool write_tilemap(const Terrain *t, const GroundFileSet &set, int i)
{
    SaveFile f;
    if (!open_new(set, i, &f))
        return false;
    // Raw cells without a header; the loader works out the length from the detail level.
    bool ok = ground_write(f.stream, t->tilemap, terrain_tilemap_bytes(t->detail_level));
    return close_new(&f, ok);
}

// The name a decal is written with: the one it was read with, else its picture's registered name.
const char *decal_name(const Terrain *t, const Decal *d)
{
    if (d->name)
        return d->name;
    // Mode 1 looks the name up by image, the other modes by texture. Null when the decal has
    // neither.
    const char *name = t->render_mode == 1 ? (d->image ? image_name(d->image) : nullptr)
                                           : (d->texture ? texture_name(d->texture) : nullptr);
    return name;
}

bool write_decals(const Terrain *t, const GroundFileSet &set, int i)
{
    SaveFile f;
    if (!open_new(set, i, &f))
        return false;
    bool ok = true;
    for (int k = 0; ok && k < t->decals.count; k++) {
        const Decal *d = (const Decal *)grow_array_at(&t->decals, k);
        const char *name = decal_name(t, d);
        // The fields of a record are parted by spaces and each record ends with a line break, so a
        // name holding either would break up its line.
        if (!name || !*name || strpbrk(name, " \t\r\n") || strlen(name) > 1023) {
            print_messagef("Decal %d has no name that can be saved: left out", k + 1);
            // Leaves ok as it is: an unnamed decal is dropped without failing the save.
            continue;
        }
        ok = ground_printf(f.stream, "[%f %f] %f %f %f %s\n", (double)d->x, (double)d->z, (double)d->angle,
                           (double)d->size, (double)d->aspect, name);
    }
    return close_new(&f, ok);
}

// Starts from sample 0, so the field must not be empty. Refreshing the limits matters because
// ground_quantise_heights clamps heights outside them.
void find_extremes(Terrain *t)
{
    size_t n = terrain_sample_count(t->detail_level);
    float lo = t->heights[0], hi = t->heights[0];
    for (size_t i = 1; i < n; i++) {
        if (t->heights[i] < lo)
            lo = t->heights[i];
        if (t->heights[i] > hi)
            hi = t->heights[i];
    }
    t->min_height = lo;
    t->max_height = hi;
}

} // namespace

int terrain_save_to(Terrain *t, const char *folder)
{
    if (!folder || !t->heights || !t->shading || !t->tilemap) {
        print_message("Can't open 'terrain.hf'");
        return 0;
    }
    GroundFileSet set;
    set.count = 0;
    // The order is fixed: the writers below find their files by these indices, and "decals" is
    // last so that it can be left off.
    static const char *const k_files[] = {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap", "decals"};
    int files = t->decals.data ? 6 : 5;
    for (int i = 0; i < files; i++)
        if (!ground_set_add(&set, folder, k_files[i])) {
            print_messagef("Can't open '%s'", k_files[i]);
            return 0;
        }
    find_extremes(t);
    // Each && stops at the first failure, so later files are not even opened.
    bool ok = write_header(t, set, 0) && write_height_picture(t, set, 1) && write_shading(t, set, 2, true) &&
              write_shading(t, set, 3, false) && write_tilemap(t, set, 4) && (files < 6 || write_decals(t, set, 5));
    if (!ok) {
        ground_set_discard(&set);
        print_message("The ground was not saved: the old files are kept");
        return 0;
    }
    // A failed commit restores the old files and removes the new copies itself, so no discard is
    // needed here.
    if (!ground_set_commit(&set)) {
        print_message("The ground was not saved: the old files are kept");
        return 0;
    }
    return 1;
}

int terrain_save(Terrain *t)
{
    if (!g_track_path) {
        print_message("Can't open 'terrain.hf'");
        return 0;
    }
    char folder[GROUND_PATH_BYTES];
    int n = snprintf(folder, sizeof folder, "@%s", g_track_path);
    // A cut-off path would name another folder, so it is refused. With the "@" and the ending
    // zero, the longest track path that fits is 1022 bytes.
    if (n < 0 || n >= (int)sizeof folder) {
        print_message("Can't open 'terrain.hf'");
        return 0;
    }
    return terrain_save_to(t, folder);
}
