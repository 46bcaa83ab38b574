// The texts of the pit board, the lapping warning, the results board and the overlay's column.
#include "render/hud_internal.h"

#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/core.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/race_start.h"
#include "game/shell.h"
#include "game/standings.h"
#include "gfx/render_stats.h"
#include "track/objects.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Builds the strings and rows for the pit board, lapping warning, results board and overlay column
// from the running order, the bikes' lap data and the render statistics. Each builder fills a
// buffer owned by its caller and marks what is absent with an empty string or a count, so the
// drawing code can test that alone. Places and gaps come from hud_place_of and hud_place_gap. Two
// functions also change shared state: overlay_take_fps resets the frame-time figures, and
// overlay_lines raises the statistics maxima.
const int k_lapping_window_ticks = 15 * TICKS_PER_SECOND;

const Bike *rider_in(int slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? g_riders[slot] : nullptr;
}

// Clamping here keeps a bad count from driving the loops outside the order arrays.
int order_count(int count)
{
    return count < 0 ? 0 : count > RIDER_SLOTS ? RIDER_SLOTS : count;
}

// Milliseconds of a span of ticks, whole part, within an int.
int tick_millis(long long ticks)
{
    const double ms = (double)ticks * RACE_TICK_SECONDS * 1000.0;
    // The limits are applied before the cast, which would be undefined for a value outside int.
    return ms > 2e9 ? 2000000000 : ms < -2e9 ? -2000000000 : (int)ms;
}

// "label - time " of a lap time in seconds, or nothing when the time is not above 0.
void lap_line(char *out, size_t size, const char *label, double seconds, const char *tail)
{
    // Emptying the line first gives the drawing code its sign that there is no time to show.
    out[0] = 0;
    if (!(seconds > 0))
        return;
    char time[32];
    hud_time_tenths(time, sizeof time, seconds);
    snprintf(out, size, "%s - %s%s", label, time, tail);
}

} // namespace

void hud_pit_board_texts(const Bike *bike, int slot, PitBoardTexts *out)
{
    memset(out, 0, sizeof *out);
    // The precision limits how many characters are read, so the number does not need a terminating
    // zero.
    snprintf(out->number, sizeof out->number, "%.*s", BIKE_NUMBER_CHARS, bike->number);
    // Both values count from 0, so 1 is added for display: two completed laps in first place read
    // "L3 P1". A rider missing from the order gets the place after the last.
    const int laps = bike_laps_completed(bike), p = hud_place_of(slot);
    if (g_time_trial)
        snprintf(out->place, sizeof out->place, "P%d", p + 1);
    else
        snprintf(out->place, sizeof out->place, "L%d P%d", laps + 1, p + 1);
    const int gap = hud_place_gap(g_race.running_order, order_count(g_race.running_order_count), p);
    // The sign is always printed: plus is the leader's margin over the second rider, minus is time
    // lost to the rider ahead.
    snprintf(out->gap, sizeof out->gap, "%+.1f ", gap * RACE_TICK_SECONDS);
    double last, best;
    // A time trial takes its times from the global tick counts, a race from the bike's own lap
    // record.
    if (g_time_trial) {
        last = last_lap_ticks * RACE_TICK_SECONDS;
        best = best_lap_ticks * RACE_TICK_SECONDS;
    } else {
        // In a race the last lap's time appears only from the second completed lap on.
        last = laps >= 2 ? bike_lap_time(bike, laps) : 0.0;
        const int lap = best_lap(bike);
        best = lap > 0 ? bike_lap_time(bike, lap) : 0.0;
    }
    lap_line(out->last, sizeof out->last, "Last", last, " ");
    lap_line(out->best, sizeof out->best, "Best", best, "");
}

