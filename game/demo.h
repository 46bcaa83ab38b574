// Demos: the recording of a race and its playback, as the race start and the race tick use them. The
// playback demo describes its riders (DemoHeader) and gives the race its track, gate drop and length;
// every tick the recorded riders' packed states are written, and the replayed riders are set from the
// frames read. Playback can jump forward or back (seek_replay). Main thread only.
//
// A demo (".kvdemo") is a text header of lines ended by "\n", then the frames:
//   "KV05 <riders> <timed length> <laps> <gate drop tick>"   (read: "KV%d %d %d %d %d"; version 4 or
//       5, riders 0 .. 160, at least the first three numbers; a missing gate drop is 1792, missing laps 0)
//   the track folder, which must be one of the installed tracks
//   per rider: "<model>|<rider body skin>|<bike skin>|<wheels skin>|<helmet skin>" (an empty field for
//       none), then the number text (its first 3 characters are kept)
//   per tick from the race start, one packed state per rider in header order: 39 bytes (version 5) or
//       26 bytes (version 4).
// Every header line holds at most 1023 bytes, its line feed included, else the demo is refused.
#pragma once
#include "game/shell.h"

struct Stream;

enum {
    DEMO_LINE_BYTES = 1024,        // a header line and its line feed fit this buffer
    DEMO_NUMBER_CHARS = 3,         // of a rider's number text
    DEMO_VERSION = 5,              // what recordings write
    DEMO_DEFAULT_GATE_DROP = 1792, // 14 s, for a header without one
    DEMO_NAME_CHARS = 1023,        // a demo name, ".kvdemo" included
    DEMO_NETWORK_DELAY = 127,      // a network demo runs this many ticks behind the race
};

// The riders of the playback demo, in header order (none beyond demo_rider_count). Their texts live
// in the lines below until the next header is read.
struct DemoHeader {
    RiderDescription riders[RIDER_SLOTS];
    char lines[RIDER_SLOTS][DEMO_LINE_BYTES];            // each rider's description line, split at "|"
    char numbers[RIDER_SLOTS][DEMO_NUMBER_CHARS + 1];
};
extern DemoHeader g_demo_header;
extern int demo_rider_count;          // riders of the open playback demo; 0 = no playback
extern const char *g_demo_track;      // the playback demo's track folder, null when none is open
extern Stream *g_demo_record_stream;  // null when not recording
extern Stream *g_demo_play_stream;    // null when not playing back
extern int g_demo_version;            // 4 or 5: the frame format of the playback demo
extern int g_demo_header_length;      // bytes of the playback demo's header: where its frames begin

// What a demo header says of its race.
struct DemoInfo {
    int version;
    int rider_count;
    int timed_length;   // ticks, 0 = laps only
    int laps;
    int gate_drop_tick;
    int header_length;  // bytes of the header lines
    const char *track;  // the track folder (one of g_track_folders)
};

// Opens the recording ("lastlap.kvdemo" of the track in a time trial, else "@demos/default.kvdemo")
// and writes its header; the riders it describes are the ones recorded until it stops. A file that
// cannot be made leaves the race unrecorded, with a message.
void start_demo_recording();
// Closes the recording and gives it the demo name when one is set; a demo of that name already in
// "demos" is not replaced (the recording keeps its own name, with a message).
void stop_demo_recording();
// Sets the name the recording takes when it stops (".kvdemo" added unless the name ends so); "" clears
// it. A name holding "/" or "..", or longer than 1016 characters, is refused with a message: 0.
int demo_set_name(const char *name);
// The demo name set ("" = none).
const char *demo_name();
// Opens the playback demo (g_demo_arg when set, else in a time trial the track's "fastlap.kvdemo",
// else "@demos/default.kvdemo") and reads its header: 1, and the race's gate drop, length and laps
// become the demo's; 0 when there is none or it does not read (a header that does not read gives a
// message).
int open_demo_playback();
// Closes the playback stream when one is open.
void close_demo_playback();
// The frame size of a demo version: 26 for 4, 39 for 5, else 0.
int demo_frame_size(int version);
// The race's frame of this tick: written for the recorded riders while recording (offline from their
// bikes, connected by record_network_frames), read into the replayed riders while playing back.
void demo_write_frames();
void demo_read_frames();
// Connected: one frame per recorded rider from the state history, DEMO_NETWORK_DELAY ticks behind the
// race; a rider other than the local one whose newest state is 1 s old has its position and engine
// speed zeroed.
void record_network_frames();
// Moves playback by seconds (negative = back): only while playing back, not recording, with every
// rider replayed. With "--accurate-skip" forward it steps the race; otherwise it seeks the frames
// (not in a compressed demo, not past its end) and, going back, takes back the gates the riders had
// not yet passed.
void seek_replay(float seconds);

// The header, for the recording, the playback, the tests and the data builder.
// Reads a header: 1 with info and header filled; 0 with a message naming label when it is refused.
int demo_read_header(Stream *stream, const char *label, DemoInfo *info, DemoHeader *header);
// Writes a header of info (its version and length are not used) and count riders. A text holding
// "|" or a line break is written empty, with a message; skins that would make a line too long are
// left out. 0 (nothing written) when the track name holds a line break.
int demo_write_header(Stream *stream, const DemoInfo *info, const RiderDescription *riders, int count);
