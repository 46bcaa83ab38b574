// The frame loop's own state and steps, for app/'s files and its tests. Nothing outside app/ reads
// them: what other folders read (the view mode, paused, the control channels, the frame statistics,
// the menu keys, the mouse) lives in game/shell.h.
//
// Main thread only.
#pragma once
#include <cstdio>

#include "app/clock.h"
#include "app/command_line.h"
#include "game/bindings.h"
#include "game/shell.h"

struct AxisHandle;
struct Bike;
struct FrameInfo;
struct Stream;
struct WexlWindow;

// Test seams with the platform's calls as their defaults: beginning a frame, and the sleep between the
// tries for the first frame. Not reset by app_loop_reset.
struct AppSeams {
    FrameInfo *(*begin_frame)(WexlWindow *window);
    void (*sleep)(int seconds, int microseconds);
};
extern AppSeams g_app_seams;

struct AppLoop {
    LoopSwitches switches;
    LoopClock clock;
    ClockSource source;
    ControlMapping mapping[CONTROL_MAPPING_ENTRIES + 1];
    AxisHandle *cursor_axes[2]; // "cursor-x", "cursor-y"
    int left_held;              // the "cursor-left" button
    int hover_position[2];      // the mouse at the last hover test
    int drag_position[2];       // the mouse at the previous frame
    int remembered_screen;      // the menu page at the start of the tick, then at the previous event
    float previous_dab;         // channel 6 at the previous tick, for the sticky dab's edge
    int sticky_dab;
    Bike *viewed;               // the bike of g_view_slot, taken again where the loop says
    int viewed_local;           // its rider is this computer's
    FILE *video_out;            // where video frames go (standard output), null when not recording
    Stream *audio_record;       // the "--record-audio" file, null when none is open
    int screenshot_counter;     // 0 until the first screenshot of the run
    int screenshot_requested;   // the next drawn frame is saved before its swap
    int first_frame;            // the window gave its first frame
    int lineup[RIDER_SLOTS];          // the lineup races start from; "--warp" turns it after each race
    int swap_failed;            // a buffer swap failed: the loop ends
};
extern AppLoop g_app;

// The "--record-audio" output: 88320 sample frames a second, 690 of them (one tick's) a fragment.
enum { AUDIO_RECORD_RATE = 88320, AUDIO_TICK_FRAMES = 690 };

// The loop's state at the start of a run (switches at their defaults, the wall clock as source).
void app_loop_reset();
// Start-up's steps 23 to 25 on g_window: the mouse axes, every binding resolved by name (a key into
// its event code, else an axis opened), the menu keys into g_key_codes.
void app_resolve_inputs();
// The audio output and the "--record-audio" file closed, each when open (shutdown.cpp): the shutdown's
// and a start-up's that ends before the loop.
void app_close_audio();

// --- One pass (frame_loop.cpp) ---
// The bike of g_view_slot and whether its rider is local.
void loop_take_viewed();
// Step 2 of a pass: the view mode the loaded track and the viewed rider allow.
void loop_adjust_view_mode();
// Steps 4 and 6 to 9 of a pass.
void loop_sound();
void loop_menu_pointer();
void loop_run_ticks();
void loop_after_ticks();
// "--warp": the lineup turned by one slot and the race started again from the settings.
void warp_restart();
// The engines' gain: "Volume" x 0.1, times 0 while paused or in the editor, and while a menu is shown
// 0 with the local rider viewed, else 0.25.
float engine_gain();
// The gain of one slot's engine: the given gain, or 0 when the connected rules silence the slot.
float engine_slot_gain(int slot, float gain);

// --- One tick (dispatch.cpp) ---
// A whole tick: the simulated time done moves on by a tick, then the events stamped up to the tick's
// moment (now, the frame's wall time, less the simulated time still to do; every waiting event for
// the last tick), the axes and channels, the controls, the network client and the race tick.
void loop_tick(double now);
// One input event of a tick.
void dispatch_event(int code, int pressed);
// The controls of the locally controlled bike from the nine channels.
void apply_local_controls(Bike *bike);
// The way out of the editor view: the terrain's detail finished, every bike lifted clear of the
// ground (a bounded number of quarter-foot steps).
void leave_editor();

// --- Drawing and captures (draw.cpp, capture.cpp) ---
// Step 3 of a pass: 1 when a frame was drawn, 0 when the window gave none; a failed swap sets
// swap_failed.
int loop_draw();
// The lines drawn over the view: "Paused" one line down while paused (unless "--hidden-pause"), and
// "Warmup mode - collisions disabled" 28 lines down while the local rider is viewed, connected, without
// a start place. Each is white with its shadow, centred across a page of NOTICE_PAGE_LINES lines.
enum { NOTICE_PAGE_LINES = 30 };
void loop_draw_notices();
void draw_notice(float lines_down, const char *text);
// The next free screenshot number: the first time the largest "screenshot<n>" of the file index plus
// one, then one more each time.
int screenshot_next_number();
// Saves w x h RGB pixels, rows from the bottom up as GL reads them, as "@screenshot%03d.png" with the
// next number; prints "Saved ..." only when the file was written. 1 when it was.
int save_screenshot_pixels(const unsigned char *pixels, int w, int h);
// Writes one raw PPM picture of w x h RGB pixels (rows from the bottom up) to the video stream, top
// row first. A failed write (a closed pipe) ends the video capture with a message. 1 when written.
int write_video_frame(const unsigned char *pixels, int w, int h);
// Appends one tick of the readback mixer's output to the audio record file.
void record_audio_tick();
