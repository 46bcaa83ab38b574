// The time trial's laps: the ghost's lap may become the best, and each lap the player completes ends
// the attempt: its time is taken, the recording is promoted to the fastest lap when it beat the ghost,
// and the ghost and the recording start again from the lap line.
#include "game/race_tick_internal.h"

#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "core/stream.h"
#include "game/demo.h"
#include "game/gate_crossing.h"
#include "game/lap_timing.h"
#include "game/race_start.h"
#include "game/standings.h"
#include "track/objects.h"

#include <cstdio>

namespace {

// The lap from the first lap line to the next one, when the rider has a tick at every position
// between them; else 0.
int lap_between_lines(const Bike *bike)
{
    int F = g_track_timing.first_lap_count, N = g_track_timing.normal_lap_count;
    for (int p = F - 1; p <= F + N - 1; p++)
        if (bike_gate_tick(bike, p) == -1)
            return 0;
    return bike_gate_tick(bike, F + N - 1) - bike_gate_tick(bike, F - 1);
}

void keep_if_best(int lap)
{
    if (lap > 0 && (best_lap_ticks == 0 || best_lap_ticks > lap))
        best_lap_ticks = lap;
}

// "@" + track + "/" + file.
void track_file(char *out, size_t size, const char *file)
{
    snprintf(out, size, "@%s/%s", g_track_path ? g_track_path : "", file);
}

bool file_exists(const char *name)
{
    Stream *s = stream_open(name, "rb");
    if (!s)
        return false;
    stream_close(s);
    return true;
}

// Copies from over to through a temporary file, so a copy that fails keeps the old one. Nothing when
// from does not open.
void copy_demo(const char *from, const char *to)
{
    Stream *in = stream_open(from, "rb");
    if (!in)
        return;
    StreamSave save;
    if (!stream_save_open(&save, to)) {
        stream_close(in);
        return;
    }
    char block[1024];
    for (int n; (n = stream_read(in, block, (int)sizeof block)) > 0;)
        if (stream_write(save.stream, block, n) != n)
            break;
    stream_close(in);
    stream_save_commit(&save);
}

// The ghosts of the playback demo, from lap-sequence position p.
void make_ghosts(int p)
{
    int count = demo_rider_count < RIDER_SLOTS - 1 ? demo_rider_count : RIDER_SLOTS - 1;
    for (int k = 0; k < count; k++) {
        Bike *ghost = race_make_rider(k + 1, g_demo_header.riders[k]);
        if (!ghost)
            continue;
        bike_disable(ghost);
        bike_rewind_gates(ghost, p);
    }
}

} // namespace

void race_time_trial_laps(const int laps_before[2])
{
    Bike *ghost = g_riders[1];
    if (ghost && bike_laps_completed(ghost) != laps_before[1])
        keep_if_best(lap_between_lines(ghost));
    Bike *player = g_riders[0];
    if (!player || bike_laps_completed(player) == laps_before[0])
        return;
    int player_passed = bike_gates_passed(player), ghost_passed = ghost ? bike_gates_passed(ghost) : -1;
    close_demo_playback();
    stop_demo_recording();
    demo_rider_count = 0;
    for (int slot = 1; slot < RIDER_SLOTS; slot++)
        race_free_rider(slot);
    if (g_track_timing.checkpoint_count <= 0)
        return;
    char fastlap[1200], lastlap[1200];
    track_file(fastlap, sizeof fastlap, "fastlap.kvdemo");
    track_file(lastlap, sizeof lastlap, "lastlap.kvdemo");
    bool have_fastlap = file_exists(fastlap);
    int lap = lap_between_lines(player);
    last_lap_ticks = lap;
    keep_if_best(lap);
    if (!have_fastlap || (player_passed > ghost_passed && player_passed >= 0 && lap > 0))
        copy_demo(lastlap, fastlap);
    open_demo_playback();
    start_demo_recording();
    int p = g_track_timing.first_lap_count - 1 > 0 ? g_track_timing.first_lap_count - 1 : 0;
    make_ghosts(p);
    bike_rewind_gates(player, p);
    track_gates_and_lines(player);
    update_standings();
}
