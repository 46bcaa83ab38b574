// The store's segments and the emptying of its slots.
#include "game/racing_lines.h"

#include <cstdlib>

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
    return t.first_lap_timed + (s - t.first_lap_timed) % t.normal_lap_timed;
}

RacingLine *line_store_slots(int g)
{
    if (!g_track_timing.racing_lines || g < 0 || g >= track_timed_segment_count())
        return nullptr;
    return g_track_timing.racing_lines + (size_t)g * RACING_LINE_SLOTS;
}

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
