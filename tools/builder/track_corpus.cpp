// Seeds of the ground-file, lighting, cameras, flaggers and racing-lines fuzz targets. The ground seeds come from a
// small ground folder (N = 7) written by the program's own terrain_save_to into a scratch folder:
// each seed is one selector byte (which file of the folder the rest replaces, as fuzz/terrain_hf.cpp
// reads it) followed by that file's bytes.
#include "tools/builder/builder.h"

#include "core/core.h"
#include "track/ground_files.h"
#include "tests/support/whole_file.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <memory>
#include <string>

namespace {

// Passed to nftw, which stops its walk at the first nonzero return, so one entry that can't be
// removed ends the whole clean-up.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

bool seed(const BuilderContext &ctx, const char *target, const char *name, const std::string &bytes)
{
    // The size goes along with the pointer because seeds hold zero bytes, and a plain C string
    // would end at the first.
    return builder_write_seed(ctx, target, name, bytes.data(), bytes.size());
}

bool ground_seeds(const BuilderContext &ctx)
{
    std::string scratch = ctx.corpus_dir + "/.track_corpus";
    // FTW_DEPTH visits a folder's contents before the folder itself, since remove() deletes only
    // empty folders; FTW_PHYS keeps the walk from following symbolic links out of the scratch
    // folder. The result is ignored, as on a first run there is nothing to remove.
    nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    if (!builder_make_dirs(scratch))
        return false;
    std::unique_ptr<Terrain> t(new Terrain());
    terrain_reset(t.get());
    terrain_set_dimensions(t.get(), 7, 2.0f);
    terrain_allocate_grids(t.get());
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++) {
            // Heights run from 0 to 12.25 in quarter steps: i = 10, k = 5 gives 85 % 50 = 35, so
            // 8.75.
            t->heights[i + t->size * k] = (float)((i * 7 + k * 3) % 50) * 0.25f;
            // Sets just the first of the sample's three shading bytes, a ramp that restarts at 0
            // when i reaches 128.
            t->shading[3 * (i + t->size * k)] = (uint8_t)(i & 127);
        }
    for (size_t n = 0; n < terrain_tilemap_bytes(7); n++)
        t->tilemap[n] = (uint8_t)(n % 3);
    decal_bins_setup(t.get());
    Decal d;
    memset(&d, 0, sizeof d);
    d.x = 40.0f;
    d.z = 60.0f;
    d.angle = 0.5f;
    d.size = 8.0f;
    d.aspect = 2.0f;
    d.name = "@g/decal.png";
    grow_array_append(&t->decals, &d);
    // The result is kept rather than returned at once, so that the terrain is freed and the
    // scratch folder removed after a failed save too.
    bool ok = terrain_save_to(t.get(), scratch.c_str()) != 0;
    terrain_free(t.get());
    // A name's position is its selector byte, so reordering the list would send files to the wrong
    // reader.
    const char *const files[] = {"terrain.hf", "terrain.png", "shadingx2.ppm", "", "tilemap", "decals"};
    for (int i = 0; ok && i < 6; i++) {
        std::string bytes;
        if (!files[i][0]) // the shadow map: a small picture of the wrong size and a right-sized one
            bytes = "P5\n257 257\n255\n" + std::string(257 * 257, '\x40');
        else if (!read_whole_file(scratch + "/" + files[i], &bytes))
            ok = false;
        // The name takes the digit but the selector is the raw value: i = 4 gives "file4",
        // starting with byte 4 and not the character '4'.
        ok = ok && seed(ctx, "terrain_hf", (std::string("file") + (char)('0' + i)).c_str(), std::string(1, (char)i) + bytes);
    }
    // Two bytes for each of the 257 x 257 samples, 132098 in all; both are 0x10, so a sample is
    // 0x1010 in either byte order.
    std::string inline_hf = "7 2 0 100\n:" + std::string(2 * 257 * 257, '\x10');
    ok = ok && seed(ctx, "terrain_hf", "inline", std::string(1, '\0') + inline_hf);
    // The same header with 64 bytes, enough for 32 samples, so the data ends early.
    ok = ok && seed(ctx, "terrain_hf", "inline-short", std::string(1, '\0') + "7 2 0 100\n:" + std::string(64, '\x10'));
    ok = ok && seed(ctx, "terrain_hf", "shadows-small", std::string(1, '\3') + "P2\n2 2\n255\n1 2 3 4\n");
    ok = ok && seed(ctx, "terrain_hf", "texturelist", std::string(1, '\6') + "1 5 15 dirt.png\n0.5 4 12 grass.png\n");
    // 0x84 is the tilemap's selector 4 with the top bit set.
    ok = ok && seed(ctx, "terrain_hf", "copy-mode-tilemap", std::string(1, (char)0x84) + std::string(100, '\x05'));
    nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    if (!ok)
        fprintf(stderr, "track_corpus: the ground seeds could not be written\n");
    return ok;
}

} // namespace

