// The object lists and the timing data of the loaded track: making, emptying and freeing them.
#include "track/objects.h"
#include "track/shape_file.h"
#include "track/objects_internal.h"

#include <cstdlib>
#include <cstring>

// Owns the billboard and statue lists and the lap timing as shared globals, and frees them
// together. track_objects_init goes through track_objects_free first, so the lists start empty
// without losing earlier storage, and the timing is cleared with them. track_lap_entry_at turns a
// running position into an entry of the stored lap sequence.
GrowArray g_billboards;
GrowArray g_billboard_sort;
int first_file_billboard;
GrowArray g_statues;
int first_file_statue;
TrackTiming g_track_timing;
const char *g_track_path;

static void free_billboards()
{
    for (int i = 0; i < g_billboards.count; i++)
        free(((Billboard *)grow_array_at(&g_billboards, i))->texture_file);
    grow_array_free(&g_billboards);
    grow_array_free(&g_billboard_sort);
}

static void free_statues()
{
    for (int i = 0; i < g_statues.count; i++) {
        Statue *s = (Statue *)grow_array_at(&g_statues, i);
        free(s->model_file);
        free(s->texture_file);
        free(s->shape_file);
    }
    grow_array_free(&g_statues);
    // The shape points are counted over the statues of this list, so the count starts again with
    // it.
    statue_totals_reset();
}

void track_objects_free()
{
    free_billboards();
    free_statues();
    first_file_billboard = 0;
    first_file_statue = 0;
    track_timing_free();
}

void track_objects_init()
{
    track_objects_free();
    grow_array_init(&g_billboards, sizeof(Billboard));
    grow_array_init(&g_billboard_sort, sizeof(int32_t));
    grow_array_init(&g_statues, sizeof(Statue));
}

void track_timing_free()
{
    TrackTiming &t = g_track_timing;
    if (t.racing_lines) {
        // The number of slots comes from the record's own counts, so the points must be freed
        // before the memset zeroes them.
        int slots = track_timed_segment_count() * RACING_LINE_SLOTS;
        for (int i = 0; i < slots; i++)
            free(t.racing_lines[i].points);
    }
    free(t.racing_lines);
    free(t.route_table);
    free(t.checkpoints);
    free(t.lap_sequence);
    memset(&t, 0, sizeof t);
}

int track_timed_segment_count()
{
    return g_track_timing.first_lap_timed + g_track_timing.normal_lap_timed;
}

int track_lap_entry_at(int p)
{
    const TrackTiming &t = g_track_timing;
    if (p < 0 || !t.lap_sequence || t.first_lap_count <= 0 || t.normal_lap_count <= 0)
        return -1;
    if (p < t.first_lap_count)
        return t.lap_sequence[p];
    // Past the first lap the normal lap repeats: with 5 first-lap and 3 normal entries, p = 9
    // reads index 5 + 4 % 3 = 6.
    return t.lap_sequence[t.first_lap_count + (p - t.first_lap_count) % t.normal_lap_count];
}
