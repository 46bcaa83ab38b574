// A track's scenery files, each read back through the program's reader:
//   <track>/lighting  a low afternoon sun in the north-west with its lens flare, light haze
//   <track>/cameras   two or three trackside cameras, every timing gate mapped to one
//   <track>/flaggers  the starter's board at the gate, the lap board, a flagger at every other gate
//   <track>/desc      the display name and a line about the track
#include "tools/builder/track_build_internal.h"

#include "core/core.h"
#include "track/lighting.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/objects_internal.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

const float k_track_sun[3] = {-0.55f, 0.42f, -0.72f};

namespace {

std::string number(float v)
{
    char text[32];
    snprintf(text, sizeof text, "%g", (double)v);
    return text;
}

std::string point(float x, float y, float z)
{
    return "[" + number(x) + " " + number(y) + " " + number(z) + "]";
}

void beside(const TrackPlan &plan, float s, float l, float *x, float *z)
{
    const CentreSample c = track_plan_at(plan, s);
    *x = c.x + c.tz * l;
    *z = c.z - c.tx * l;
}

// Which side of the loop is the outside at s: -1 right, 1 left (the left on straights).
float outside(const TrackPlan &plan, float s)
{
    return track_plan_at(plan, s).bank > 0.05f ? -1.0f : 1.0f;
}

// The sample of the plan's height grid nearest (x, z) is clear of every part of the loop by more than
// the edge blend.
bool clear_of_the_loop(const TrackPlan &plan, float x, float z)
{
    const float spacing = plan.design->spacing;
    const int i = (int)(x / spacing + 0.5f), k = (int)(z / spacing + 0.5f);
    if (i < 2 || k < 2 || i >= plan.size - 2 || k >= plan.size - 2)
        return false;
    return plan.near_l[(size_t)k * (size_t)plan.size + (size_t)i] >= k_track_far;
}

// Where the billboards of a track folder stand (its trees among them), read back through the reader.
std::vector<std::pair<float, float>> billboard_spots(const std::string &folder)
{
    track_objects_init();
    track_read_billboards((folder + "/billboards").c_str());
    std::vector<std::pair<float, float>> spots;
    for (int i = first_file_billboard; i < g_billboards.count; i++) {
        const Billboard *b = (const Billboard *)grow_array_at(&g_billboards, i);
        spots.push_back({b->x, b->z});
    }
    track_objects_free();
    return spots;
}

bool clear_of_billboards(const std::vector<std::pair<float, float>> &spots, float x, float z, float reach)
{
    for (const auto &s : spots)
        if ((s.first - x) * (s.first - x) + (s.second - z) * (s.second - z) < reach * reach)
            return false;
    return true;
}

// No billboard stands within reach of the line of sight from (x, z) to (tx, tz) (seen from above).
bool clear_sight(const std::vector<std::pair<float, float>> &spots, float x, float z, float tx, float tz, float reach)
{
    const float dx = tx - x, dz = tz - z, len2 = dx * dx + dz * dz;
    if (!(len2 > 0.0f))
        return true;
    for (const auto &s : spots) {
        const float t = ((s.first - x) * dx + (s.second - z) * dz) / len2;
        if (t <= 0.0f || t >= 1.0f)
            continue;
        const float ex = x + t * dx - s.first, ez = z + t * dz - s.second;
        if (ex * ex + ez * ez < reach * reach)
            return false;
    }
    return true;
}

// The trackside cameras: two on the short track, three on the long one, each on a 30 ft tower watching
// a stretch of the lap and taking the gates at the end of its stretch (the broadcast view follows a
// rider with the camera of the next gate it has to pass). A camera stands near the middle of its
// stretch where the loop is clear of it and no tree or banner stands close by, choosing the place whose
// lines of sight to its stretch the fewest trees cross.
std::string cameras_text(const TrackPlan &plan, const std::string &folder)
{
    const TrackDesign &d = *plan.design;
    const std::vector<float> gates = track_gate_positions(plan);
    const std::vector<std::pair<float, float>> spots = billboard_spots(folder);
    const int n = (int)gates.size(), cameras = d.ground == GROUND_FIELD ? 2 : 3;
    const float tree_reach = d.ground == GROUND_FIELD ? 25.0f : 45.0f;
    std::string out;
    for (int c = 0; c < cameras; c++) {
        const int first = c * n / cameras, end = (c + 1) * n / cameras;
        // The stretch runs from the gate before the first one to the last one.
        const float from = gates[(size_t)((first + n - 1) % n)], to = gates[(size_t)(end - 1)];
        const float length = track_plan_ahead(plan, from, to);
        // Of the places clear of the loop and the billboards, the one that sees most of its stretch
        // over the trees' feet (the first of equals).
        float x = 0, z = 0;
        int best = -1;
        for (float along : {0.5f, 0.4f, 0.6f, 0.3f, 0.7f, 0.2f, 0.8f})
            for (float extra : {12.0f, 30.0f, 60.0f, 100.0f, 150.0f})
                for (float side : {1.0f, -1.0f}) {
                    const float s = track_plan_wrap(plan, from + along * length);
                    const float edge = track_half_width_at(d, plan, s) + d.blend;
                    float cx, cz;
                    beside(plan, s, side * outside(plan, s) * (edge + extra), &cx, &cz);
                    if (!clear_of_the_loop(plan, cx, cz) || !clear_of_billboards(spots, cx, cz, tree_reach))
                        continue;
                    int seen = 0;
                    for (int k = 1; k < 10; k++) {
                        const CentreSample m = track_plan_at(plan, track_plan_wrap(plan, from + 0.1f * (float)k * length));
                        seen += clear_sight(spots, cx, cz, m.x, m.z, 10.0f);
                    }
                    if (seen > best) {
                        best = seen;
                        x = cx;
                        z = cz;
                    }
                }
        if (best < 0) {
            const float s = track_plan_wrap(plan, from + 0.5f * length);
            beside(plan, s, outside(plan, s) * (track_half_width_at(d, plan, s) + d.blend + 12.0f), &x, &z);
        }
        out += "gate";
        for (int g = first; g < end; g++)
            out += " " + std::to_string(g);
        out += "\n";
        out += "fov " + number(d.ground == GROUND_FIELD ? 60.0f : 50.0f) + "\n";
        out += "autofovsize 24\n";
        out += "addcamera " + number(x) + " 30 " + number(z) + "\n";
    }
    return out;
}

std::string flaggers_text(const TrackPlan &plan)
{
    const TrackDesign &d = *plan.design;
    const std::string t = "@" TRACKSIDE "/";
    std::string out;
    // The starter's board beside the right end of the gate: it stands 6 ft up, and drops out of
    // sight over half a second once the gate has fallen.
    float x, z;
    beside(plan, d.gate_s + 4.0f, -(d.pad_half_width + 3.0f), &x, &z);
    out += point(x, 6, z) + " " + point(x, -4, z) + " 2.5 1.4 0.5 " + t + "board_30.png " + t + "board_5.png " + t +
           "board_5_side.png " + t + "board_drop.png " + t + "board_blank.png\n";
    // The lap board by the finish line.
    beside(plan, d.finish_s, d.pad_half_width + 4.0f, &x, &z);
    out += point(x, 5, z) + " 3 1.2 " + t + "lap_board.png " + t + "lap_half.png " + t + "lap_last.png " + t +
           "lap_finish.png\n";
    // A flagger at every other gate, watching the section up to it and the one after.
    const std::vector<float> gates = track_gate_positions(plan);
    const int n = (int)gates.size();
    for (int g = 0; g + 1 < n; g += 2) {
        const float s = gates[(size_t)g] - 15.0f;
        beside(plan, s, outside(plan, s) * (track_half_width_at(d, plan, s) + 7.0f), &x, &z);
        out += point(x, 0, z) + " 6 0.6 " + std::to_string(g) + " " + std::to_string((g + 1) % n) + " -1 -1 " + t +
               "flagger.png " + t + "flagger_alert.png\n";
    }
    return out;
}

bool check_scenery(const TrackDesign &d, const std::string &folder, int gates)
{
    // The readers need the checkpoints to clamp the flaggers' gate numbers.
    track_objects_init();
    grow_array_free(&g_flaggers);
    grow_array_init(&g_flaggers, sizeof(Flagger));
    track_read_timing_gates((folder + "/timing_gates").c_str());
    track_read_flaggers((folder + "/flaggers").c_str());
    track_read_cameras((folder + "/cameras").c_str());
    bool mapped = true;
    for (int g = 0; g < gates; g++)
        mapped = mapped && g_gate_cameras[g] >= 0 && g_gate_cameras[g] < g_track_cameras.count;
    const int cameras = d.ground == GROUND_FIELD ? 2 : 3;
    const bool ok = g_starter_board.billboard >= 0 && g_lap_board.billboard >= 0 && g_flaggers.count == gates / 2 &&
                    g_track_cameras.count == cameras && mapped;
    track_objects_free();
    grow_array_free(&g_flaggers);
    if (!ok)
        fprintf(stderr, "kv_build_data: the flaggers or cameras of %s do not read back\n", d.folder);
    return ok;
}

} // namespace