bool build_track_corpus(const BuilderContext &ctx)
{
    bool ok = ground_seeds(ctx);
    ok = ok && seed(ctx, "track_lighting", "full",
                    "sun_vector [1 3 0.5]\nsun_color [1 0.9 0.8]\nambient [0.4 0.4 0.45]\nglobal_ambient [0.2 0.2 0.2]\n"
                    "near_plane 0.5\nfar_plane 8000\ndynamic_lighting 1\nsky_n @sky-n.ppm\nsky_env @sky-env.ppm\n"
                    "flare_element [0 0] [1 1 0.9] 2 @flare0.png\nflare_element [0.5 0.5] [0.8 0.8 1] 0.5 @flare1.png\n"
                    "flare_vector [1 3 0.5]\nflare_element [0 0] [1 1 1] 1 @flare0.png\nflare_point [100 50 100]\n"
                    "fog [0.7 0.75 0.8] 0.0005\n");
    // The near plane lies beyond the far one, and CRLF endings, a blank line, leading whitespace,
    // a one-number colour and an unknown key test the parsing.
    ok = ok && seed(ctx, "track_lighting", "clamps", "near_plane 2\r\nfar_plane 1\r\n\r\n  \tambient [0.1]\nbogus 1\nfog [1 1 1] 1\n");
    ok = ok && seed(ctx, "track_cameras", "example", "gate 3 4\nfov 70\naddcamera 10 5 20\naddcamera 30 5 40\n");
    ok = ok && seed(ctx, "track_cameras", "odd", "  gate 1 300 2\ngate 7 x\nfov -45\nautofovsize 1e30\naddcamera 1 2\n"
                                              "addcamera nan 1 1\naddcamera 5 1 5\n");
    ok = ok && seed(ctx, "track_flaggers", "full",
                    "[100 3 90] [100 8 90] 4 2 1.5 @b0.png @b1.png @b2.png @b3.png @b4.png\n"
                    "[110 3 95] 3 1 @l1.png @l2.png @l3.png @l4.png\n"
                    "[205 0 190] 6 0.5 0 99 -5 1 #ff8000#@flag.png @alert.png\n[305 0 290] 6 0.5 2 -1 0 0 @f.png @a.png\n");
    ok = ok && seed(ctx, "track_flaggers", "short", "[1 2 3] [4 5 6] 1 1 0 @s0 @s1\n");
    // Racing-line files of a track with four timed segments (fuzz/lines_file.cpp).
    ok = ok && seed(ctx, "lines_file", "empty-segments", "ct03 4\n0\n0\n0\n0\n");
    // The four segments hold 1, 0, 0 and 0 lines; the single line starts with 3 and has three
    // bracketed points.
    ok = ok && seed(ctx, "lines_file", "one-line",
                    "ct03 4\n1\n3 500 1100 2 480 1000 980 2010 1\n[1 2 3] 30 0.1\n[4 2 6] -31 0\n[7 2 9] 32 -0.2\n0\n0\n0\n");
    ok = ok && seed(ctx, "lines_file", "other-track", "ct03 7\n0\n");
    // The largest signed 32-bit value as a count, with no lines after it.
    ok = ok && seed(ctx, "lines_file", "huge-count", "ct03 4\n2147483647\n");
    return ok;
}
