// The lines files: one record read into a slot, the whole store written as text, saved over the old
// file through a temporary file, and the save at shut-down.
#include "game/racing_lines.h"

#include "core/core.h"
#include "core/stream.h"
#include "game/race_start.h"
#include "game/shell.h"
#include "track/track_load.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The least text a point can take: "[0 0 0]0 0" (five one-digit numbers, two brackets and the three
// separators that keep numbers apart).
const long long k_min_point_bytes = 10;

const float k_coordinate_limit = 1.0e6f; // feet, as for the track's objects
const float k_speed_limit = 1.0e4f;      // ft/s
const float k_lean_limit = 4.0f;         // radians, beyond lying flat

bool point_sound(const LinePoint &p)
{
    return std::fabs(p.x) <= k_coordinate_limit && std::fabs(p.y) <= k_coordinate_limit &&
           std::fabs(p.z) <= k_coordinate_limit && std::fabs(p.speed) <= k_speed_limit &&
           std::fabs(p.lean) <= k_lean_limit; // false for NaN too
}

bool read_point(Stream *stream, LinePoint *p)
{
    return stream_scanf(stream, " [ %f %f %f ] %f %f ", &p->x, &p->y, &p->z, &p->speed, &p->lean) == 5;
}

// The counters of a record in the order of the file.
struct RecordCounters {
    int count, own_time, two_segment_time, runs, best_own_time, best_two_segment_time, own_time_sum,
        two_segment_sum, failures;
};

bool counters_sound(const RecordCounters &c)
{
    const int values[] = {c.count,         c.own_time,     c.two_segment_time, c.runs,    c.best_own_time,
                          c.best_two_segment_time, c.own_time_sum, c.two_segment_sum, c.failures};
    for (int v : values)
        if (v < 0)
            return false;
    const int times[] = {c.own_time, c.two_segment_time, c.best_own_time, c.best_two_segment_time};
    for (int t : times)
        if (t > LINE_TIME_LIMIT)
            return false;
    return true;
}

// Large counters halved together (the means and the failure rate stay about the same), then capped.
void bring_into_range(RacingLine *slot)
{
    for (int i = 0; i < 17; i++) {
        if (slot->two_segment_sum <= LINE_SUM_LIMIT && slot->runs <= LINE_COUNTER_LIMIT &&
            slot->failures <= LINE_COUNTER_LIMIT)
            break;
        int h = slot->runs / 2;
        if (h != 0) {
            slot->own_time_sum = slot->own_time_sum / slot->runs * h;
            slot->two_segment_sum = slot->two_segment_sum / slot->runs * h;
            slot->runs = h;
        }
        slot->failures /= 2;
    }
    if (slot->own_time_sum > LINE_SUM_LIMIT)
        slot->own_time_sum = LINE_SUM_LIMIT;
    if (slot->two_segment_sum > LINE_SUM_LIMIT)
        slot->two_segment_sum = LINE_SUM_LIMIT;
    if (slot->runs > LINE_COUNTER_LIMIT)
        slot->runs = LINE_COUNTER_LIMIT;
    if (slot->failures > LINE_COUNTER_LIMIT)
        slot->failures = LINE_COUNTER_LIMIT;
}

// Reads count points; into a new array that grows with what is read when out is not null. FAILED when
// a point does not read (nothing is kept), REFUSED when they all read but one is out of range (nothing
// is kept either).
LineRecordResult read_points(Stream *stream, int count, LinePoint **out)
{
    LinePoint *points = nullptr, scratch;
    int capacity = 0;
    bool sound = true;
    for (int k = 0; k < count; k++) {
        if (out && k == capacity) {
            capacity = capacity == 0 ? (count < 256 ? count : 256) : (capacity > count / 2 ? count : 2 * capacity);
            points = (LinePoint *)realloc_or_exit(points, (size_t)capacity * sizeof(LinePoint));
        }
        LinePoint *p = out ? &points[k] : &scratch;
        if (!read_point(stream, p)) {
            free(points);
            return LINE_RECORD_FAILED;
        }
        sound = sound && point_sound(*p);
    }
    if (!sound) {
        free(points);
        return LINE_RECORD_REFUSED;
    }
    if (out)
        *out = points;
    return LINE_RECORD_READ;
}

} // namespace

