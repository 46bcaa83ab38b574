// The GL side of the ground: the render mode, the low-detail atlas, the checker placeholders of the
// ground rings and finest blocks, and terrain_free, which gives all of it back.
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "gfx/ground_gl.h"
#include "gfx/image.h"
#include "gfx/texture.h"
#include "platform/wexl_base.h"
#include "track/ground_files_internal.h"
#include "track/terrain_lod.h"
#include "track/terrain_internal.h"
#include "track/terrain_lod_internal.h"

#include <cstdlib>
#include <cstring>

// Picks how the ground is rendered, then makes and releases the textures that rendering needs. The
// render mode has to be chosen first, because the block size stored with it sizes the checker
// placeholders. Texture creation depends on a detected context; without one the id arrays are
// still allocated but hold 0, which the deleting code skips. terrain_free works out how many ids
// to delete from the detail level, the atlas count and the normal map pointer, so these must still
// be as they were at creation.
int ground_gl_in_use()
{
    return g_gl_caps.major_version > 0;
}

int terrain_block_size_for(int mode, int setting)
{
    // A setting of 100 (no power of two) or 8 (below 16) gives the default 128. The cap below then
    // turns 512 into 256 in modes 1 and 2, while mode 3 keeps it.
    int size = setting >= 16 && image_is_power_of_two(setting) ? setting : TERRAIN_BLOCK_SIZE_DEFAULT;
    int cap = mode == 3 ? TERRAIN_BLOCK_SIZE_FBO_MAX : TERRAIN_BLOCK_SIZE_COPY_MAX;
    return size < cap ? size : cap;
}

float terrain_atlas_scale_for(int level)
{
    int v = terrain_atlas_side(level);
    int need = 2 * (1 << level) - TERRAIN_ATLAS_CELLS * v + 512;
    int k = 1;
    // Doubles k until it covers need: 300 gives 512 and a scale of 1/512. A need of 1 or less,
    // even a negative one, leaves k at 1 and the scale at 1.
    while (k < need && k < TERRAIN_ATLAS_MAX_SIDE)
        k <<= 1;
    return 1.0f / (float)k;
}

void ground_choose_render_mode(Terrain *t, int m)
{
    int setting = g_run_options.ground_block_size;
    t->render_mode = 0;
    // Mode 3 sticks only if a framebuffer is really created; otherwise render_mode stays 0 and the
    // fallback below takes over.
    if (m == 3 && ground_gl_in_use() && g_gl_caps.ext_framebuffer_object) {
        unsigned fb = gl_ground_create_framebuffer();
        if (fb) {
            t->framebuffer = fb;
            t->render_mode = 3;
        }
    }
    // A refused mode 3 falls back to mode 1, not 2; only an explicit request for 2 gives 2.
    if (!t->render_mode)
        t->render_mode = m == 2 ? 2 : 1;
    // Sized by the mode actually chosen, so a failed mode 3 gets the smaller cap.
    t->block_size = terrain_block_size_for(t->render_mode, setting);
    static const char *const k_names[] = {"", "Terrain texture rendering with TexSubImage",
                                          "Terrain texture rendering with CopyTexSubImage",
                                          "Terrain texture rendering with framebuffer objects"};
    print_message(k_names[t->render_mode]);
}

void ground_build_atlas(Terrain *t)
{
    int v = t->atlas_count;
    size_t entries = (size_t)v * (size_t)v;
    free(t->atlas_textures);
    t->atlas_textures = (unsigned *)alloc_or_exit((entries ? entries : 1) * sizeof(unsigned));
    // Ids start at 0 so that without a context terrain_free finds nothing to delete.
    memset(t->atlas_textures, 0, (entries ? entries : 1) * sizeof(unsigned));
    t->atlas_scale = terrain_atlas_scale_for(t->detail_level);
    if (g_run_options.verbose >= 1)
        wexl_log("%dx%d low detail textures needed for %dx%d field\n", v, v, t->size, t->size);
    if (ground_gl_in_use()) {
        for (int w = 0; w < v; w++) {
            for (int u = 0; u < v; u++) {
                int width, height;
                terrain_atlas_texture_size(t, u, w, &width, &height);
                // All atlas textures are staged in the one block_buffer, so each must be uploaded
                // before the next is staged.
                terrain_stage_atlas(t, u, w, width, height);
                t->atlas_textures[w * v + u] = texture_upload_single_level(t->block_buffer, width, height, 3);
            }
        }
    }
    // One bit per texture, rounded up to whole bytes: 9 entries clear 2 bytes.
    memset(t->atlas_dirty, 0, (entries + 7) / 8);
    t->atlas_refresh_cursor = 0;
    if (g_run_options.verbose >= 1)
        wexl_log("%lu bytes texture memory used after low detail ground textures\n",
                 (unsigned long)g_texture_memory.bytes);
}

void terrain_checker_pixels(int size, int cell, int brightness, uint8_t *out)
{
    if (cell < 1)
        cell = 1;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            // White where the cell column and row differ in parity. With cell 16, texel (20, 5) is
            // in cell (1, 0) and white, (20, 20) in cell (1, 1) and black.
            int white = ((x / cell) ^ (y / cell)) & 1;
            uint8_t v = (uint8_t)(white ? 255 * brightness / 255 : 0);
            out[0] = out[1] = out[2] = v;
            out += 3;
        }
    }
}

