// A track's scenery files, each read back through the program's reader:
//   <track>/lighting  a low afternoon sun in the north-west with its lens flare, light haze
//   <track>/cameras   a trackside camera over every timing gate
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

std::string cameras_text(const TrackPlan &plan)
{
    const TrackDesign &d = *plan.design;
    const std::vector<float> gates = track_gate_positions(plan);
    std::string out;
    for (size_t g = 0; g < gates.size(); g++) {
        // Back along the loop from the gate and well outside it, looking on at the riders.
        const float s = gates[g] - 40.0f;
        float x, z;
        beside(plan, s, outside(plan, s) * (track_half_width_at(d, plan, s) + d.blend + 6.0f), &x, &z);
        out += "gate " + std::to_string(g) + "\n";
        out += "fov " + number(d.ground == GROUND_FIELD ? 60.0f : 50.0f) + "\n";
        out += "autofovsize 12\n";
        out += "addcamera " + number(x) + " 14 " + number(z) + "\n";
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
           "board_5_side.png " + t + "board_5_side.png " + t + "board_blank.png\n";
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
    const bool ok = g_starter_board.billboard >= 0 && g_lap_board.billboard >= 0 && g_flaggers.count == gates / 2 &&
                    g_track_cameras.count == gates && g_gate_cameras[gates - 1] == gates - 1;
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
    const bool ok = builder_write_text(ctx, folder + "/cameras", cameras_text(plan)) &&
                    builder_write_text(ctx, folder + "/flaggers", flaggers_text(plan)) &&
                    builder_write_text(ctx, folder + "/desc", desc) &&
                    check_scenery(d, ctx.game_dir + "/" + folder, (int)track_gate_positions(plan).size());
    g_terrain = saved;
    return ok;
}
