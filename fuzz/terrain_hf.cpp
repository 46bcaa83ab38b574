// The ground file readers over arbitrary bytes: the first byte picks which file of a small complete
// ground folder (N = 7) the rest of the input replaces - "terrain.hf", "terrain.png", "shadingx2.ppm",
// "shadows.pgm", "tilemap", "decals" or "texturelist" - and the folder is loaded in software or copy
// mode. A load that succeeds must give finite heights and tile numbers within the tile count; every
// load, failed or not, must leave nothing allocated once the terrain is freed. (Without a GL context a
// copy-mode decal keeps its name and no texture.)
#include "core/stream.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/whole_file.h"
#include "gfx/image.h"
#include "gfx/texture.h"
#include "track/ground_files.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

const char *const k_files[] = {"terrain.hf", "terrain.png", "shadingx2.ppm", "shadows.pgm", "tilemap", "decals", "texturelist"};
const int k_file_count = 7;
std::string s_original[k_file_count];
std::string s_folder;

unsigned no_texture(const char *) { return 0; }

// The folder "<fuzz folder>/g": a rolling N = 7 ground saved by terrain_save_to, two tiles, a decal.
void make_folder()
{
    const std::string &base = fuzz_make_folder("terrain_hf");
    s_folder = base + "/g";
    mkdir(s_folder.c_str(), 0755);
    Terrain *t = new Terrain();
    terrain_reset(t);
    terrain_set_dimensions(t, 7, 2.0f);
    terrain_allocate_grids(t);
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++)
            t->heights[i + t->size * k] = 10.0f + 5.0f * sinf(0.05f * i) * cosf(0.03f * k);
    memset(t->shading, 100, (size_t)t->size * t->size * 3);
    decal_bins_setup(t);
    Decal d;
    memset(&d, 0, sizeof d);
    d.x = d.z = 100.0f;
    d.size = 8.0f;
    d.aspect = 1.0f;
    d.name = "@g/decal.png";
    grow_array_append(&t->decals, &d);
    if (!terrain_save_to(t, s_folder.c_str()))
        abort();
    terrain_free(t);
    delete t;
    fuzz_write_file(s_folder + "/texturelist", (const uint8_t *)"1 5 15 dirt.png\n1 5 15 grass.png\n", 32);
    std::string pgm = "P5\n257 257\n255\n" + std::string(257 * 257, '\x20');
    fuzz_write_file(s_folder + "/shadows.pgm", (const uint8_t *)pgm.data(), pgm.size());
    unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    image_write_png_rgb_flipped((s_folder + "/decal.png").c_str(), pixels, 2, 2);
    for (int i = 0; i < k_file_count; i++)
        if (!read_whole_file(s_folder + "/" + k_files[i], &s_original[i]))
            abort();
    g_tile_loaders = {no_texture, image_load};
}

void check(const Terrain *t)
{
    size_t n = terrain_sample_count(t->detail_level);
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(t->heights[i]))
            abort();
    size_t cells = terrain_tilemap_bytes(t->detail_level);
    for (size_t i = 0; i < cells; i++)
        if (t->tilemap[i] >= t->tile_count)
            abort();
    for (int i = 0; i < t->decals.count; i++) {
        const Decal *d = (const Decal *)grow_array_at(&t->decals, i);
        if (!(d->size > 0.0f) || !(d->aspect > 0.0f) || (t->render_mode == 1 && !d->image) || !d->name)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (s_folder.empty())
        make_folder();
    if (size < 1)
        return 0;
    int which = data[0] % k_file_count;
    std::string path = s_folder + "/" + k_files[which];
    fuzz_write_file(path, data + 1, size - 1);
    Terrain *t = &g_terrain_record;
    if (terrain_load(t, "@g", (data[0] & 0x80) ? 2 : 1))
        check(t);
    terrain_free(t);
    fuzz_write_file(path, (const uint8_t *)s_original[which].data(), s_original[which].size());
    return 0;
}
