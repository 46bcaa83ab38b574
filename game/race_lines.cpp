// The race start's racing lines: the lines file of the race's skill loaded into the store, and the
// first-lap segments thinned where they are (nearly) full.
#include "game/gate_crossing.h"
#include "game/racing_lines.h"
#include "game/race_start_internal.h"

#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_base.h"

#include <cstdio>

void race_load_lines(int skill)
{
    if (!g_track_path || skill < 0 || skill >= LINE_SKILLS)
        return;
    char name[1200];
    snprintf(name, sizeof name, "@%s/%s", g_track_path, g_lines_file_names[skill]);
    Stream *s = stream_open(name, "rb");
    if (!s)
        return;
    int segments = -1;
    if (stream_scanf(s, "ct03 %d ", &segments) == 1 && segments == track_timed_segment_count()) {
        for (int g = 0; g < segments; g++) {
            int n = 0;
            if (stream_scanf(s, " %d ", &n) != 1)
                break;
            if (g_run_options.verbose > 0)
                wexl_log("%d: %d\n", g, n);
            RacingLine *slots = line_store_slots(g);
            bool ok = true;
            for (int k = 0; k < n && ok; k++)
                ok = read_line_record(s, slots && k < RACING_LINE_SLOTS ? &slots[k] : nullptr) != 0;
            if (!ok)
                break;
        }
    }
    stream_close(s);
}

namespace {

bool line_in_use(const RacingLine &line)
{
    return line.point_count > 1 && line.points;
}

// 1 when some segment of a and some segment of b cross (tested both ways).
bool polylines_cross(const RacingLine &a, const RacingLine &b)
{
    for (int i = 0; i + 1 < a.point_count; i++) {
        const float *a1 = &a.points[i].x, *a2 = &a.points[i + 1].x;
        for (int k = 0; k + 1 < b.point_count; k++) {
            const float *b1 = &b.points[k].x, *b2 = &b.points[k + 1].x;
            if (segments_cross(a1, a2, b1, b2) && segments_cross(b1, b2, a1, a2))
                return true;
        }
    }
    return false;
}

// On an equal crossing count, 1 when line replaces the candidate: a lower mean tested two-segment time
// when both were tested, tested against untested, or a lower recorded two-segment time when neither was.
bool replaces_candidate(const RacingLine &line, const RacingLine &candidate)
{
    if (line.runs > 0 && candidate.runs > 0)
        return line.two_segment_sum / line.runs < candidate.two_segment_sum / candidate.runs;
    if (line.runs > 0)
        return candidate.runs <= 0;
    return candidate.runs <= 0 && line.two_segment_time < candidate.two_segment_time;
}

} // namespace

int line_most_crossed(const RacingLine *slots)
{
    int candidate = -1, most = 0;
    for (int a = 0; a < RACING_LINE_SLOTS; a++) {
        if (!line_in_use(slots[a]))
            continue;
        int crossings = 0;
        for (int b = 0; b < RACING_LINE_SLOTS; b++)
            crossings += b != a && line_in_use(slots[b]) && polylines_cross(slots[a], slots[b]);
        if (crossings == 0)
            continue;
        if (crossings > most || (crossings == most && replaces_candidate(slots[a], slots[candidate]))) {
            candidate = a;
            most = crossings;
        }
    }
    return candidate;
}

void race_prune_lines()
{
    for (int g = 0; g < g_track_timing.first_lap_timed; g++) {
        RacingLine *slots = line_store_slots(g);
        if (!slots)
            return;
        int filled = 0;
        for (int k = 0; k < RACING_LINE_SLOTS; k++)
            filled += slots[k].point_count > 0;
        while (filled > RACING_LINE_SLOTS - 2) {
            int crossed = line_most_crossed(slots);
            if (crossed >= 0)
                racing_line_empty(&slots[crossed]);
            int evicted = choose_line_to_evict(slots);
            if (evicted >= 0)
                racing_line_empty(&slots[evicted]);
            filled -= 2;
        }
    }
}
