// Demos until recording and playback exist: nothing is recorded, no demo opens, and no frame is
// written or read.
#include "game/demo.h"

DemoHeader g_demo_header;
int demo_rider_count;
const char *g_demo_track;
Stream *g_demo_record_stream;
Stream *g_demo_play_stream;

void start_demo_recording() {}

void stop_demo_recording() {}

int open_demo_playback()
{
    demo_rider_count = 0;
    return 0;
}

void close_demo_playback() {}

int demo_frame_size(int version)
{
    return version == 4 ? 26 : version == 5 ? 39 : 0;
}

void demo_write_frames() {}

void demo_read_frames() {}
