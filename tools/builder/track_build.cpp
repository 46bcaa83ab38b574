// The builder steps of the tracks: the assets every track shares, then each track folder whole
// (tiles, lighting, ground, objects, scenery, map), every file written by the program's own writers
// where it has them and read back through its readers.
#include "tools/builder/track_assets_internal.h"

#include "track/ground_files.h"
#include "track/terrain.h"

#include <cstdio>
#include <memory>

bool build_track_assets(const BuilderContext &ctx)
{
    return track_write_sky(ctx) && track_write_pictures(ctx) && track_write_models(ctx);
}

bool build_tracks(const BuilderContext &ctx)
{
    for (const TrackDesign &design : track_designs()) {
        TrackPlan plan;
        if (!track_plan_build(design, &plan))
            return false;
        std::unique_ptr<Terrain> terrain(new Terrain());
        terrain_reset(terrain.get());
        const std::string folder = design.folder;
        bool ok = track_write_tiles(ctx, design) &&
                  builder_write_text(ctx, folder + "/lighting", track_lighting_text()) &&
                  track_write_ground(ctx, plan, terrain.get()) && track_write_objects(ctx, plan, terrain.get()) &&
                  track_write_scenery(ctx, plan, terrain.get()) && track_write_map(ctx, plan, terrain.get());
        terrain_free(terrain.get());
        if (!ok) {
            fprintf(stderr, "kv_build_data: track %s failed\n", design.folder);
            return false;
        }
    }
    return true;
}