LineRecordResult read_line_record(Stream *stream, RacingLine *slot)
{
    RecordCounters c;
    if (stream_scanf(stream, " %d %d %d %d %d %d %d %d %d ", &c.count, &c.own_time, &c.two_segment_time, &c.runs,
                     &c.best_own_time, &c.best_two_segment_time, &c.own_time_sum, &c.two_segment_sum,
                     &c.failures) != 9)
        return LINE_RECORD_FAILED;
    if (slot)
        racing_line_empty(slot);
    // A count the rest of the stream cannot hold leaves the record's end unknown: the reading stops.
    long long left = stream_remaining(stream);
    if (c.count < 0 || c.count > RACING_LINE_MAX_POINTS || (left >= 0 && c.count > left / k_min_point_bytes))
        return LINE_RECORD_FAILED;
    bool sound = counters_sound(c);
    LinePoint *points = nullptr;
    LineRecordResult r = read_points(stream, c.count, slot && sound ? &points : nullptr);
    if (r != LINE_RECORD_READ)
        return r;
    if (!sound)
        return LINE_RECORD_REFUSED;
    if (!slot || c.count == 0)
        return LINE_RECORD_READ;
    slot->points = points;
    slot->point_count = c.count;
    slot->own_time = c.own_time;
    slot->two_segment_time = c.two_segment_time;
    slot->runs = c.runs;
    slot->best_own_time = c.best_own_time;
    slot->best_two_segment_time = c.best_two_segment_time;
    slot->own_time_sum = c.own_time_sum;
    slot->two_segment_sum = c.two_segment_sum;
    slot->failures = c.failures;
    slot->id = line_store_next_id();
    bring_into_range(slot);
    return LINE_RECORD_READ;
}

int lines_file_write(Stream *s)
{
    const int segments = track_timed_segment_count();
    bool ok = stream_printf(s, "ct03 %d\n", segments) > 0;
    for (int g = 0; g < segments && ok; g++) {
        const RacingLine *slots = line_store_slots(g);
        int filled = 0;
        for (int k = 0; k < RACING_LINE_SLOTS && slots; k++)
            filled += slots[k].point_count > 0 && slots[k].points;
        ok = stream_printf(s, "%d\n", filled) > 0;
        for (int k = 0; k < RACING_LINE_SLOTS && slots && ok; k++) {
            const RacingLine &l = slots[k];
            if (l.point_count <= 0 || !l.points)
                continue;
            ok = stream_printf(s, "%d %d %d %d %d %d %d %d %d\n", l.point_count, l.own_time, l.two_segment_time,
                               l.runs, l.best_own_time, l.best_two_segment_time, l.own_time_sum,
                               l.two_segment_sum, l.failures) > 0;
            for (int i = 0; i < l.point_count && ok; i++) {
                const LinePoint &p = l.points[i];
                // An airborne point keeps its sign even at speed 0: "-0.000000".
                ok = stream_printf(s, "[%f %f %f] %f %f\n", p.x, p.y, p.z, p.speed, p.lean) > 0;
            }
        }
    }
    return ok;
}

int write_lines_file(const char *name)
{
    if (!g_learn_lines || !name || !g_track_path || !g_track_timing.racing_lines ||
        track_folder_index(g_track_path) < 0)
        return 0;
    char file[1200];
    if (snprintf(file, sizeof file, "@%s/%s", g_track_path, name) >= (int)sizeof file)
        return 0;
    StreamSave save;
    if (!stream_save_open(&save, file))
        return 0;
    if (!lines_file_write(save.stream))
        print_messagef("Can't write '%.100s'\n", save.label);
    return stream_save_commit(&save);
}

void line_store_save_and_clear()
{
    if (g_lines_skill >= 0 && g_lines_skill < LINE_SKILLS)
        write_lines_file(g_lines_file_names[g_lines_skill]);
    line_store_clear();
}
