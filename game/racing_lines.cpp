// The store's segments and slots, the score and the eviction of lines, and what enters the store
// from the race: recordings offered, test runs credited, failures charged.
#include "game/racing_lines.h"

#include "core/core.h"
#include "core/globals.h"
#include "game/line_math_internal.h"
#include "platform/wexl_base.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Stores recorded racing lines per timed segment and ranks them, so that a full segment gives up
// its worst line for a better one. A recording enters through racing_line_offer, which tries an
// empty slot before the one choose_line_to_evict picks. Test runs report back by line id through
// racing_line_credit and racing_line_charge, and those counters and sums feed line_slot_score and
// with it later evictions. Everything works on the slot array in g_track_timing.
const char *const g_lines_file_names[LINE_SKILLS] = {"lines_novice", "lines_amateur", "lines_expert"};

int line_store_segment(int s)
{
    const TrackTiming &t = g_track_timing;
    if (!t.racing_lines || s < 0)
        return -1;
    if (s < t.first_lap_timed)
        return s;
    if (t.normal_lap_timed <= 0)
        return -1;
    // With first_lap_timed 10 and normal_lap_timed 8, segments 10, 18 and 26 all give 10 and 19
    // gives 11, so the later laps share slots.
    return t.first_lap_timed + (s - t.first_lap_timed) % t.normal_lap_timed;
}

RacingLine *line_store_slots(int g)
{
    if (!g_track_timing.racing_lines || g < 0 || g >= track_timed_segment_count())
        return nullptr;
    return g_track_timing.racing_lines + (size_t)g * RACING_LINE_SLOTS;
}

// The reset wipes the whole record, so the points are freed and the picked tick is saved before
// it.
void racing_line_empty(RacingLine *slot)
{
    free(slot->points);
    int32_t picked = slot->last_picked_tick;
    *slot = RacingLine{};
    slot->own_time = slot->two_segment_time = RACING_LINE_EMPTY_TIME;
    slot->best_own_time = slot->best_two_segment_time = RACING_LINE_EMPTY_TIME;
    slot->last_picked_tick = picked;
}

void line_store_clear()
{
    int n = track_timed_segment_count();
    for (int g = 0; g < n; g++) {
        RacingLine *slots = line_store_slots(g);
        for (int k = 0; k < RACING_LINE_SLOTS && slots; k++)
            racing_line_empty(&slots[k]);
    }
}

// After INT32_MAX the ids start at 1 again; 0 is never handed out, as line_with_id takes it for no
// line.
int32_t line_store_next_id()
{
    int32_t &counter = g_track_timing.line_id_counter;
    counter = counter >= 0 && counter < INT32_MAX ? counter + 1 : 1;
    return counter;
}

int line_slot_score(const RacingLine *line)
{
    // Counters are never negative (the file reader refuses them), so runs + failures > 0 below.
    const int64_t P = LINE_SCORE_FAILURE_TICKS;
    // 64 bits because failures * P can pass the int range. Four runs summing to 8000 with one
    // failure score 2000 + 640 / 5 = 2128; an untested line recorded at 1600 scores 2000.
    int64_t runs = line->runs, failures = line->failures, score;
    if (runs > 0)
        score = line->two_segment_sum / runs + failures * P / (runs + failures);
    else
        score = (int64_t)line->two_segment_time * 5 / 4 + (failures > 0 ? P : 0);
    return score > INT32_MAX ? INT32_MAX : (int)score;
}

namespace {

// 1 when the line's first point lies 2 ft or more from the first point of every other line.
bool start_of_its_own(const RacingLine *slots, int k)
{
    for (int b = 0; b < RACING_LINE_SLOTS; b++)
        if (b != k && slots[b].point_count > 0 && squared_distance(slots[k].points[0], slots[b].points[0]) < 4.0f)
            return false;
    return true;
}

bool same_line(const RacingLine &line, const LinePoint *points, int count)
{
    if (line.point_count != count || !line.points)
        return false;
    for (int k = 0; k < count; k++) {
        const LinePoint &a = line.points[k], &b = points[k];
        // 0.00390625 is the square of 1/16 ft. The absolute speeds leave out the airborne mark in
        // the sign, so lines differing only there count as the same.
        if (std::fabs(std::fabs(a.speed) - std::fabs(b.speed)) > 0.0625f || squared_distance(a, b) > 0.00390625f)
            return false;
    }
    return true;
}

RacingLine *line_with_id(int g, int id)
{
    RacingLine *slots = line_store_slots(g);
    for (int k = 0; k < RACING_LINE_SLOTS && slots && id != 0; k++)
        if (slots[k].id == id)
            return &slots[k];
    return nullptr;
}

// a + b held within the int range.
int32_t saturating_add(int32_t a, int32_t b)
{
    int64_t sum = (int64_t)a + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
}

double seconds(int ticks)
{
    return ticks * 0.0078125;
}

} // namespace

