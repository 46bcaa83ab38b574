// A procedural ground for the GL tests and the fly-over benchmark: rolling hills with a winding dirt
// track, four coloured tile pictures (CPU chains for render mode 1, GL textures for modes 2 and 3),
// shading from a fixed sun, and the render mode's atlas and placeholder textures made as the loader
// makes them. Needs the GL context current (gfx_startup).
#pragma once
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "gfx/image.h"
#include "gfx/ground_gl.h"
#include "track/ground_files.h"
#include "track/ground_files_internal.h"
#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

struct ProceduralGround {
    unsigned char *images[4] = {nullptr, nullptr, nullptr, nullptr};
    unsigned textures[4] = {0, 0, 0, 0};
};

inline float procedural_height(float x, float z, float world)
{
    float u = x / world, v = z / world;
    float h = 18.0f * sinf(u * 9.0f) * cosf(v * 7.0f) + 9.0f * sinf(u * 23.0f + v * 17.0f) +
              4.0f * cosf(u * 61.0f - v * 47.0f);
    float track = 0.5f + 0.3f * sinf(v * 12.0f);         // the track's x (fraction) along z
    float d = fabsf(u - track) * world;                  // feet from its centre line
    if (d < 30.0f)
        h -= 3.0f * (1.0f - d / 30.0f) + 1.5f * sinf(z * 0.35f) * (1.0f - d / 30.0f); // whoops
    return h + 40.0f;
}

// A w x w RGBA tile picture with its levels: colour c with a fine grain.
inline unsigned char *procedural_tile_image(int w, const int c[3], int seed)
{
    unsigned char *px = image_alloc_chain(w, w, 4);
    unsigned r = (unsigned)seed * 2654435761u + 1u;
    for (int i = 0; i < w * w; i++) {
        r = r * 1103515245u + 12345u;
        int grain = (int)((r >> 16) % 41) - 20;
        for (int k = 0; k < 3; k++) {
            int v = c[k] + grain;
            px[4 * i + k] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        px[4 * i + 3] = 255;
    }
    image_build_mips_rgba(px, w, w);
    return px;
}

// Builds the ground of level N in render mode (1, 2, 3) into t. 1 on success.
inline int procedural_ground_make(Terrain *t, ProceduralGround *g, int level, float spacing, int mode)
{
    terrain_free(t);
    terrain_reset(t);
    if (!terrain_set_dimensions(t, level, spacing))
        return 0;
    terrain_allocate_grids(t);
    const int S = t->size;
    float lo = 1e9f, hi = -1e9f;
    for (int k = 0; k < S; k++)
        for (int i = 0; i < S; i++) {
            float h = procedural_height((float)i * spacing, (float)k * spacing, t->world_size);
            t->heights[(size_t)i + (size_t)S * (size_t)k] = h;
            lo = fminf(lo, h);
            hi = fmaxf(hi, h);
        }
    t->min_height = lo;
    t->max_height = hi;
    const float sun[3] = {0.45f, 0.8f, 0.4f};
    for (int k = 0; k < S; k++)
        for (int i = 0; i < S; i++) {
            float n[3];
            terrain_vertex_normal(t, i, k, n);
            float d = n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2];
            float light = 0.4f + 0.8f * (d > 0.0f ? d : 0.0f);
            int b = (int)(light * 0.5f * 255.0f);
            uint8_t *s = t->shading + 3 * ((size_t)i + (size_t)S * (size_t)k);
            s[0] = (uint8_t)(b > 255 ? 255 : b);
            s[1] = (uint8_t)(b > 255 ? 255 : b);
            s[2] = (uint8_t)(b * 9 / 10 > 255 ? 255 : b * 9 / 10);
        }
    const int colours[4][3] = {{150, 110, 70}, {80, 140, 60}, {190, 170, 120}, {110, 80, 55}};
    for (int i = 0; i < 4; i++) {
        if (!g->images[i])
            g->images[i] = procedural_tile_image(32, colours[i], i + 1);
        if (!g->textures[i] && g_gl_caps.major_version > 0)
            g->textures[i] = texture_upload(g->images[i], 32, 32, 4);
        t->tile_images[i] = g->images[i];
        t->tile_image_width[i] = t->tile_image_height[i] = 32;
        t->tile_textures[i] = g->textures[i];
    }
    t->tile_count = 4;
    const int side = terrain_tiles_side(level);
    for (int k = 0; k < side; k++)
        for (int i = 0; i < side; i++) {
            float x = (2.0f * (float)i + 1.0f) * spacing, z = (2.0f * (float)k + 1.0f) * spacing;
            float u = x / t->world_size, v = z / t->world_size;
            float d = fabsf(u - (0.5f + 0.3f * sinf(v * 12.0f))) * t->world_size;
            float h = procedural_height(x, z, t->world_size);
            int tile = d < 24.0f ? (((i / 3) ^ (k / 3)) & 1 ? 0 : 3) : h > 55.0f ? 2 : 1;
            t->tilemap[i + side * k] = (uint8_t)tile;
        }
    terrain_set_lod_tolerance(t, g_run_options.detail_tolerance > 0.0f ? g_run_options.detail_tolerance : 0.02f);
    terrain_lod_init(t);
    if (!terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET))
        return 0;
    ground_choose_render_mode(t, mode);
    t->has_normal_map = 0;
    if (t->render_mode >= 2)
        ground_build_atlas(t);
    ground_make_placeholders(t);
    return t->render_mode == mode;
}

inline void procedural_ground_free(Terrain *t, ProceduralGround *g)
{
    terrain_free(t);
    for (int i = 0; i < 4; i++) {
        gl_ground_delete_texture(g->textures[i]);
        free(g->images[i]);
        g->images[i] = nullptr;
        g->textures[i] = 0;
    }
}