namespace {

// A checker chain of the terrain's block size, built once per pattern.
struct CheckerChain {
    int cell = -1, brightness = -1;
    // Owned by whoever declares the chain, who must free it. The size is not remembered, so one
    // chain serves a single block size.
    unsigned char *pixels = nullptr;
};

unsigned upload_checker(Terrain *t, CheckerChain *chain, int cell, int brightness)
{
    if (!ground_gl_in_use())
        return 0;
    int size = t->block_size;
    // Rebuilds only when the pattern changes, so runs of equal slots share one set of pixels.
    if (!chain->pixels || chain->cell != cell || chain->brightness != brightness) {
        free(chain->pixels);
        chain->pixels = image_alloc_chain(size, size, 3);
        terrain_checker_pixels(size, cell, brightness, chain->pixels);
        image_build_mips_rgb(chain->pixels, size, size);
        chain->cell = cell;
        chain->brightness = brightness;
    }
    unsigned tid = texture_upload(chain->pixels, size, size, 3);
    if (tid)
        gl_ground_placeholder_filter(tid, t->render_mode, g_run_options.ground_mipmaps);
    return tid;
}

void delete_texture(unsigned *tid)
{
    // An id of 0 means no texture. The id is cleared afterwards, so a repeated terrain_free skips
    // it.
    if (*tid && ground_gl_in_use())
        gl_ground_delete_texture(*tid);
    *tid = 0;
}

} // namespace

unsigned terrain_make_checker_texture(Terrain *t, int cell, int brightness)
{
    CheckerChain chain;
    unsigned tid = upload_checker(t, &chain, cell, brightness);
    free(chain.pixels);
    return tid;
}

void ground_make_placeholders(Terrain *t)
{
    CheckerChain chain;
    for (int level = 0; level < RING_LEVELS; level++) {
        // Finer and darker with each level: level 0 has cell 64 and brightness 255, level 1 has 32
        // and 212, level 2 has 16 and 170.
        int cell = 64 >> level, brightness = (1530 - 255 * level) / 6;
        for (int i = 0; i < RING_SIDE; i++) {
            for (int j = 0; j < RING_SIDE; j++) {
                // Each slot gets a texture of its own although the pixels are equal, since
                // terrain_free deletes them slot by slot.
                t->ring_textures[level][i][j] = upload_checker(t, &chain, cell, brightness);
                t->ring_normal_textures[level][i][j] = t->has_normal_map ? upload_checker(t, &chain, cell, brightness) : 0;
                t->ring_specular_textures[level][i][j] = t->has_normal_map ? upload_checker(t, &chain, cell, brightness) : 0;
            }
        }
    }
    int b = terrain_blocks_side(t->detail_level);
    size_t blocks = (size_t)b * (size_t)b;
    // One allocation holds the colour, normal and specular ids in that order; the pointers set
    // below lead into it and must not be freed themselves.
    size_t all = t->has_normal_map ? 3 * blocks : blocks;
    free(t->block_textures);
    t->block_textures = (unsigned *)alloc_or_exit(all * sizeof(unsigned));
    for (size_t i = 0; i < all; i++)
        t->block_textures[i] = upload_checker(t, &chain, 16, 0);
    t->block_normal_textures = t->has_normal_map ? t->block_textures + blocks : nullptr;
    t->block_specular_textures = t->has_normal_map ? t->block_textures + 2 * blocks : nullptr;
    for (size_t i = 0; i < blocks; i++)
        t->block_stamps[i] = -1;
    free(chain.pixels);
}

void terrain_free(Terrain *t)
{
    if (t->framebuffer && ground_gl_in_use())
        gl_ground_delete_framebuffer(t->framebuffer);
    t->framebuffer = 0;
    if (t->decals.data)
        decal_bins_free(t);
    for (int level = 0; level < RING_LEVELS; level++) {
        for (int i = 0; i < RING_SIDE; i++) {
            for (int j = 0; j < RING_SIDE; j++) {
                delete_texture(&t->ring_textures[level][i][j]);
                delete_texture(&t->ring_normal_textures[level][i][j]);
                delete_texture(&t->ring_specular_textures[level][i][j]);
            }
        }
    }
    if (t->block_textures) {
        int b = t->detail_level >= 6 ? terrain_blocks_side(t->detail_level) : 0;
        // The normal pointer tells whether the array has three parts, so it is read before the
        // pointers are cleared.
        size_t all = (size_t)b * (size_t)b * (t->block_normal_textures ? 3 : 1);
        for (size_t i = 0; i < all; i++)
            delete_texture(&t->block_textures[i]);
        free(t->block_textures);
    }
    t->block_textures = t->block_normal_textures = t->block_specular_textures = nullptr;
    if (t->atlas_textures) {
        size_t entries = (size_t)t->atlas_count * (size_t)t->atlas_count;
        for (size_t i = 0; i < entries; i++)
            delete_texture(&t->atlas_textures[i]);
        free(t->atlas_textures);
    }
    t->atlas_textures = nullptr;
    // The grids and the reset come last, after the texture counts above have been taken from the
    // terrain's fields.
    terrain_free_grids(t);
    terrain_reset(t);
}
