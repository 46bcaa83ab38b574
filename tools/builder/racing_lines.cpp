// The builder step of the racing lines: "lines_novice", "lines_amateur" and "lines_expert" of every
// sample track, so computer riders race on a fresh install, and the seeds of the lines-file fuzz target.
//
// Per track the designed lines of each skill go into the store and, from there, into the lines file of
// a private home folder; computer riders then race them in the headless harness, and per segment the
// stretch a bike really rode replaces the designed line when it was faster than the riders' mean
// along it. Every line of the data folder starts proven: 5 clean runs in its own time.
#include "tools/builder/lines_build_internal.h"

#include "bike/bike_startup.h"
#include "core/stream.h"
#include "game/race_harness_internal.h"
#include "game/race_start.h"
#include "game/racing_lines.h"
#include "game/route_planning.h"
#include "game/shell.h"
#include "tests/support/temp_folder.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ode/ode.h>

namespace {

const int k_riders = 2; // riders of each proving race
const float k_ridden_reach = 4.0f; // feet a ridden line may stray from the designed one

// The proving races are left out of builds under the sanitizers, where the physics runs some twenty
// times slower: their data folders hold the designed lines.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LINES_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_LINES_SANITIZED 1
#endif
bool proving_races()
{
#ifdef KV_LINES_SANITIZED
    return false;
#else
    return true;
#endif
}

// The riders' mean own time along a line over the harness's runs (the built-in runs taken off).
int tested_mean(const BuiltLine &tested, const BuiltLine &designed)
{
    int runs = tested.runs - designed.runs;
    if (runs <= 0)
        return RACING_LINE_EMPTY_TIME;
    return (tested.own_time_sum - designed.own_time_sum) / runs;
}

// The largest horizontal distance from a point of the ridden line to the designed one.
float farthest_from(const BuiltLine &ridden, const BuiltLine &designed)
{
    float worst = 0;
    for (const LinePoint &p : ridden.points) {
        float best = 1e30f;
        for (size_t i = 0; i + 1 < designed.points.size(); i++) {
            const LinePoint &a = designed.points[i], &b = designed.points[i + 1];
            const float ex = b.x - a.x, ez = b.z - a.z, len = ex * ex + ez * ez;
            float t = len > 0 ? ((p.x - a.x) * ex + (p.z - a.z) * ez) / len : 0.0f;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            const float dx = a.x + ex * t - p.x, dz = a.z + ez * t - p.z;
            best = std::fmin(best, dx * dx + dz * dz);
        }
        worst = std::fmax(worst, best);
    }
    return std::sqrt(worst);
}

RacingLine view_of(const BuiltLine &line)
{
    RacingLine r{};
    r.points = const_cast<LinePoint *>(line.points.data());
    r.point_count = (int)line.points.size();
    return r;
}

// Per segment the fastest ridden stretch that beat the riders' mean along the designed line and kept
// close to it; a ridden line that does not flow from the line before it or into the line after it
// gives way to the designed one again (the designed lines of a loop all flow into each other). The
// two-segment times follow from the chosen lines' own times; every line is proven.
LineSet keep_faster(const LineSet &designed, const LineSet &tested,
                    const std::vector<std::vector<BuiltLine>> &ridden, int *kept)
{
    const int segments = (int)designed.size(), n = segments / 2;
    auto next_of = [&](int g) { return g + 1 < segments ? g + 1 : n; };
    LineSet out = designed;
    std::vector<bool> is_ridden((size_t)segments, false);
    for (int g = 0; g < segments; g++) {
        int best = tested_mean(tested[(size_t)g], designed[(size_t)g]);
        for (const BuiltLine &r : ridden[(size_t)g])
            if (r.own_time < best && farthest_from(r, designed[(size_t)g]) <= k_ridden_reach) {
                best = r.own_time;
                out[(size_t)g].points = r.points;
                out[(size_t)g].own_time = r.own_time;
                is_ridden[(size_t)g] = true;
            }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int g = 0; g < segments; g++) {
            const int next = next_of(g);
            RacingLine a = view_of(out[(size_t)g]), b = view_of(out[(size_t)next]);
            if (line_continues(&a, &b))
                continue;
            const int back = is_ridden[(size_t)g] ? g : next;
            out[(size_t)back] = designed[(size_t)back];
            is_ridden[(size_t)back] = false;
            changed = true;
        }
    }
    for (int g = 0; g < segments; g++) {
        *kept += is_ridden[(size_t)g];
        out[(size_t)g].two_segment_time = out[(size_t)g].own_time + out[(size_t)next_of(g)].own_time;
        lines_mark_proven(&out[(size_t)g]);
    }
    return out;
}

