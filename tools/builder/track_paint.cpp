// Painting a track's ground: grass everywhere, dirt over the riding surface and a foot past its edge
// with the transition tiles fitted by the program's own tile_paint, mud patches on the racing line;
// and the decals: the finish line across the track, ruts through the berms and dark patches where
// the jumps land.
#include "tools/builder/track_build_internal.h"

#include "core/core.h"
#include "track/terrain.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstring>

namespace {

// The nearest loop point of tile cell (ci, ck): the fields at its centre sample.
bool cell_near(const TrackPlan &plan, int ci, int ck, float *s, float *l)
{
    const size_t at = (size_t)(2 * ci + 1) + (size_t)plan.size * (size_t)(2 * ck + 1);
    *s = plan.near_s[at];
    *l = plan.near_l[at];
    return *l != k_track_far;
}

void add_decal(Terrain *t, float x, float z, float angle, float size, float aspect, const char *name)
{
    Decal d;
    memset(&d, 0, sizeof d);
    d.x = x;
    d.z = z;
    d.angle = angle;
    d.size = size;
    d.aspect = aspect;
    d.name = pool_string(name);
    grow_array_append(&t->decals, &d);
}

// Angle of a decal whose length runs along (x, z): its length axis is (sin a, cos a).
float along_angle(float x, float z)
{
    return track_atan2(x, z);
}

} // namespace

void track_paint_tiles(const TrackPlan &plan, Terrain *t)
{
    const TrackDesign &d = *plan.design;
    const int side = terrain_tiles_side(d.level);
    memset(t->tilemap, TILE_GRASS, terrain_tilemap_bytes(d.level));
    for (int ck = 0; ck < side; ck++)
        for (int ci = 0; ci < side; ci++) {
            float s, l;
            if (cell_near(plan, ci, ck, &s, &l) && std::fabs(l) <= track_half_width_at(d, plan, s) + 1.0f)
                tile_paint(t, ci, ck, TILE_DIRT);
        }
    // Mud: an oval on the racing line, 40 ft long and most of the track wide, clear of the edges so
    // that every cell round it is plain dirt and takes a dirt-to-mud transition.
    for (const TrackMark &m : d.puddles) {
        const float ps = track_mark_s(plan, m);
        const float half_length = 20.0f, half_width = d.half_width - 5.0f;
        for (int ck = 0; ck < side; ck++)
            for (int ci = 0; ci < side; ci++) {
                float s, l;
                if (!cell_near(plan, ci, ck, &s, &l))
                    continue;
                float u = track_plan_ahead(plan, ps, s);
                if (u > 0.5f * plan.length)
                    u -= plan.length;
                const float e = (u / half_length) * (u / half_length) + (l / half_width) * (l / half_width);
                if (e <= 1.0f)
                    tile_paint(t, ci, ck, TILE_MUD);
            }
    }
}

void track_place_decals(const TrackPlan &plan, Terrain *t)
{
    const TrackDesign &d = *plan.design;
    decal_bins_setup(t);
    // The finish line: its length across the track, three feet wide.
    {
        const CentreSample c = track_plan_at(plan, d.finish_s);
        const float across = 2.0f * track_half_width_at(d, plan, d.finish_s);
        add_decal(t, c.x, c.z, along_angle(c.tz, -c.tx), across, 3.0f / across, "@" TRACKSIDE "/finish.png");
    }
    // Ruts through every berm: on its outside half where the banking is steepest, every 24 ft.
    const int every = (int)(24.0f / plan.step);
    for (size_t i = 0; i < plan.centre.size(); i += (size_t)every) {
        const CentreSample &c = plan.centre[i];
        if (std::fabs(c.bank) < 0.2f)
            continue;
        const float out = c.bank > 0.0f ? -1.0f : 1.0f; // right of a left turn
        const float l = out * 0.45f * d.half_width;
        add_decal(t, c.x + c.tz * l, c.z - c.tx * l, along_angle(c.tx, c.tz), 26.0f, 0.3f,
                  "@" TRACKSIDE "/ruts.png");
    }
    // Scuffed patches where the tables land.
    for (const TrackFeature &f : d.features) {
        if (f.kind != FEATURE_TABLE || f.down < 15.0f)
            continue;
        const float s = track_mark_s(plan, f.start) + f.up + f.top + f.down;
        const CentreSample c = track_plan_at(plan, s);
        add_decal(t, c.x, c.z, along_angle(c.tx, c.tz), 20.0f, 0.8f, "@" TRACKSIDE "/scuff.png");
    }
}
