// The track digest: the defining files fed into one RIPEMD-160 digest, each as far as its reader
// can use it and a bounded tail beyond, with each distinct statue shape file once.
#include "core/stream.h"
#include "gfx/image.h"
#include "track/objects.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track_files_internal.h"
#include "track/track_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TrackDigest g_track_digest;

long long track_digest_file(Ripemd160State *digest, const char *name, long long max_bytes)
{
    Stream *s = track_open_bounded(name, max_bytes);
    if (!s)
        return 0;
    unsigned char piece[1024];
    long long total = 0;
    int got;
    while ((got = stream_read(s, piece, (int)sizeof piece)) > 0) {
        ripemd160_update(digest, piece, got);
        total += got;
    }
    stream_close(s);
    return total;
}

namespace {

// The file of the statue's collision shape, null when it has none: a statue whose shape file did not
// load adds nothing to the digest.
const char *shape_file_of(int i)
{
    const Statue *s = (const Statue *)grow_array_at(&g_statues, i);
    return s->shape ? shape_name(s->shape) : nullptr;
}

// Statue indices by shape name, then index: the first of each run of one name is its first use.
int by_shape_then_index(const void *a, const void *b)
{
    int i = *(const int *)a, j = *(const int *)b;
    int c = strcmp(shape_file_of(i), shape_file_of(j));
    return c != 0 ? c : (i < j ? -1 : (i > j ? 1 : 0));
}

} // namespace

void track_digest_statue_shapes(Ripemd160State *digest)
{
    // Found by sorting rather than by comparing every pair, so a file of many statues with distinct
    // shape names costs n log n, not n^2.
    int n = g_statues.count;
    int *order = (int *)alloc_or_exit(((size_t)n + 1) * sizeof(int));
    bool *first_use = (bool *)alloc_or_exit((size_t)n + 1);
    int named = 0;
    for (int i = 0; i < n; i++) {
        first_use[i] = false;
        if (shape_file_of(i))
            order[named++] = i;
    }
    qsort(order, (size_t)named, sizeof(int), by_shape_then_index);
    for (int k = 0; k < named; k++)
        first_use[order[k]] = k == 0 || strcmp(shape_file_of(order[k - 1]), shape_file_of(order[k])) != 0;
    for (int i = 0; i < n; i++)
        if (first_use[i])
            track_digest_file(digest, shape_file_of(i), TRACK_SHAPE_BYTES + TRACK_DIGEST_TAIL_BYTES);
    free(order);
    free(first_use);
}

void track_digest_ground(Ripemd160State *digest, const Terrain *t)
{
    const long long samples = (long long)terrain_sample_count(t->detail_level);
    const long long tail = TRACK_DIGEST_TAIL_BYTES;
    const struct {
        const char *file;
        long long used; // what the file's reader takes at most
    } k_files[] = {
        {"terrain.hf", TERRAIN_HEADER_BYTES + 2 * samples},
        {"terrain.png", (long long)image_png_file_bytes((size_t)(2 * samples))},
        {"texturelist", TRACK_TEXT_BYTES},
        {"tilemap", (long long)terrain_tilemap_bytes(t->detail_level)},
        {"tileinfo", TRACK_TEXT_BYTES},
    };
    for (const auto &f : k_files) {
        char name[TRACK_LINE_BYTES + 64];
        snprintf(name, sizeof name, "@%s/%s", g_track_path, f.file);
        track_digest_file(digest, name, f.used + tail);
    }
}
