// The per-sample maps of the ground files: shading, shadows, the tiles and tilemap, and the normal map
// derived from the heights.
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/image.h"
#include "gfx/texture.h"
#include "platform/wexl_base.h"
#include "track/ground_files_internal.h"
#include "track/terrain_lod.h"
#include "track/terrain_internal.h"
#include "track/terrain_lod_internal.h"
#include "track/track_files_internal.h"

#include <cstdlib>
#include <cstring>

// What a picture of the terrain's S x S samples at depth bytes a texel can take: the header and the
// samples, written as text (up to four characters a sample) or as bytes.
static long long picture_bytes(const Terrain *t, int depth)
{
    // The 4LL keeps the product in 64 bits. A 1025x1025 picture at depth 3 allows 12607500 bytes
    // beyond the header.
    return PICTURE_HEADER_BYTES + 4LL * depth * (long long)terrain_sample_count(t->detail_level);
}

int ground_read_shading(Terrain *t, const char *folder)
{
    bool doubled = true;
    // Prefers the file that holds shading as stored. Its absence is silent; only a missing
    // "shading.ppm" as well fails the load.
    Stream *s = track_open_file(folder, "shadingx2.ppm", "rb", 0);
    if (!s) {
        doubled = false;
        s = track_open_file(folder, "shading.ppm", "rb", 1);
        if (!s)
            return 0;
    }
    stream_bound(s, picture_bytes(t, 3));
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    int ok = image_read_rgb_stream(s, &pixels, &w, &h);
    // Closed before the result is looked at, so that every return below leaves no open stream.
    track_close_bounded(s);
    if (!ok) {
        print_message("Error reading shading");
        return 0;
    }
    // Must come before the copy, whose length follows from the terrain and not from the picture.
    if (w != t->size || h != t->size) {
        print_messagef("Bad shading dimensions (%dx%d)", w, h);
        free(pixels);
        return 0;
    }
    size_t bytes = terrain_sample_count(t->detail_level) * 3;
    if (doubled) {
        memcpy(t->shading, pixels, bytes);
    } else {
        // The terrain keeps shading at half scale, so 255 becomes 127. The dropped low bit does
        // not come back: saving doubles 127 to 254.
        for (size_t i = 0; i < bytes; i++)
            t->shading[i] = (uint8_t)(pixels[i] >> 1);
    }
    free(pixels);
    return 1;
}

int ground_read_shadows(Terrain *t, const char *folder)
{
    size_t count = terrain_sample_count(t->detail_level);
    Stream *s = track_open_file(folder, "shadows.pgm", "rb", 0);
    // Shadows are optional: a missing file counts as success and gives 0 everywhere, the same as
    // an all-white picture.
    if (!s) {
        memset(t->shadows, 0, count);
        return 1;
    }
    stream_bound(s, picture_bytes(t, 1));
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    int ok = image_read_pgm(s, &pixels, &w, &h);
    track_close_bounded(s);
    if (!ok) {
        print_message("Error reading shadows");
        return 0;
    }
    if (w != t->size || h != t->size) {
        wexl_log("Bad shadow dimensions (%dx%d)\n", w, h);
        print_messagef("Bad shadow dimensions (%dx%d)", w, h);
        free(pixels);
        return 0;
    }
    // The picture is inverted: white 255 is stored as 0, black 0 as 255.
    for (size_t i = 0; i < count; i++)
        t->shadows[i] = (uint8_t)(255 - pixels[i]);
    free(pixels);
    return 1;
}

int ground_read_tiles(Terrain *t, const char *folder)
{
    if (g_run_options.verbose >= 1)
        wexl_log("%lu bytes texture memory used before ground tiles loaded\n", (unsigned long)g_texture_memory.bytes);
    // "tileinfo" wins when present; "texturelist" is the fallback, and only the lack of both fails
    // this step.
    Stream *s = track_open_file(folder, "tileinfo", "rb", 0);
    if (s) {
        stream_bound(s, TRACK_TEXT_BYTES);
        tileinfo_read(t, s);
    } else {
        s = track_open_file(folder, "texturelist", "rb", 1);
        if (!s)
            return 0;
        stream_bound(s, TRACK_TEXT_BYTES);
        texturelist_read(t, s);
    }
    track_close_bounded(s);
    // Keeps the highest tile index that ground_read_tilemap computes from going below 0 when the
    // list gave no tiles.
    if (t->tile_count < 1)
        t->tile_count = 1;
    if (g_run_options.verbose >= 1)
        wexl_log("%lu bytes texture memory used after ground tiles loaded\n", (unsigned long)g_texture_memory.bytes);
    return 1;
}

int ground_read_tilemap(Terrain *t, const char *folder)
{
    Stream *s = track_open_file(folder, "tilemap", "rb", 1);
    if (!s)
        return 0;
    size_t want = terrain_tilemap_bytes(t->detail_level), have = 0;
    stream_bound(s, (long long)want);
    while (have < want) {
        // Reads at most 1 MiB at a time, as the length is passed as an int: 3000000 bytes arrive
        // as two full pieces and one of 902848, if no read falls short.
        size_t piece = want - have > (1u << 20) ? (1u << 20) : want - have;
        int got = stream_read(s, t->tilemap + have, (int)piece);
        // An error and the end of the data are treated alike; both leave a short map that is
        // filled up below.
        if (got <= 0)
            break;
        have += (size_t)got;
    }
    track_close_bounded(s);
    if (have < want) {
        print_messagef("Short tilemap in '%.900s': %zu of %zu cells, the rest are tile 0", folder, have, want);
        memset(t->tilemap + have, 0, want - have);
    }
    // Cells beyond the last tile are clamped to it: with 5 tiles a 9 becomes 4. This needs
    // tile_count, so the tiles must be read first.
    int last = t->tile_count - 1;
    for (size_t i = 0; i < want; i++)
        if (t->tilemap[i] > last)
            t->tilemap[i] = (uint8_t)last;
    return 1;
}

// Works from the heights and the shadows, so both must be loaded before. Each sample becomes three
// bytes, row by row.
void ground_build_normal_map(Terrain *t)
{
    size_t count = terrain_sample_count(t->detail_level);
    free(t->normal_map);
    t->normal_map = (uint8_t *)alloc_or_exit(count * 3);
    enum { PIECE = 256 };
    float n[PIECE][3];
    for (int k = 0; k < t->size; k++) {
        for (int i0 = 0; i0 < t->size; i0 += PIECE) {
            // The last piece of a row may be shorter: 1025 samples go as four pieces of 256 and
            // one of 1. This count hides the outer one, which is the whole field.
            int count = t->size - i0 < PIECE ? t->size - i0 : PIECE;
            terrain_vertex_normals(t, i0, k, count, n);
            for (int j = 0; j < count; j++) {
                size_t at = (size_t)(i0 + j) + (size_t)t->size * (size_t)k;
                terrain_normal_map_sample(n[j], t->shadows[at], t->normal_map + 3 * at);
            }
        }
    }
}