std::string track_lighting_text()
{
    const std::string t = "@" TRACKSIDE "/";
    const std::string sun = point(k_track_sun[0], k_track_sun[1], k_track_sun[2]);
    return "sun_vector " + sun + "\n"
           "sun_color [1 0.95 0.85]\n"
           "ambient [0.55 0.56 0.6]\n"
           "global_ambient [0.2 0.2 0.22]\n"
           "near_plane 0.5\n"
           "far_plane 5000\n"
           "dynamic_lighting 1\n"
           "flare_element [0 1] [1 1 0.9] 0.3 " + t + "flare_glow.png\n"
           "flare_element [0 0.55] [0.6 0.8 1] 0.07 " + t + "flare_ring.png\n"
           "flare_element [0 -0.2] [1 0.75 0.45] 0.05 " + t + "flare_hex.png\n"
           "flare_element [0 -0.6] [0.55 1 0.6] 0.12 " + t + "flare_ring.png\n"
           "flare_element [0.02 -1] [0.8 0.6 1] 0.08 " + t + "flare_hex.png\n"
           "flare_vector " + sun + "\n"
           "fog [0.78 0.84 0.92] 0.0003\n";
}

bool track_write_scenery(const BuilderContext &ctx, const TrackPlan &plan, const Terrain *terrain)
{
    const TrackDesign &d = *plan.design;
    const std::string folder = std::string(d.folder);
    const std::string desc =
        std::string(d.display_name) + "\n" +
        (d.ground == GROUND_FIELD
             ? "A short motocross loop on a rolling field: a wide start, berms, a table-top, whoops and a double.\n"
             : "A long loop on a valley floor between steep hills: tables, whoops, a big double, rollers and "
               "a step-up.\n");
    Terrain *saved = g_terrain;
    g_terrain = (Terrain *)terrain;
    const bool ok = builder_write_text(ctx, folder + "/cameras", cameras_text(plan, ctx.game_dir + "/" + folder)) &&
                    builder_write_text(ctx, folder + "/flaggers", flaggers_text(plan)) &&
                    builder_write_text(ctx, folder + "/desc", desc) &&
                    check_scenery(d, ctx.game_dir + "/" + folder, (int)track_gate_positions(plan).size());
    g_terrain = saved;
    return ok;
}
