// The race start's racing lines: the lines file of the race's skill loaded into the store, and the
// first-lap segments thinned where they are (nearly) full.
#include "game/gate_crossing.h"
#include "game/racing_lines.h"
#include "game/race_start_internal.h"

#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_base.h"

#include <cmath>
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
    int segments = -1, refused = 0;
    bool whole = true;
    if (stream_scanf(s, "ct03 %d ", &segments) != 1 || segments != track_timed_segment_count()) {
        if (segments < 0)
            print_messagef("'%.900s' is not a racing-lines file: not loaded", name);
        else
            print_messagef("The racing lines '%.900s' were made for other timing gates: not loaded", name);
        stream_close(s);
        return;
    }
    for (int g = 0; g < segments && whole; g++) {
        int n = 0;
        if (stream_scanf(s, " %d ", &n) != 1) {
            whole = false;
            break;
        }
        if (g_run_options.verbose > 0)
            wexl_log("%d: %d\n", g, n);
        RacingLine *slots = line_store_slots(g);
        for (int k = 0; k < n && whole; k++) {
            LineRecordResult r = read_line_record(s, slots && k < RACING_LINE_SLOTS ? &slots[k] : nullptr);
            whole = r != LINE_RECORD_FAILED;
            refused += r == LINE_RECORD_REFUSED;
        }
    }
    if (!whole)
        print_messagef("The racing lines '%.900s' end early or do not read: the rest is not loaded", name);
    if (refused > 0)
        print_messagef("%d racing lines of '%.900s' hold numbers out of range: not loaded", refused, name);
    stream_close(s);
}

namespace {

bool line_in_use(const RacingLine &line)
{
    return line.point_count > 1 && line.points;
}

// The box of x and z a polyline (or one of its segments) covers, grown by k_box_margin.
struct Box {
    float x0, z0, x1, z1;
};

// Segments whose boxes lie this far apart are never taken as crossing. Rounding can only turn the
// side test for points within a tiny fraction of a foot of a line, so a foot changes no result.
const float k_box_margin = 1.0f;

Box box_of(const LinePoint *p, int n)
{
    Box b{p[0].x, p[0].z, p[0].x, p[0].z};
    for (int i = 1; i < n; i++) {
        b.x0 = std::fmin(b.x0, p[i].x);
        b.x1 = std::fmax(b.x1, p[i].x);
        b.z0 = std::fmin(b.z0, p[i].z);
        b.z1 = std::fmax(b.z1, p[i].z);
    }
    b.x0 -= k_box_margin;
    b.z0 -= k_box_margin;
    b.x1 += k_box_margin;
    b.z1 += k_box_margin;
    return b;
}

bool boxes_meet(const Box &a, const Box &b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1;
}

bool segments_meet(const float *a1, const float *a2, const float *b1, const float *b2)
{
    return segments_cross(a1, a2, b1, b2) && segments_cross(b1, b2, a1, a2);
}

// 1 when some segment of a and some segment of b cross (tested both ways). With boxes, a segment of a
// is only tested against b when its box meets b's.
bool polylines_cross(const RacingLine &a, const RacingLine &b, const Box *box_b)
{
    for (int i = 0; i + 1 < a.point_count; i++) {
        const float *a1 = &a.points[i].x, *a2 = &a.points[i + 1].x;
        if (box_b && !boxes_meet(box_of(&a.points[i], 2), *box_b))
            continue;
        for (int k = 0; k + 1 < b.point_count; k++)
            if (segments_meet(a1, a2, &b.points[k].x, &b.points[k + 1].x))
                return true;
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

int line_most_crossed(const RacingLine *slots, int how)
{
    Box boxes[RACING_LINE_SLOTS];
    int crossings[RACING_LINE_SLOTS] = {};
    for (int a = 0; a < RACING_LINE_SLOTS; a++)
        if (line_in_use(slots[a]))
            boxes[a] = box_of(slots[a].points, slots[a].point_count);
    // A pair crosses both ways alike, so each pair is tested once.
    for (int a = 0; a < RACING_LINE_SLOTS; a++) {
        if (!line_in_use(slots[a]))
            continue;
        for (int b = a + 1; b < RACING_LINE_SLOTS; b++) {
            if (!line_in_use(slots[b]))
                continue;
            bool boxes_on = how == PRUNE_BOXES;
            if (boxes_on && !boxes_meet(boxes[a], boxes[b]))
                continue;
            if (polylines_cross(slots[a], slots[b], boxes_on ? &boxes[b] : nullptr)) {
                crossings[a]++;
                crossings[b]++;
            }
        }
    }
    int candidate = -1, most = 0;
    for (int a = 0; a < RACING_LINE_SLOTS; a++) {
        if (crossings[a] == 0)
            continue;
        if (crossings[a] > most || (crossings[a] == most && replaces_candidate(slots[a], slots[candidate]))) {
            candidate = a;
            most = crossings[a];
        }
    }
    return candidate;
}

void race_prune_lines(int how)
{
    for (int g = 0; g < g_track_timing.first_lap_timed; g++) {
        RacingLine *slots = line_store_slots(g);
        if (!slots)
            return;
        int filled = 0;
        for (int k = 0; k < RACING_LINE_SLOTS; k++)
            filled += slots[k].point_count > 0;
        while (filled > RACING_LINE_SLOTS - 2) {
            int crossed = line_most_crossed(slots, how);
            if (crossed >= 0)
                racing_line_empty(&slots[crossed]);
            int evicted = choose_line_to_evict(slots);
            if (evicted >= 0)
                racing_line_empty(&slots[evicted]);
            filled -= 2;
        }
    }
}