void hud_lapping_text(int slot, char *out, size_t size)
{
    out[0] = 0;
    const int count = order_count(g_race.running_order_count);
    const int p = hud_place_of(slot);
    const Bike *viewed = rider_in(slot);
    const long long P = g_track_timing.normal_lap_count;
    // An absent rider has p equal to count and leaves here. P must be above 0 because it is a
    // divisor below.
    if (count <= 1 || p >= count || !viewed || P <= 0)
        return;
    const RunningOrderEntry &v = g_race.running_order[p];
    if (v.passed < g_track_timing.first_lap_count)
        return;
    size_t used = 0;
    // Only riders placed ahead can be on a later lap, so the search stops at the viewed rider's
    // own place.
    for (int i = 0; i < p; i++) {
        const RunningOrderEntry &e = g_race.running_order[i];
        const Bike *ahead = rider_in(e.slot);
        if (!ahead || e.passed <= v.passed)
            continue;
        // The viewed rider's position at the same place on the lap the other is a whole lap ahead of.
        const long long d = (long long)e.passed - v.passed;
        // The bracket is the smallest number of whole laps that covers d, so k is the newest
        // position at that spot which the viewed rider has also passed. With P = 10, the other at
        // 22 and the viewed rider at 13, d is 9, one lap is taken off and k = 22 - 10 - 1 = 11.
        const long long k = (long long)e.passed - P * (1 + (d - 1) / P) - 1;
        if (k < 0 || k >= v.passed)
            continue;
        const int t = bike_gate_tick(viewed, (int)k);
        // Skips a spot without a tick, one the other rider reached first, and one the viewed rider
        // passed more than 15 s before its newest position.
        if (t < 0 || e.tick < t || (long long)v.tick > (long long)t + k_lapping_window_ticks)
            continue;
        // This is the time between the two riders at the same spot; only gaps above 0 and up to 3
        // s give a warning.
        const double x = ((long long)e.tick - t) * RACE_TICK_SECONDS;
        if (!(x > 0.0 && x <= 3.0))
            continue;
        char part[64];
        const int n = snprintf(part, sizeof part, " %.5s (%.1f) ", ahead->number, x);
        // The comparison leaves room for the final zero. The first part that does not fit ends the
        // list, so no entry is cut in the middle.
        if (n <= 0 || used + (size_t)n >= size)
            break;
        // Copying n + 1 bytes includes the terminator, so the text is complete after each rider.
        memcpy(out + used, part, (size_t)n + 1);
        used += (size_t)n;
    }
}

void results_board_texts(ResultsBoard *out)
{
    out->shown = 0;
    // Old rows are not cleared; the counts alone say which ones are valid.
    out->row_count = out->penalty_count = 0;
    out->total[0] = 0;
    const int live = order_count(g_race.running_order_count);
    const Bike *leader = live > 0 ? rider_in(g_race.running_order[0].slot) : nullptr;
    if (!leader || !finish_rule_holds(leader))
        return;
    out->shown = 1;
    out->final_results = results_final != 0;
    out->title = out->final_results ? "Final Results" : "Unofficial Results";
    const RunningOrderEntry *entries = out->final_results ? results_order : g_race.running_order;
    const int count = out->final_results ? order_count(results_order_count) : live;
    // The row and penalty arrays hold 160 entries while count can reach RIDER_SLOTS, so that
    // constant must not grow past them.
    for (int i = 0; i < count; i++) {
        const RunningOrderEntry &e = entries[i];
        const Bike *bike = rider_in(e.slot);
        if (!out->final_results && !(bike && finish_rule_holds(bike)))
            continue;
        ResultsRow &row = out->rows[out->row_count++];
        row.slot = e.slot;
        // The place comes from the index in the order, not from the row, so a skipped unfinished
        // rider leaves a hole in the numbering.
        snprintf(row.place, sizeof row.place, "%d", i + 1);
        snprintf(row.number, sizeof row.number, "%3.*s", BIKE_NUMBER_CHARS, bike ? bike->number : "");
        snprintf(row.lap, sizeof row.lap, "L%d", laps_of_positions(e.passed));
        const int gap = hud_place_gap(entries, count, i);
        // The time behind the rider ahead is shown without its sign. The leader's gap is not
        // negative, so the first row reads 0.000.
        snprintf(row.gap, sizeof row.gap, "%7.3f", (gap < 0 ? -(double)gap : 0.0) * RACE_TICK_SECONDS);
        const int lap = bike ? best_lap(bike) : 0;
        hud_time_millis(row.best, sizeof row.best, lap > 0 ? bike_lap_time(bike, lap) : 0.0);
        snprintf(row.best_lap, sizeof row.best_lap, "(%d)", lap);
    }
    if (!out->final_results)
        return;
    char time[32];
    // The race time runs from the gate drop, not from tick 0, to the winner's classified tick.
    hud_time_millis(time, sizeof time,
                    count > 0 ? ((long long)entries[0].tick - g_bike_race.gate_drop_tick) * RACE_TICK_SECONDS : 0.0);
    snprintf(out->total, sizeof out->total, "Total Race Time: %s", time);
    // A time penalty shows as the classification's tick beyond the rider's own last tick (which the
    // live order, frozen with the classification, still holds).
    for (int i = 0; i < count; i++) {
        const RunningOrderEntry &e = entries[i];
        const Bike *bike = rider_in(e.slot);
        // This looks the rider up in the live order; a result of live or more means it is not
        // there and has no tick to compare.
        const int own = hud_place_of(e.slot);
        if (!bike || bike_gates_passed(bike) <= 0 || own >= live || e.tick <= g_race.running_order[own].tick)
            continue;
        char *line = out->penalties[out->penalty_count++];
        const size_t size = sizeof out->penalties[0];
        int n = snprintf(line, size, "%3.*s penalized ", BIKE_NUMBER_CHARS, bike->number);
        // Laps taken away are the bike's own count minus the classified count: 10 against 9 prints
        // "1 lap".
        const int missed = bike_laps_completed(bike) - laps_of_positions(e.passed);
        if (missed > 0)
            n += snprintf(line + n, size - (size_t)n, "%d %s ", missed, missed == 1 ? "lap" : "laps");
        snprintf(line + n, size - (size_t)n, "%.2f seconds for cutting track",
                 ((long long)e.tick - g_race.running_order[own].tick) * RACE_TICK_SECONDS);
    }
}

