// Demos: the recording of a race and its playback, as the race start and the race tick use them. The
// playback demo describes its riders (DemoHeader) and gives the race its track, gate drop and length;
// every tick the recorded riders' packed states are written, and the replayed riders are set from the
// frames read. Main thread only.
#pragma once
#include "game/shell.h"

struct Stream;

// The riders of the playback demo, in header order (none beyond demo_rider_count).
struct DemoHeader {
    RiderDescription riders[RIDER_SLOTS];
};
extern DemoHeader g_demo_header;
extern int demo_rider_count;          // riders of the open playback demo; 0 = no playback
extern const char *g_demo_track;      // the playback demo's track folder, null when none is open
extern Stream *g_demo_record_stream;  // null when not recording
extern Stream *g_demo_play_stream;    // null when not playing back

// Opens the recording ("lastlap.kvdemo" of the track in a time trial, else "@demos/default.kvdemo")
// and writes its header.
void start_demo_recording();
// Closes the recording and gives it the demo name when one is set.
void stop_demo_recording();
// Opens the playback demo and reads its header: 1, and the race's gate drop, length and laps become
// the demo's; 0 when there is none or it does not read.
int open_demo_playback();
// Closes the playback stream when one is open.
void close_demo_playback();
// The frame size of a demo version: 26 for 4, 39 for 5, else 0.
int demo_frame_size(int version);
// The race's frame of this tick: written for the recorded riders while recording, read into the
// replayed riders while playing back.
void demo_write_frames();
void demo_read_frames();
