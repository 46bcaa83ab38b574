// Recording a demo: the header written when recording starts fixes the riders recorded; every tick
// their packed states follow (offline from their bikes, connected from the state history a second
// behind the race). A write that fails stops the recording with a message, so a full disk never
// leaves a cut demo in silence. When recording stops the demo takes the name set for it, unless a
// demo of that name exists.
#include "game/demo.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/race.h"
#include "track/objects.h"
#include "track/track_load.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

Stream *g_demo_record_stream;

namespace {

const char k_default_demo[] = "@demos/default.kvdemo";
const char k_suffix[] = ".kvdemo";

struct Recording {
    int slots[RIDER_SLOTS];                    // the riders recorded, in slot order
    int count;
    uint8_t last[RIDER_SLOTS][PACKED_STATE_BYTES]; // the frame last written for each, kept for a bike gone
    char label[VFS_NAME_BYTES];                // the file, for messages
};
Recording g_recording;
char g_name[DEMO_NAME_CHARS + 1];

// Offline every local and computer rider; connected and racing every rider; in warm-up the others.
bool is_recorded(int slot)
{
    if (!g_riders[slot])
        return false;
    int kind = g_race.kinds[slot];
    if (!g_net_link.connected)
        return kind == RIDER_LOCAL || kind == RIDER_COMPUTER;
    if (net_link_warm_up())
        return kind == RIDER_REPLAYED || kind == RIDER_COMPUTER;
    return true;
}

RiderDescription description_of(int slot)
{
    const Bike *bike = g_riders[slot];
    RiderDescription d = g_net_link.riders[slot];
    if (!g_net_link.connected)
        d = RiderDescription{bike_get_model_name(bike), nullptr, bike_get_rider_body_skin(bike),
                             bike_get_head_skin(bike), bike_get_bike_skin(bike), bike_get_wheels_skin(bike)};
    d.number = bike_get_number(bike);
    return d;
}

// The recording's file name: "lastlap.kvdemo" of the track in a time trial.
void recording_name(char *out, size_t size)
{
    if (g_time_trial)
        snprintf(out, size, "@%s/lastlap.kvdemo", g_track_path ? g_track_path : "");
    else
        snprintf(out, size, "%s", k_default_demo);
}

// Flushes the frames of this tick; a write that failed stops the recording with a message.
void flush_or_stop()
{
    Stream *s = g_demo_record_stream;
    if (stream_flush(s) == 0 && !ferror(s->file))
        return;
    print_messagef("The demo '%.512s' could not be written (%s): recording stopped\n", g_recording.label,
                   strerror(errno));
    stop_demo_recording();
}

// The frames of a tick, written in one call.
void write_frames()
{
    stream_write(g_demo_record_stream, g_recording.last, g_recording.count * PACKED_STATE_BYTES);
}

// The home folder's path of "@demos/" + name; 0 when it is not known.
int home_demo_path(const char *name, char *out, size_t size)
{
    const char *home = vfs_search_dir(0);
    return home && snprintf(out, size, "%sdemos/%s", home, name) < (int)size;
}

// The recording, now closed, takes the demo name.
void apply_name()
{
    char to[VFS_NAME_BYTES], path[VFS_NAME_BYTES];
    struct stat st;
    if (snprintf(to, sizeof to, "@demos/%s", g_name) >= (int)sizeof to || !home_demo_path(g_name, path, sizeof path))
        print_messagef("The demo name '%.100s' is too long\n", g_name);
    else if (lstat(path, &st) == 0)
        print_messagef("A demo named '%.100s' exists: the recording stays 'default.kvdemo'\n", g_name);
    else if (!vfs_rename(k_default_demo, to))
        print_messagef("The demo could not be named '%.100s'\n", g_name);
    g_name[0] = 0;
}

} // namespace

void start_demo_recording()
{
    if (g_demo_record_stream)
        stop_demo_recording();
    Recording &r = g_recording;
    recording_name(r.label, sizeof r.label);
    Stream *s = stream_open(r.label, "wb");
    if (!s) {
        print_messagef("Can't record the demo '%.512s'\n", r.label);
        return;
    }
    g_demo_record_stream = s;
    RiderDescription riders[RIDER_SLOTS];
    r.count = 0;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!is_recorded(slot))
            continue;
        riders[r.count] = description_of(slot);
        memset(r.last[r.count], 0, PACKED_STATE_BYTES);
        r.slots[r.count++] = slot;
    }
    DemoInfo info{DEMO_VERSION, r.count, g_race.timed_length, g_race.laps, g_bike_race.gate_drop_tick, 0, g_track_path};
    if (!demo_write_header(s, &info, riders, r.count)) {
        print_messagef("The track's name cannot be written into a demo: '%.512s' not recorded\n", r.label);
        stream_close(s);
        g_demo_record_stream = nullptr;
        return;
    }
    flush_or_stop();
}

void stop_demo_recording()
{
    Stream *s = g_demo_record_stream;
    if (!s)
        return;
    g_demo_record_stream = nullptr;
    bool failed = ferror(s->file) != 0;
    if (stream_close(s) != 0 && !failed)
        print_messagef("The demo '%.512s' could not be written\n", g_recording.label);
    // The name is for the race recordings; a time trial's lap keeps its own.
    if (g_name[0] && strcmp(g_recording.label, k_default_demo) == 0)
        apply_name();
}

int demo_set_name(const char *name)
{
    if (!name || !name[0]) {
        g_name[0] = 0;
        return 1;
    }
    if (strchr(name, '/') || strstr(name, "..")) {
        print_messagef("Refused demo name '%.100s'\n", name);
        return 0;
    }
    size_t n = strlen(name);
    if (n > DEMO_NAME_CHARS - (sizeof k_suffix - 1)) {
        print_message("Name too long");
        return 0;
    }
    bool suffixed = ends_with(name, k_suffix);
    snprintf(g_name, sizeof g_name, "%s%s", name, suffixed ? "" : k_suffix);
    return 1;
}

const char *demo_name()
{
    return g_name;
}

void demo_write_frames()
{
    if (!g_demo_record_stream)
        return;
    if (g_net_link.connected) {
        record_network_frames();
        return;
    }
    Recording &r = g_recording;
    for (int k = 0; k < r.count; k++)
        if (const Bike *bike = g_riders[r.slots[k]])
            bike_pack_state(bike, r.last[k]);
    write_frames();
    flush_or_stop();
}

void record_network_frames()
{
    if (!g_demo_record_stream)
        return;
    int t = g_tick - DEMO_NETWORK_DELAY;
    if (t < 0)
        return;
    Recording &r = g_recording;
    for (int k = 0; k < r.count; k++) {
        int slot = r.slots[k];
        uint8_t *frame = r.last[k];
        packed_state_at_tick(slot, frame, t);
        if (slot != g_net_link.local_slot && net_link_state_stale(slot)) {
            memset(frame, 0, 9);
            frame[37] = frame[38] = 0;
        }
    }
    write_frames();
    flush_or_stop();
}
