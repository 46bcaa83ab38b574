// The "tileinfo" and "texturelist" readers over arbitrary bytes, with loaders that need no GL
// context. Every result must hold a real tile (1..256 tiles) with finite, non-negative friction and
// rolling resistance whose keys ascend until the list ends.
#include "core/stream.h"
#include "track/terrain.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// Hands each fuzz input to two terrain readers through one memory file, made on the first call and
// rewritten on later ones. Streams are opened by name, so the file is reached through its
// /proc/self/fd path. Both readers fill the same global record, and check aborts on a broken rule
// so that the fuzzer sees a crash.
static int s_fd = -1;
static char s_name[64];

static unsigned fake_texture(const char *name)
{
    return name[0] ? 7u : 0u;
}

static int fake_image(const char *, unsigned char **, int *, int *)
{
    return 0;
}

static void check_list(const float *key, const float *value, int width)
{
    for (int i = 0; i < TILE_POINTS; i++) {
        for (int c = 0; c < width; c++)
            if (!std::isfinite(value[i * width + c]) || value[i * width + c] < 0.0f)
                abort();
        if (!std::isfinite(key[i]) || key[i] < 0.0f)
            abort();
        // A key of 0 ends a list, so a pair with a 0 on either side is not compared; equal
        // neighbours pass.
        if (i > 0 && key[i] != 0.0f && key[i - 1] != 0.0f && key[i] < key[i - 1])
            abort();
    }
}

static void check(const Terrain *t)
{
    if (t->tile_count < 1 || t->tile_count > TERRAIN_MAX_TILES)
        abort();
    for (int n = 0; n < t->tile_count; n++) {
        check_list(t->friction_key[n], t->friction_value[n], 1);
        check_list(t->roll_resist_key[n], &t->roll_resist[n][0][0], 2);
        for (const RoostType &r : t->roost_types[n])
            if (r.kind < 0 || r.kind > 2 || !std::isfinite(r.count) || !std::isfinite(r.size))
                abort();
        float f = tile_friction_at(t, n, 100.0f);
        if (!std::isfinite(f))
            abort();
    }
}

static void read_with(void (*reader)(Terrain *, Stream *), int render_mode)
{
    Stream *s = stream_open(s_name, "rb");
    if (!s)
        return;
    Terrain *t = &g_terrain_record;
    t->render_mode = render_mode;
    // Cleared so that a reader that sets no count fails check instead of passing on the previous
    // run's count.
    t->tile_count = 0;
    reader(t, s);
    stream_close(s);
    check(t);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (s_fd < 0) {
        g_tile_loaders = {fake_texture, fake_image};
        s_fd = memfd_create("tileinfo", 0);
        snprintf(s_name, sizeof s_name, "/proc/self/fd/%d", s_fd);
    }
    // Emptied first, or a shorter input would keep the tail of a longer one before it.
    if (ftruncate(s_fd, 0) != 0 || pwrite(s_fd, data, size, 0) != (ssize_t)size)
        return 0;
    // The low bit of the first byte picks the render mode; the reader still gets that byte.
    read_with(tileinfo_read, size > 0 && (data[0] & 1) ? 1 : 2);
    read_with(texturelist_read, 2);
    return 0;
}