int choose_line_to_evict(const RacingLine *slots)
{
    int scores[RACING_LINE_SLOTS];
    int proven = 0;
    for (int k = 0; k < RACING_LINE_SLOTS; k++) {
        const RacingLine &line = slots[k];
        scores[k] = line_slot_score(&line);
        // start_of_its_own reads the first point, hence the checks before it. The lower score
        // protects a lone start: 2400 counts as 1800, and a line of 2000 without that discount
        // goes first.
        if (line.point_count > 0 && line.points && start_of_its_own(slots, k))
            scores[k] = scores[k] * 3 / 4;
        proven += line.point_count > 0 && line.runs > line.failures;
    }
    int chosen = -1;
    for (int k = 0; k < RACING_LINE_SLOTS; k++) {
        const RacingLine &line = slots[k];
        // Up to 22 proven lines, only unproven ones can go; from 23 on all compete. Empty slots
        // are passed over, so racing_line_offer looks for those itself.
        if (line.point_count <= 0 || (proven <= LINE_PROVEN_PROTECTED && line.runs > line.failures))
            continue;
        if (chosen < 0 || scores[k] > scores[chosen])
            chosen = k;
    }
    return chosen;
}

void racing_line_offer(int g, const LinePoint *points, int count, int own_time, int two_segment_time)
{
    RacingLine *slots = line_store_slots(g);
    if (!slots || !points || count <= 0 || count > RACING_LINE_MAX_POINTS || own_time < 0 ||
        own_time > LINE_TIME_LIMIT || two_segment_time < 0 || two_segment_time > LINE_TIME_LIMIT)
        return; // a line the lines file could not give back

    for (int k = 0; k < RACING_LINE_SLOTS; k++)
        if (same_line(slots[k], points, count)) {
            if (g_run_options.verbose > 0)
                wexl_log("auto pilot: %d rejected (duplicate)\n", g);
            return;
        }
    int chosen = -1;
    for (int k = 0; k < RACING_LINE_SLOTS && chosen < 0; k++)
        if (slots[k].point_count <= 0)
            chosen = k;
    if (chosen < 0)
        chosen = choose_line_to_evict(slots);
    if (chosen < 0)
        return;
    RacingLine &slot = slots[chosen];
    // The offer is scored like an untested line. Against a slot scoring 2128, a time of 1700 gives
    // 2125 and gets in, while 1704 gives 2130 and is dropped.
    if ((int64_t)two_segment_time * 5 / 4 > line_slot_score(&slot)) {
        if (g_run_options.verbose > 0)
            wexl_log("auto pilot: %d rejected (too slow)\n", g);
        return;
    }
    if (g_run_options.verbose > 0) {
        double mean_own = slot.runs > 0 ? seconds(slot.own_time_sum / slot.runs) : 0;
        double mean_two = slot.runs > 0 ? seconds(slot.two_segment_sum / slot.runs) : 0;
        wexl_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", g,
                 seconds(slot.own_time), seconds(slot.two_segment_time), slot.runs, slot.failures, mean_own,
                 mean_two, seconds(own_time), seconds(two_segment_time));
    }
    LinePoint *copy = (LinePoint *)alloc_or_exit((size_t)count * sizeof(LinePoint));
    memcpy(copy, points, (size_t)count * sizeof(LinePoint));
    // Clears the old line's runs, failures and sums, so the new one starts untested; it must come
    // before the fields are filled.
    racing_line_empty(&slot);
    slot.points = copy;
    slot.point_count = count;
    slot.own_time = own_time;
    slot.two_segment_time = two_segment_time;
    // A fresh id means that a credit or charge still due to the evicted line finds no slot and is
    // dropped.
    slot.id = line_store_next_id();
}

void racing_line_credit(int g, int id, int own_time, int two_segment_time)
{
    RacingLine *line = line_with_id(g, id);
    if (!line)
        return;
    line->runs = saturating_add(line->runs, 1);
    if (own_time < line->best_own_time)
        line->best_own_time = own_time;
    if (two_segment_time < line->best_two_segment_time)
        line->best_two_segment_time = two_segment_time;
    // Held at INT32_MAX, since a wrapped sum would turn the mean negative and make the line score
    // best.
    line->own_time_sum = saturating_add(line->own_time_sum, own_time);
    line->two_segment_sum = saturating_add(line->two_segment_sum, two_segment_time);
}

void racing_line_charge(int g, int id)
{
    RacingLine *line = line_with_id(g, id);
    if (line)
        line->failures = saturating_add(line->failures, 1);
}
