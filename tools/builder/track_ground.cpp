// A track's ground files, written by the program's terrain_save_to: the heights of the plan as the
// loader will read them back, the tilemap painted along the loop with the track's own tile table,
// the decals, and the shading lit by terrain_relight_cells under the track's "lighting" file.
#include "tools/builder/track_build_internal.h"

#include "core/core.h"
#include "core/stream.h"
#include "track/ground_files.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/track_load.h"
#include "track/terrain_internal.h"

#include <cstdio>

namespace {

unsigned no_texture(const char *)
{
    return 0;
}

int no_image(const char *, unsigned char **, int *, int *)
{
    return 0;
}

// The plan's heights as 16-bit samples between the lowest and highest, read back the way the
// loader reads them, so that the shading is lit from the ground a race will ride on.
void set_heights(const TrackPlan &plan, Terrain *t)
{
    const size_t n = plan.heights.size();
    float lowest = plan.heights[0], highest = plan.heights[0];
    for (float h : plan.heights) {
        lowest = h < lowest ? h : lowest;
        highest = h > highest ? h : highest;
    }
    const float range = highest - lowest, scale = 1.0f / range;
    for (size_t i = 0; i < n; i++) {
        const float v = (plan.heights[i] - lowest) * scale * 65535.0f + 0.5f;
        const int q = v >= 65535.0f ? 65535 : (v > 0.0f ? (int)v : 0);
        t->heights[i] = q == 65535 ? highest : lowest + (float)q * range * (1.0f / 65535.0f);
    }
    t->min_height = lowest;
    t->max_height = highest;
}

// The tile words of the track's tile table, read through the program's reader (no textures).
bool read_tiles(const std::string &folder, Terrain *t)
{
    TileTextureLoaders saved = g_tile_loaders;
    g_tile_loaders = {no_texture, no_image};
    Stream *s = stream_open((folder + "/tileinfo").c_str(), "rb");
    if (s) {
        tileinfo_read(t, s);
        stream_close(s);
    }
    g_tile_loaders = saved;
    return s && t->tile_count == TILE_COUNT;
}

} // namespace

bool track_write_ground(const BuilderContext &ctx, const TrackPlan &plan, Terrain *t)
{
    const TrackDesign &d = *plan.design;
    const std::string folder = ctx.game_dir + "/" + d.folder;
    terrain_reset(t);
    if (!terrain_set_dimensions(t, d.level, d.spacing))
        return false;
    terrain_allocate_grids(t);
    set_heights(plan, t);
    if (!read_tiles(folder, t)) {
        fprintf(stderr, "kv_build_data: the tiles of %s do not read back\n", d.folder);
        return false;
    }
    track_paint_tiles(plan, t);
    track_place_decals(plan, t);
    track_read_lighting((folder + "/lighting").c_str());
    terrain_relight_cells(t, 0, 0, t->size - 1, t->size - 1);
    if (!terrain_save_to(t, folder.c_str())) {
        fprintf(stderr, "kv_build_data: the ground of %s could not be saved\n", d.folder);
        return false;
    }
    return true;
}