// The loop a start place's line comes over to: the places in order of their offset spread over the
// loops in order of theirs.
int start_loop(int place, int places)
{
    int order[LINE_LOOPS];
    for (int k = 0; k < LINE_LOOPS; k++)
        order[k] = k;
    for (int i = 1; i < LINE_LOOPS; i++)
        for (int j = i; j > 0 && k_loop_offsets[order[j]] < k_loop_offsets[order[j - 1]]; j--)
            std::swap(order[j], order[j - 1]);
    const int at = places > 1 ? (place * (LINE_LOOPS - 1) * 2 + (places - 1)) / (2 * (places - 1)) : LINE_LOOPS / 2;
    return order[at];
}

// The first segment's line from each start place, coming over to its loop.
bool start_lines(const TrackPlan &plan, int skill, LineLoops *starts)
{
    const TrackDesign &d = *plan.design;
    starts->assign((size_t)d.gate_places, LineSet());
    for (int p = 0; p < d.gate_places; p++) {
        const float l = ((float)p - 0.5f * (float)(d.gate_places - 1)) * d.place_spacing;
        LineSet run;
        if (!lines_design(plan, skill, l, k_loop_offsets[start_loop(p, d.gate_places)], 2, &run))
            return false;
        (*starts)[(size_t)p].assign(run.size(), BuiltLine());
        (*starts)[(size_t)p][0] = run[0];
    }
    return true;
}

// The loops, then the start places' lines (in the first segment only).
LineLoops with_starts(const LineLoops &loops, const LineLoops &starts)
{
    LineLoops all = loops;
    all.insert(all.end(), starts.begin(), starts.end());
    return all;
}

