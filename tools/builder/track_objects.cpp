// A track's objects, written by the program's own writers and read back through its readers:
//   <track>/timing_gates  the starting gate across the start pad, a timing gate after every section
//                         and the finish line past the gate, both lap lists
//   <track>/billboards    trees round the course, banners along the straights, flags on the berms
//   <track>/statues       hay bales lining the berms, tyre stacks at the jumps, a tent by the start
// and, for the practice track, the seeds of the billboards, statues and timing_gates fuzz targets.
#include "tools/builder/track_build_internal.h"

#include "core/core.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "tests/support/whole_file.h"
#include "track/objects_internal.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A point beside the loop: l feet to the left of the direction of travel at s.
void beside(const TrackPlan &plan, float s, float l, float *x, float *z)
{
    const CentreSample c = track_plan_at(plan, s);
    *x = c.x + c.tz * l;
    *z = c.z - c.tx * l;
}

// The heading that turns a model's x axis along the direction of travel at s.
float heading_along(const TrackPlan &plan, float s)
{
    const CentreSample c = track_plan_at(plan, s);
    return track_atan2(-c.tz, c.tx);
}

void add_start_gates(const TrackPlan &plan)
{
    TrackTiming &t = g_track_timing;
    const int places = plan.design->gate_places;
    for (int g = 0; g < places; g++) {
        float x, z, a;
        track_start_place(plan, g, &x, &z, &a);
        t.start_gate_position[g][0] = x;
        t.start_gate_position[g][1] = 0.0f;
        t.start_gate_position[g][2] = z;
        t.start_gate_angle[g] = a;
        // The statue stands where the reader puts it: 3 ft ahead of the place.
        t.start_gate_statue[g] = statue_create(x - 3.0f * track_sin(a), 0.0f, z - 3.0f * track_cos(a), a,
                                               START_GATE_MODEL, START_GATE_TEXTURE, START_GATE_SHAPE);
    }
    t.start_gate_count = places;
}

void add_checkpoints(const TrackPlan &plan)
{
    const TrackDesign &d = *plan.design;
    TrackTiming &t = g_track_timing;
    const std::vector<float> gates = track_gate_positions(plan);
    const int n = (int)gates.size();
    t.checkpoints = (Checkpoint *)alloc_or_exit((size_t)n * sizeof(Checkpoint));
    for (int i = 0; i < n; i++) {
        const CentreSample c = track_plan_at(plan, gates[(size_t)i]);
        Checkpoint &k = t.checkpoints[i];
        k = Checkpoint{};
        k.radius = track_half_width_at(d, plan, gates[(size_t)i]) + 4.0f;
        k.centre[0] = c.x;
        k.centre[1] = terrain_height_at(g_terrain, c.x, c.z);
        k.centre[2] = c.z;
        k.direction[0] = c.tx * k.radius; // as long as the radius, y = 0, as the editor makes them
        k.direction[2] = c.tz * k.radius;
    }
    t.checkpoint_count = n;
    // Every lap, the first included, passes every gate in order and times each; the finish line
    // comes last.
    t.lap_sequence = (int32_t *)alloc_or_exit(2 * (size_t)n * sizeof(int32_t));
    for (int i = 0; i < n; i++)
        t.lap_sequence[i] = t.lap_sequence[n + i] = i;
    t.first_lap_count = t.normal_lap_count = n;
    t.first_lap_timed = t.normal_lap_timed = n;
}

void add_statues(const TrackPlan &plan)
{
    const TrackDesign &d = *plan.design;
    first_file_statue = g_statues.count;
    // The tent by the start pad, on its left, facing the track.
    {
        float x, z;
        beside(plan, d.gate_s - 30.0f, d.pad_half_width + d.blend + 12.0f, &x, &z);
        statue_create(x, 0.0f, z, heading_along(plan, d.gate_s), "@" TRACKSIDE "/tent.qm", "@" TRACKSIDE "/tent.png",
                      nullptr);
    }
    // Hay bales along the outside of every berm, every 9 ft.
    const int every = (int)(9.0f / plan.step);
    for (size_t i = 0; i < plan.centre.size(); i += (size_t)every) {
        const CentreSample &c = plan.centre[i];
        if (std::fabs(c.bank) < 0.3f)
            continue;
        const float s = (float)i * plan.step;
        const float l = (c.bank > 0.0f ? -1.0f : 1.0f) * (d.half_width + 4.0f);
        float x, z;
        beside(plan, s, l, &x, &z);
        statue_create(x, 0.0f, z, heading_along(plan, s), "@" TRACKSIDE "/haybale.qm", "@" TRACKSIDE "/haybale.png",
                      "@" TRACKSIDE "/haybale.shp");
    }
    // Tyre stacks either side of every take-off.
    for (const TrackFeature &f : d.features) {
        if (f.kind != FEATURE_TABLE || f.up < 12.0f)
            continue;
        const float s = track_mark_s(plan, f.start);
        for (float side : {-1.0f, 1.0f}) {
            float x, z;
            beside(plan, s, side * (d.half_width + 5.0f), &x, &z);
            statue_create(x, 0.0f, z, 0.0f, "@" TRACKSIDE "/tyres.qm", "@" TRACKSIDE "/tyres.png",
                          "@" TRACKSIDE "/tyres.shp");
        }
    }
}

