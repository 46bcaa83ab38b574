// The track digest: the defining files fed whole into one RIPEMD-160 digest, with each distinct
// statue shape file once.
#include "core/stream.h"
#include "track/objects.h"
#include "track/track_load.h"

#include <cstring>

TrackDigest g_track_digest;

long long track_digest_file(Ripemd160State *digest, const char *name)
{
    Stream *s = stream_open(name, "rb");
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

void track_digest_statue_shapes(Ripemd160State *digest)
{
    for (int i = 0; i < g_statues.count; i++) {
        const Statue *s = (const Statue *)grow_array_at(&g_statues, i);
        if (!s->shape_file)
            continue;
        bool seen = false;
        for (int j = 0; j < i && !seen; j++) {
            const Statue *e = (const Statue *)grow_array_at(&g_statues, j);
            seen = e->shape_file && strcmp(e->shape_file, s->shape_file) == 0;
        }
        if (!seen)
            track_digest_file(digest, s->shape_file);
    }
}
