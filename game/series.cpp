// The series list: every ".series" file read at start-up with its standings, and the scoring of the
// moto being raced.
#include "game/series.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "core/core.h"
#include "core/stream.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/standings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

PointsSeries *g_series_list;
int g_series_count;
int g_entered_series = -1, g_entered_event = -1;

namespace {

// Reads "@" + name and its standings into series; 0 when the series file does not read.
int load_one(const char *name, PointsSeries *series)
{
    char path[VFS_NAME_BYTES];
    if (snprintf(path, sizeof path, "@%s", name) >= (int)sizeof path)
        return 0;
    Stream *s = stream_open(path, "rb");
    if (!s)
        return 0;
    int ok = series_read(s, name, series);
    stream_close(s);
    if (!ok)
        return 0;
    size_t size = strlen(path) + sizeof "_standings";
    series->standings_path = (char *)alloc_or_exit(size);
    snprintf(series->standings_path, size, "%s_standings", path);
    if (Stream *st = stream_open(series->standings_path, "rb")) {
        series_read_standings(st, series);
        stream_close(st);
    }
    series_rank_rounds(series);
    return 1;
}

void forget_entry()
{
    g_entered_series = g_entered_event = -1;
}

// The opponent column of a rider's number not yet placed, or -1: the first opponent whose roster
// number, written with "%d", is the number text.
int opponent_column(const PointsSeries *series, const char *number, const bool *placed)
{
    char text[16];
    for (int k = 0; k < series->opponent_count; k++) {
        snprintf(text, sizeof text, "%d", series->opponents[k]);
        if (!placed[k] && strcmp(text, number) == 0)
            return k;
    }
    return -1;
}

// The local rider counts in a moto not yet final only when it finished without a missed gate.
bool player_counts(Bike *bike)
{
    return results_final || (check_finished(bike) && missed_gate_penalty(bike) == 0);
}

// The positions of this moto from an order of riders.
void place_riders(const PointsSeries *series, SeriesEvent *e, const RunningOrderEntry *order, int count)
{
    int n = series->opponent_count;
    bool placed[SERIES_COLUMNS] = {};
    for (int k = 0; k <= n; k++)
        e->positions[k] = n;
    int next = 0;
    for (int i = 0; i < count; i++) {
        int slot = order[i].slot;
        Bike *bike = slot >= 0 && slot < RIDER_SLOTS ? g_riders[slot] : nullptr;
        if (!bike)
            continue;
        if (g_race.kinds[slot] == RIDER_LOCAL) {
            // The player's number never stands for an opponent.
            if (!placed[n] && player_counts(bike)) {
                e->positions[n] = next++;
                placed[n] = true;
            }
            continue;
        }
        int k = opponent_column(series, bike_get_number(bike), placed);
        if (k >= 0) {
            e->positions[k] = next++;
            placed[k] = true;
        }
    }
}

} // namespace

int load_points_series()
{
    free_points_series();
    const char *const *names = vfs_list_names();
    int capacity = 0;
    for (int i = 0; names && names[i]; i++) {
        if (!ends_with(names[i], ".series"))
            continue;
        if (g_series_count == capacity) {
            capacity = capacity ? capacity * 2 : 8;
            g_series_list = (PointsSeries *)realloc_or_exit(g_series_list, sizeof(PointsSeries) * (size_t)capacity);
        }
        if (load_one(names[i], &g_series_list[g_series_count]))
            g_series_count++;
    }
    forget_entry();
    return 1;
}

void free_points_series()
{
    for (int i = 0; i < g_series_count; i++)
        series_free(&g_series_list[i]);
    free(g_series_list);
    g_series_list = nullptr;
    g_series_count = 0;
    forget_entry();
}

void record_series_result()
{
    if (g_entered_series < 0 || g_entered_series >= g_series_count)
        return forget_entry();
    PointsSeries *series = &g_series_list[g_entered_series];
    if (series->completed != g_entered_event || series->completed >= series->event_count)
        return forget_entry();
    SeriesEvent *e = &series->events[series->completed];
    if (results_final)
        place_riders(series, e, results_order, results_order_count);
    else
        place_riders(series, e, g_race.running_order, g_race.running_order_count);
    series->completed++;
    series_rank_rounds(series);
    forget_entry();
    StreamSave save;
    if (stream_save_open(&save, series->standings_path)) {
        series_write_standings(save.stream, series);
        stream_save_commit(&save);
    }
}
