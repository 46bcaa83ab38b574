// The "timing_gates" reader over arbitrary bytes: the timing data it keeps must be consistent (lap
// entries naming existing checkpoints, the racing-line store as large as the timed entries), and what
// it makes is written back, read again and written again with the same bytes.
#include "fuzz/track_objects_fuzz.h"

#include <cstdlib>

static void read_and_check(const char *name)
{
    track_read_timing_gates(name);
    const TrackTiming &t = g_track_timing;
    if (t.start_gate_count < 0 || t.start_gate_count > TRACK_MAX_START_GATES)
        abort();
    if (!t.lap_sequence) {
        if (t.checkpoint_count || t.racing_lines || t.route_table)
            abort();
        return;
    }
    int timed[2] = {0, 0};
    for (int i = 0; i < t.first_lap_count + t.normal_lap_count; i++) {
        int e = t.lap_sequence[i];
        int index = e >= TRACK_LAP_UNTIMED ? e - TRACK_LAP_UNTIMED : e;
        if (index < 0 || index >= t.checkpoint_count)
            abort();
        if (e < TRACK_LAP_UNTIMED)
            timed[i < t.first_lap_count ? 0 : 1]++;
    }
    if (timed[0] != t.first_lap_timed || timed[1] != t.normal_lap_timed || !timed[0] || !timed[1])
        abort();
    int slots = track_timed_segment_count() * RACING_LINE_SLOTS;
    for (int i = 0; i < slots; i++)
        if (t.racing_lines[i].points || t.racing_lines[i].own_time != RACING_LINE_EMPTY_TIME)
            abort();
    for (int i = 0; i < track_timed_segment_count() * ROUTE_TABLE_ROWS; i++)
        if (t.route_table[i])
            abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_objects_setup("timing_gates");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_objects_round_trip(data, size, read_and_check, track_write_timing_gates_to);
    return 0;
}