int overlay_take_fps()
{
    const double t = g_frame_time_max;
    int fps = 0;
    if (t > 0.0 && std::isfinite(t))
        fps = 1.0 / t >= 1e6 ? 1000000 : (int)(1.0 / t);
    // Reading uses up the figures, so a second call before a new frame time returns 0.
    g_frame_time_max = 0.0;
    g_frame_time_min = 1.0;
    return fps;
}

void overlay_lines(int fps, OverlayLines *out)
{
    out->count = 0;
    // Each call hands out the next line and counts it. Three optional lines and six statistics
    // fill OVERLAY_MAX_LINES exactly, so another line needs a larger limit.
    auto line = [out]() { return out->lines[out->count++]; };
    const size_t size = sizeof out->lines[0];
    if (g_draw_fps)
        snprintf(line(), size, "FPS - %d", fps);
    if (g_draw_time) {
        const long long ticks = (long long)g_tick - g_bike_race.gate_drop_tick;
        char time[32];
        // Before the gate drops the difference is negative, and the clock stays at zero.
        hud_time_tenths(time, sizeof time, ticks > 0 ? ticks * RACE_TICK_SECONDS : 0.0);
        snprintf(line(), size, "Time - %s ", time);
    }
    const int local = g_net_link.local_slot;
    if (g_draw_ping && g_net_link.socket_open && local >= 0 && local < RIDER_SLOTS)
        snprintf(line(), size, "Ping - %dms (%dms offset)", tick_millis(g_net_link.ping[local]),
                 tick_millis((long long)g_net_link.server_tick_estimate - g_tick));
    // The maxima are updated below this return, so they stand still while the statistics are
    // hidden.
    if (!g_render_stats.shown)
        return;
    RenderStats &s = g_render_stats;
    const int ground = g_terrain ? g_terrain->triangles_drawn : 0, decals = g_terrain ? g_terrain->composited_count : 0;
    struct Stat {
        const char *label;
        int value;
        int *max;
    } stats[] = {
        {"Ground polygons", ground, &s.max_ground_polygons}, {"Model polygons", s.model_triangles, &s.max_model_triangles},
        {"Billboards", s.billboards_drawn, &s.max_billboards}, {"Decals", decals, &s.max_decals},
        {"Texture Changes", s.texture_binds, &s.max_texture_binds},
        {"Shader Changes", s.shader_switches, &s.max_shader_switches},
    };
    // This maximum is recorded but has no line of its own in the table.
    if (s.model_vertices > s.max_model_vertices)
        s.max_model_vertices = s.model_vertices;
    for (Stat &st : stats) {
        // Raising the maximum before printing keeps it from showing less than the current value.
        if (st.value > *st.max)
            *st.max = st.value;
        snprintf(line(), size, "%s - %d max=%d", st.label, st.value, *st.max);
    }
}

int overlay_message_count()
{
    const int n = g_message_ring.visible_lines;
    return n < 0 ? 0 : n > MESSAGE_RING_SLOTS ? MESSAGE_RING_SLOTS : n;
}

int overlay_message_slot(int i)
{
    const int r = (int)(((long long)g_message_ring.next - i) % MESSAGE_RING_SLOTS);
    return r < 0 ? r + MESSAGE_RING_SLOTS : r;
}