// Far enough from the loop for a tree: outside its edge blend with room to spare.
bool clear_of_track(const TrackPlan &plan, float x, float z, float margin)
{
    const TrackDesign &d = *plan.design;
    const float sp = d.spacing;
    const int i = (int)track_clamp(x / sp + 0.5f, 0.0f, (float)(plan.size - 1));
    const int k = (int)track_clamp(z / sp + 0.5f, 0.0f, (float)(plan.size - 1));
    const size_t at = (size_t)i + (size_t)plan.size * (size_t)k;
    const float l = plan.near_l[at];
    if (l != k_track_far && std::fabs(l) < track_half_width_at(d, plan, plan.near_s[at]) + d.blend + margin)
        return false;
    // The fields reach only as far as the blend: test a ring of points round the tree too.
    static const float k_ring[8][2] = {{1, 0}, {0.7071f, 0.7071f}, {0, 1}, {-0.7071f, 0.7071f},
                                       {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
    for (const auto &r : k_ring) {
        const int ri = (int)track_clamp((x + r[0] * margin) / sp + 0.5f, 0.0f, (float)(plan.size - 1));
        const int rk = (int)track_clamp((z + r[1] * margin) / sp + 0.5f, 0.0f, (float)(plan.size - 1));
        if (plan.near_l[(size_t)ri + (size_t)plan.size * (size_t)rk] != k_track_far)
            return false;
    }
    return true;
}

void add_trees(const TrackPlan &plan)
{
    const TrackDesign &d = *plan.design;
    const float world = d.spacing * (float)(plan.size - 1);
    const bool field = d.ground == GROUND_FIELD;
    const float cell = field ? 30.0f : 70.0f;
    const int cells = (int)(world / cell);
    static const char *const k_tints[] = {"", "#d8f0c8#", "#f0ffd0#", "#c0d8b0#"};
    for (int k = 0; k < cells; k++)
        for (int i = 0; i < cells; i++) {
            const float x = track_clamp(((float)i + track_hash(i, k, d.salt + 40)) * cell, 8.0f, world - 8.0f);
            const float z = track_clamp(((float)k + track_hash(i, k, d.salt + 41)) * cell, 8.0f, world - 8.0f);
            // Thick on the field's banks and the valley's lower slopes, sparse on open ground.
            const float natural = track_natural_height(d, x, z);
            const float floor = field ? 25.0f : 90.0f;
            const float density = natural > floor ? (field ? 0.7f : 0.3f) : (field ? 0.12f : 0.06f);
            if (track_hash(i, k, d.salt + 42) > density || !clear_of_track(plan, x, z, 10.0f))
                continue;
            if (!field && natural > 330.0f)
                continue; // bare tops
            const float height = 24.0f + 18.0f * track_hash(i, k, d.salt + 43);
            std::string name = std::string(k_tints[(i + 3 * k) & 3]) + "@" TRACKSIDE "/tree.png";
            billboard_create(x, -0.5f, z, height, 0.55f, name.c_str());
        }
}

void add_billboards(const TrackPlan &plan)
{
    const TrackDesign &d = *plan.design;
    first_file_billboard = g_billboards.count;
    // Banners on the straights, every 90 ft, alternating sides; flags on the outside of the berms.
    static const char *const k_flag_tints[] = {"#ff3020#", "#ffd020#", "#3080ff#", "#ffffff#"};
    int banner = 0, flag = 0;
    const int straight_every = (int)(90.0f / plan.step), berm_every = (int)(36.0f / plan.step);
    for (size_t i = 0; i < plan.centre.size(); i++) {
        const CentreSample &c = plan.centre[i];
        const float s = (float)i * plan.step;
        float x, z;
        if (std::fabs(c.bank) < 0.02f && i % (size_t)straight_every == 0) {
            const float l = (banner++ % 2 ? 1.0f : -1.0f) * (track_half_width_at(d, plan, s) + 6.0f);
            beside(plan, s, l, &x, &z);
            billboard_create(x, 0.5f, z, 3.0f, 3.5f, "@" TRACKSIDE "/banner.png");
        } else if (std::fabs(c.bank) >= 0.3f && i % (size_t)berm_every == 0) {
            const float l = (c.bank > 0.0f ? -1.0f : 1.0f) * (d.half_width + 8.0f);
            beside(plan, s, l, &x, &z);
            std::string name = std::string(k_flag_tints[flag++ % 4]) + "@" TRACKSIDE "/flag.png";
            billboard_create(x, 0.0f, z, 7.0f, 0.45f, name.c_str());
        }
    }
    add_trees(plan);
}

bool seed(const BuilderContext &ctx, const char *target, const char *name, const std::string &bytes)
{
    return builder_write_seed(ctx, target, name, bytes.data(), bytes.size());
}

bool write_seeds(const BuilderContext &ctx, const std::string &folder)
{
    std::string billboards, statues, gates;
    if (!read_whole_file(folder + "/billboards", &billboards) ||
        !read_whole_file(folder + "/statues", &statues) || !read_whole_file(folder + "/timing_gates", &gates))
        return false;
    std::string many_gates = "startinggate:\n";
    for (int i = 0; i < TRACK_MAX_START_GATES + 1; i++)
        many_gates += "[" + std::to_string(i) + " 0 0] " + std::to_string(i % 9 - 4) + "\n";
    many_gates += "checkpoints:\n10 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n";
    return seed(ctx, "billboards", "practice", billboards) &&
           seed(ctx, "billboards", "tints", "[1 0 1] 2 1 #ff80zz#a.png\n[2 0 2] 2 1 #ff8000b.png\n"
                                            "[3 0 3] 2 1 #ffffff##123456#c.png\n[4 0 4] 2 1 #000000#\n") &&
           seed(ctx, "billboards", "bad", "[1e999 0 1] 2 1 a.png\n[1 0 1] 2 1\n") &&
           seed(ctx, "statues", "practice", statues) &&
           seed(ctx, "statues", "names", "[1 0 1] 0 null null null\n[2 0 2] 200 a.qm b.png c.shp\n"
                                         "[3 0 3] -7 a.qm b.png\n[4 0 4] 4 @models/sample_lod.qm null null\n") &&
           seed(ctx, "timing_gates", "practice", gates) &&
           seed(ctx, "timing_gates", "many_gates", many_gates) &&
           seed(ctx, "timing_gates", "laps", "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 9] [0 0 1]\n"
                                             "firstlap:\n-5 7 100007 2147483647\nnormallap:\n1 100000\n") &&
           seed(ctx, "timing_gates", "no_laps", "startinggate:\n[1 2 3] 4.0 a.qm\n  checkpoints:\t\n"
                                                "1 [0 0 0] [0 0 1]\nfirstlap:\n100000\nnormallap:\n0\n");
}

} // namespace

void track_start_place(const TrackPlan &plan, int g, float *x, float *z, float *angle)
{
    const TrackDesign &d = *plan.design;
    const float l = ((float)g - 0.5f * (float)(d.gate_places - 1)) * d.place_spacing;
    beside(plan, d.gate_s, l, x, z);
    // A rider at angle a faces (-sin a, -cos a): along the direction of travel.
    const CentreSample c = track_plan_at(plan, d.gate_s);
    *angle = track_atan2(-c.tx, -c.tz);
}

std::vector<float> track_gate_positions(const TrackPlan &plan)
{
    std::vector<float> s;
    for (const TrackMark &m : plan.design->checkpoints)
        s.push_back(track_mark_s(plan, m));
    s.push_back(track_plan_wrap(plan, plan.design->finish_s));
    return s;
}

bool track_write_objects(const BuilderContext &ctx, const TrackPlan &plan, Terrain *terrain)
{
    const TrackDesign &d = *plan.design;
    const std::string folder = ctx.game_dir + "/" + d.folder;
    Terrain *saved = g_terrain;
    g_terrain = terrain;
    track_objects_init();
    add_start_gates(plan);
    add_checkpoints(plan);
    add_statues(plan);
    add_billboards(plan);
    const std::string billboards = folder + "/billboards", statues = folder + "/statues",
                      gates = folder + "/timing_gates";
    bool ok = track_write_billboards_to(billboards.c_str()) && track_write_statues_to(statues.c_str()) &&
              track_write_timing_gates_to(gates.c_str());
    const int billboard_count = g_billboards.count - first_file_billboard;
    const int statue_count = g_statues.count - first_file_statue;
    const int gate_count = g_track_timing.checkpoint_count;
    track_objects_free();
    track_objects_init();
    if (ok) {
        track_read_timing_gates(gates.c_str());
        ok = g_track_timing.start_gate_count == d.gate_places && g_track_timing.checkpoint_count == gate_count &&
             track_timed_segment_count() == 2 * gate_count;
        ok = ok && track_read_statues(statues.c_str()) == statue_count;
        ok = ok && track_read_billboards(billboards.c_str()) == billboard_count;
    }
    track_objects_free();
    g_terrain = saved;
    if (!ok) {
        fprintf(stderr, "kv_build_data: the objects of %s do not read back\n", d.folder);
        return false;
    }
    return d.level != TERRAIN_MIN_LEVEL || write_seeds(ctx, folder);
}