bool build_track_lines(const BuilderContext &ctx, const TrackDesign &design)
{
    TrackPlan plan;
    if (!track_plan_build(design, &plan) || !race_harness_choose_track(design.folder))
        return false;
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, 1, 2);
    if (!race_harness_start(lineup, 0, 1, 0)) {
        fprintf(stderr, "kv_build_data: %s does not load for its racing lines\n", design.folder);
        return false;
    }
    const int loop_count = LINE_LOOPS;
    LineLoops designed[3], starts[3];
    g_learn_lines = 1;
    for (int skill = 0; skill < 3; skill++) {
        designed[skill].resize((size_t)loop_count);
        for (int k = 0; k < loop_count; k++)
            if (!lines_design(plan, skill, k_loop_offsets[k], k_loop_offsets[k], track_timed_segment_count(),
                              &designed[skill][(size_t)k]))
                return false;
        if (!start_lines(plan, skill, &starts[skill]))
            return false;
        lines_put_in_store(with_starts(designed[skill], starts[skill]));
        if (!write_lines_file(g_lines_file_names[skill]))
            return false;
    }
    if (getenv("KV_LINES_TIMING"))
        fprintf(stderr, "designed %s at %ld\n", design.folder, (long)clock());
    for (int skill = 0; skill < 3; skill++) {
        // The first lap and the first segment of the second ride every store segment once.
        const std::vector<std::vector<BuiltLine>> ridden =
            proving_races() ? lines_ride(skill, k_riders, g_track_timing.first_lap_count + 1, 11 + skill)
                            : std::vector<std::vector<BuiltLine>>((size_t)track_timed_segment_count());
        const LineLoops tested = lines_from_store(loop_count);
        LineLoops final_loops((size_t)loop_count);
        int kept = 0;
        for (int k = 0; k < loop_count; k++)
            final_loops[(size_t)k] =
                keep_faster(designed[skill][(size_t)k], tested[(size_t)k], ridden, &kept);
        // A start place's line must still flow into the second segment of its loop.
        for (size_t p = 0; p < starts[skill].size(); p++) {
            const int k = start_loop((int)p, (int)starts[skill].size());
            RacingLine a = view_of(starts[skill][p][0]), b = view_of(final_loops[(size_t)k][1]);
            if (!line_continues(&a, &b)) {
                final_loops[(size_t)k][1] = designed[skill][(size_t)k][1];
                lines_mark_proven(&final_loops[(size_t)k][1]);
            }
        }
        lines_put_in_store(with_starts(final_loops, starts[skill]));
        const std::string text = lines_file_text();
        const std::string name = std::string(design.folder) + "/" + g_lines_file_names[skill];
        printf("kv_build_data: %s: %d of %d lines as ridden\n", name.c_str(), kept,
               loop_count * track_timed_segment_count());
        if (getenv("KV_LINES_TIMING"))
            fprintf(stderr, "ridden %s %d at %ld\n", design.folder, skill, (long)clock());
        if (!builder_write_text(ctx, name, text))
            return false;
        if (design.level == TERRAIN_MIN_LEVEL && skill == 0 &&
            !builder_write_seed(ctx, "lines_file", "practice_novice", text.data(), text.size()))
            return false;
    }
    g_learn_lines = 0;
    g_lines_skill = -1; // nothing to save when the harness ends
    race_harness_end();
    return true;
}

// Lines files of other shapes for the fuzz target (a store of two first-lap and two normal-lap
// segments): small, with airborne points, a refused record, a short file and a wrong header.
bool write_seeds(const BuilderContext &ctx)
{
    const char *seeds[][2] = {
        {"small", "ct03 4\n1\n3 100 220 5 90 200 500 1100 0\n[1.000000 2.000000 3.000000] 10.000000 0.100000\n"
                  "[2.000000 2.000000 3.000000] -0.000000 0.000000\n[3.000000 2.000000 3.000000] -12.500000 -0.200000\n"
                  "0\n2\n2 50 90 0 1000000 1000000 0 0 2\n[0 0 0] 1 0\n[1 0 0] 1 0\n"
                  "1 60 100 70000 50 90 2000000000 2000000000 70000\n[5 5 5] 5 5\n0\n"},
        {"refused", "ct03 4\n2\n2 -1 10 3 0 0 0 0 -3\n[0 0 0] 1 0\n[1 0 0] 1 0\n"
                    "1 10 20 1 10 20 10 20 0\n[1e39 0 0] 1 0\n0\n0\n0\n"},
        {"short", "ct03 4\n1\n99999 10 20 0 0 0 0 0 0\n[0 0 0] 1 0\n"},
        {"header", "ct03 5\n0\n0\n0\n0\n0\n"},
    };
    for (const auto &s : seeds)
        if (!builder_write_seed(ctx, "lines_file", s[0], s[1], strlen(s[1])))
            return false;
    return true;
}

} // namespace

bool build_racing_lines(const BuilderContext &ctx)
{
    // The harness reads the data folder being written and keeps its own files in a private home.
    const std::string home = temp_folder("build-lines");
    setenv("KV_HOME", ctx.game_dir.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("WEXL_OPTIONS", "[messagebox:no]", 0);
    vfs_reset_for_tests();
    dInitODE2(0);
    bool ok = bike_startup();
    for (const TrackDesign &design : track_designs())
        ok = ok && build_track_lines(ctx, design);
    race_harness_end();
    bike_shutdown();
    dCloseODE();
    return ok && write_seeds(ctx);
}
