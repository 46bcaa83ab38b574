// Playing a demo back: its header read when it opens, one frame per demo rider each tick onto the
// replayed riders in slot order, and seeking.
//
// Between two ticks at race tick t the replayed riders stand at frame t and the stream is at frame
// t + 1; the race tick reads that frame before its riders are timed, so a replayed rider passes each
// gate at the tick the recorded one did. A seek keeps the same order.
#include "game/demo.h"

#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/race_hooks.h"
#include "game/race_tick.h"
#include "game/settings.h"
#include "game/standings.h"
#include "track/objects.h"
#include "track/track_load.h"

#include <climits>
#include <cmath>
#include <cstring>

DemoHeader g_demo_header;
int demo_rider_count;
const char *g_demo_track;
Stream *g_demo_play_stream;
int g_demo_version;
int g_demo_header_length;

namespace {

void forget_riders()
{
    for (RiderDescription &d : g_demo_header.riders)
        d = RiderDescription{};
}

// The demo to play: the one chosen, else the time trial's fastest lap, else the race recording.
void playback_name(char *out, size_t size)
{
    if (g_demo_arg)
        snprintf(out, size, "%s", g_demo_arg);
    else if (g_time_trial)
        snprintf(out, size, "@%s/fastlap.kvdemo", g_track_path ? g_track_path : "");
    else
        snprintf(out, size, "@demos/default.kvdemo");
}

bool every_rider_replayed()
{
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        if (g_riders[slot] && g_race.kinds[slot] != RIDER_REPLAYED)
            return false;
    return true;
}

// Steps the race to target with no dirt thrown meanwhile.
void step_to(long long target)
{
    int run_density = g_run_options.roost_density;
    double setting = g_settings.roost_density.value;
    g_run_options.roost_density = 0;
    g_settings.roost_density.value = 0;
    while (g_tick < target && g_demo_play_stream)
        race_step();
    g_run_options.roost_density = run_density;
    g_settings.roost_density.value = setting;
}

// Going back to tick t: every rider gives back the positions it passed at t or later, or missed.
void rewind_gates_to(int t)
{
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *bike = g_riders[slot];
        while (bike && bike_gates_passed(bike) > 0) {
            int passed = bike_gates_passed(bike);
            int tick = bike_gate_tick(bike, passed - 1);
            if (tick >= 0 && tick < t)
                break;
            bike_rewind_gates(bike, passed - 1);
            results_final = 0;
        }
    }
    update_standings();
}

} // namespace

int demo_frame_size(int version)
{
    return version == PACKED_FORMAT_OLD ? PACKED_STATE_V4_BYTES : version == PACKED_FORMAT ? PACKED_STATE_BYTES : 0;
}

int open_demo_playback()
{
    close_demo_playback();
    g_demo_track = nullptr;
    demo_rider_count = 0;
    forget_riders();
    char name[VFS_NAME_BYTES];
    playback_name(name, sizeof name);
    Stream *s = stream_open(name, "rb");
    if (!s)
        return 0;
    DemoInfo info;
    if (!demo_read_header(s, name, &info, &g_demo_header)) {
        stream_close(s);
        forget_riders();
        return 0;
    }
    g_demo_play_stream = s;
    g_demo_track = info.track;
    demo_rider_count = info.rider_count;
    g_demo_version = info.version;
    g_demo_header_length = info.header_length;
    g_race.timed_length = info.timed_length;
    g_race.laps = info.laps;
    g_bike_race.gate_drop_tick = info.gate_drop_tick;
    return 1;
}

void close_demo_playback()
{
    if (g_demo_play_stream)
        stream_close(g_demo_play_stream);
    g_demo_play_stream = nullptr;
}

void demo_read_frames()
{
    Stream *s = g_demo_play_stream;
    if (!s)
        return;
    const int size = demo_frame_size(g_demo_version);
    uint8_t frame[PACKED_STATE_BYTES];
    int left = demo_rider_count;
    for (int slot = 0; slot < RIDER_SLOTS && left > 0; slot++) {
        Bike *bike = g_riders[slot];
        if (!bike || g_race.kinds[slot] != RIDER_REPLAYED)
            continue;
        left--;
        if (stream_read(s, frame, size) == size) {
            bike_unpack_state(bike, frame, g_demo_version, 1);
            race_engine_sound_gain(slot, 1.0f);
        } else {
            race_engine_sound_gain(slot, 0.0f);
        }
    }
    for (; left > 0; left--)
        stream_read(s, frame, size);
}

void seek_replay(float seconds)
{
    Stream *s = g_demo_play_stream;
    if (!s || g_demo_record_stream || !every_rider_replayed() || !std::isfinite(seconds))
        return;
    double target = std::trunc((double)g_tick + 128.0 * (double)seconds);
    target = target < 1 ? 1 : target > INT_MAX ? INT_MAX : target;
    if (g_accurate_skip && seconds > 0) {
        step_to((long long)target);
        return;
    }
    // Frames target - 1 and target are read: the riders stand at frame target, their velocities from
    // the frame before, and the stream is at the next frame, as between two ticks.
    const long long tick_bytes = (long long)demo_rider_count * demo_frame_size(g_demo_version);
    const long long first = (long long)target - 1;
    const long long offset = g_demo_header_length + first * tick_bytes;
    const long long remaining = stream_remaining(s);
    if (remaining < 0 || offset + 2 * tick_bytes > (long long)s->position + remaining || offset > INT_MAX)
        return;
    if (!stream_seek(s, (int)offset))
        return;
    if (target < g_tick)
        rewind_gates_to((int)target);
    g_tick = (int)target;
    demo_read_frames();
    demo_read_frames();
}
