// terrain_load: the ground files of a track folder in their fixed order, and the height field that
// every later step sizes itself by. A failure at any step frees whatever the earlier steps made.
#include "core/digest.h"
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/image.h"
#include "platform/wexl_base.h"
#include "track/ground_files_internal.h"
#include "track/lighting.h"
#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"
#include "track/track_files_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

Stream *track_open_file(const char *folder, const char *name, const char *mode, int required)
{
    char full[GROUND_PATH_BYTES];
    int n = snprintf(full, sizeof full, "%s/%s", folder, name);
    Stream *s = n >= 0 && n < (int)sizeof full ? stream_open(full, mode) : nullptr;
    if (!s && required)
        print_messagef("Can't open '%.950s'", full);
    return s;
}

namespace {

// The samples that follow ":" in "terrain.hf", count of them as little-endian pairs. What is kept grows
// with the bytes that really arrive, so a header that claims a huge field costs only what the file
// holds. 0 with a message when the data end early.
uint16_t *read_inline_samples(Stream *s, size_t count, const char *folder)
{
    size_t want = count * 2;
    long long remaining = stream_remaining(s);
    if (remaining >= 0 && (unsigned long long)remaining < want) {
        print_messagef("Error reading heights: '%.900s/terrain.hf' holds %lld of %zu sample bytes", folder,
                       remaining, want);
        return nullptr;
    }
    size_t capacity = want < 65536 ? want : 65536, have = 0;
    uint8_t *bytes = (uint8_t *)alloc_or_exit(capacity);
    while (have < want) {
        if (have == capacity) {
            capacity = capacity * 2 < want ? capacity * 2 : want;
            bytes = (uint8_t *)realloc_or_exit(bytes, capacity);
        }
        size_t piece = capacity - have;
        if (piece > (1u << 20))
            piece = 1u << 20;
        int got = stream_read(s, bytes + have, (int)piece);
        if (got <= 0)
            break;
        have += (size_t)got;
    }
    if (have < want) {
        print_messagef("Error reading heights: '%.900s/terrain.hf' ends after %zu of %zu sample bytes", folder,
                       have, want);
        free(bytes);
        return nullptr;
    }
    uint16_t *samples = (uint16_t *)alloc_or_exit(count * sizeof(uint16_t));
    for (size_t i = 0; i < count; i++)
        samples[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    free(bytes);
    return samples;
}

// The samples of "terrain.png", which must be S x S: a larger picture is refused at its header. 0 with
// a message when it cannot be read.
uint16_t *read_picture_samples(const char *folder, int side)
{
    char name[GROUND_PATH_BYTES];
    snprintf(name, sizeof name, "%s/terrain.png", folder);
    unsigned short *samples = nullptr;
    int w = 0, h = 0;
    int ok = image_read_png_grey16_within(name, &samples, &w, &h, 2 * (size_t)side * (size_t)side);
    bool sized = w == side && h == side;
    if (!ok && (sized || w == 0)) {
        print_messagef("Error reading heights from '%.900s'", name);
        return nullptr;
    }
    if (!sized) {
        print_messagef("Bad height picture dimensions (%dx%d) in '%.900s', wanted %dx%d", w, h, name, side, side);
        if (ok)
            free(samples);
        return nullptr;
    }
    return (uint16_t *)samples;
}

void digest_samples(const uint16_t *samples, size_t count)
{
    Ripemd160State state;
    ripemd160_init(&state);
    uint8_t chunk[2048];
    size_t fill = 0;
    for (size_t i = 0; i < count; i++) {
        chunk[fill++] = (uint8_t)(samples[i] & 255);
        chunk[fill++] = (uint8_t)(samples[i] >> 8);
        if (fill == sizeof chunk) {
            ripemd160_update(&state, chunk, (int)fill);
            fill = 0;
        }
    }
    ripemd160_update(&state, chunk, (int)fill);
    ripemd160_final(&state);
    char hex[41];
    digest_to_hex(state.digest, hex);
    wexl_log("%s\n", hex);
}

void bad_header(Stream *s)
{
    print_message("Bad height field parameters");
    print_message("Error reading heights");
    track_close_bounded(s);
}

} // namespace

int ground_read_heights(Terrain *t, const char *folder)
{
    Stream *s = track_open_file(folder, "terrain.hf", "rb", 1);
    if (!s)
        return 0;
    stream_bound(s, TERRAIN_HEADER_BYTES); // the samples are let in once the header says how many
    int level = 0;
    float spacing = 0, lowest = 0, highest = 0;
    if (stream_scanf(s, "%d %f %f %f ", &level, &spacing, &lowest, &highest) != 4) {
        bad_header(s);
        return 0;
    }
    if (!terrain_dimensions_ok(level, spacing) || !(std::fabs(lowest) <= TERRAIN_HEIGHT_LIMIT) ||
        !(std::fabs(highest) <= TERRAIN_HEIGHT_LIMIT)) {
        print_messagef("Bad terrain dimensions (level %d, spacing %g, heights %g to %g)", level, (double)spacing,
                       (double)lowest, (double)highest);
        bad_header(s);
        return 0;
    }
    int side = terrain_samples_side(level);
    size_t count = terrain_sample_count(level);
    bool inline_samples = stream_getc(s) == ':';
    if (inline_samples)
        stream_bound(s, (long long)s->position + 2 * (long long)count);
    uint16_t *samples = inline_samples ? read_inline_samples(s, count, folder) : read_picture_samples(folder, side);
    if (!samples) {
        track_close_bounded(s);
        return 0;
    }
    if (g_run_options.verbose >= 2)
        digest_samples(samples, count);

    terrain_set_dimensions(t, level, spacing);
    terrain_allocate_grids(t);
    terrain_set_lod_tolerance(t, g_run_options.detail_tolerance);
    t->max_height = highest;
    t->min_height = lowest;
    float range = highest - lowest;
    // The top sample is the header's highest height exactly, so that saving and loading again does not
    // creep the field upwards by a rounding step each time.
    for (size_t i = 0; i < count; i++)
        t->heights[i] = samples[i] == 65535 ? highest : lowest + (float)samples[i] * range * (1.0f / 65535.0f);
    free(samples);

    terrain_lod_init(t);
    for (int pass = 0; pass < 4 && !terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET); pass++) {
    }
    track_close_bounded(s);
    return 1;
}

int terrain_load(Terrain *t, const char *folder, int requested_mode)
{
    terrain_free(t);
    if (!ground_read_heights(t, folder)) {
        terrain_free(t);
        return 0;
    }
    ground_choose_render_mode(t, requested_mode);
    t->has_normal_map = g_run_options.normal_mapping && g_track_lighting.dynamic_lighting && t->render_mode >= 2;
    if (!ground_read_shading(t, folder) || !ground_read_shadows(t, folder) || !ground_read_tiles(t, folder) ||
        !ground_read_tilemap(t, folder)) {
        terrain_free(t);
        return 0;
    }
    if (t->has_normal_map)
        ground_build_normal_map(t);
    if (t->render_mode >= 2)
        ground_build_atlas(t);
    ground_make_placeholders(t);
    ground_read_decals(t, folder);
    return 1;
}
