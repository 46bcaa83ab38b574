// The game shell's program-wide state that other folders read: the menu keys, the mouse and the
// window size, the loop's flags and frame statistics, the control channels, the lists found at
// start-up, the command-line values, the values "@config" stores beside the settings records, and the
// network link that the race server client publishes. The frame loop, start-up and the client set
// them; everything else reads them. Main thread only.
#pragma once

#include "game/bindings.h"

enum {
    RIDER_SLOTS = 160,      // per-rider tables; slot 160 stands for no rider
    NO_RIDER = 160,
    FRAME_HIST_BUCKETS = 8,
    SERVER_HISTORY_ENTRIES = 16,
    SERVER_HISTORY_BYTES = 128,
    DEFAULT_TRACK_BYTES = 1024,
};

// The twelve menu keys, resolved by name at start-up (wexl_bind_button) into g_key_codes.
enum MenuKey {
    MENU_KEY_UP,
    MENU_KEY_DOWN,
    MENU_KEY_LEFT,
    MENU_KEY_RIGHT,
    MENU_KEY_ENTER,
    MENU_KEY_KEYPAD_ENTER,
    MENU_KEY_ESC,
    MENU_KEY_PAUSE,
    MENU_KEY_CURSOR_LEFT,
    MENU_KEY_CURSOR_RIGHT,
    MENU_KEY_PAGE_UP,
    MENU_KEY_PAGE_DOWN,
    MENU_KEY_COUNT
};
extern const char *const g_menu_key_names[MENU_KEY_COUNT]; // "up", "down", ... in MenuKey order
extern int g_key_codes[MENU_KEY_COUNT];                     // 0 until resolved

// The frame loop.
extern int g_mouse[2];       // window pixels, y down from the top edge
extern int g_window_size[2]; // the client size of the last frame begun
extern int g_quit;           // set by the main menu's Quit; the loop ends at its next pass
extern int g_menu_screen_changed;
extern int g_paused;
extern int g_view_mode;      // 0 first person, 2 editor, 3 chase, 4 broadcast, 5 title screen
extern int g_frame_hist[FRAME_HIST_BUCKETS];
extern double g_frame_time_min, g_frame_time_max; // 1.0 and 0 at start
// The nine control channels of the current tick (steering, throttle, front brake, rear brake, shift,
// clutch, sit/dab, back up, lean), summed from the control mapping.
extern float g_control_channels[CONTROL_CHANNELS];

// Found at start-up (the track folders and their names, g_track_folders, g_track_names and
// g_track_count, are the track loader's: track/track_load.h).
extern const char **g_demo_files, **g_demo_names;
extern int g_demo_count, g_demo_page;
extern int (*g_video_mode_sizes)[2]; // per "Video Mode" option, width and height
extern int g_video_mode_in_use;      // the "Video Mode" index the window was opened with

// The command line.
extern const char *g_demo_arg;        // null = none
extern const char *g_connect_address; // null = offline
extern const char *g_server_password; // null = none
extern double g_fake_lag;             // seconds 0..1
extern int g_fake_loss;               // percent 0..100
// (g_editor_mode, set by "--editor", is the track loader's: track/track_load.h.)
extern int g_learn_lines, g_accurate_skip, g_rotate_lineup, g_print_orientation;

// Values "@config" stores beside the setting records.
extern int g_draw_fps, g_draw_time, g_draw_ping, g_spy; // overlay switches: 0, 0, 1, 0
extern int g_billboard_lookahead;                       // 8
extern char g_default_track[DEFAULT_TRACK_BYTES];       // "rabbithill"
extern char g_server_history[SERVER_HISTORY_ENTRIES][SERVER_HISTORY_BYTES];

// A rider as a race start makes it: the bike model and the number shown, and the four skins (null for
// the model's own). Texts live at least as long as the race start that reads them.
struct RiderDescription {
    const char *model;
    const char *number;
    const char *rider_body_skin, *head_skin, *bike_skin, *wheels_skin;
};

// What the race server client publishes for race management and the frame loop's clock: the socket,
// the server's tick as the client estimates it, the connection, the slot and start place the server
// gave this client, the newest state tick and the ping per slot, and the server's race (its lineup table,
// gate drop, track folder and rider descriptions), which restart_race takes when it is handed this
// record's lineup.
struct NetLink {
    int socket_open;                   // 1 while the client's socket is open (the clock follows the server)
    int server_tick_estimate;          // the client's estimate of the server's race tick, 0 = none yet
    int connected;                     // 1 while joined to a race server
    int local_slot;                    // the rider slot the server gave this client; NO_RIDER = none
    int start_place;                   // the local rider's start place; NO_RIDER = warm-up (not racing)
    int last_state_tick[RIDER_SLOTS];  // per slot, the tick of its newest received state
    int ping[RIDER_SLOTS];             // per slot, ticks: the local one's measured, the others' as reported
    int lineup[RIDER_SLOTS];           // the client's lineup: 1 for the local slot, 5 for the others
    int gate_drop_tick;                // the server's
    const char *track;                 // the server's track folder (pooled), null = none
    RiderDescription riders[RIDER_SLOTS]; // what the server sent for each slot
};
extern NetLink g_net_link;
// 1 when connected and the slot's newest state is at least 1 s old at g_tick.
int net_link_state_stale(int slot);
// 1 when connected and the server gave the local rider no start place (warm-up).
int net_link_warm_up();
// Offline: not connected, no slot or place, every table cleared.
void net_link_reset();

// Puts every value above at its start-of-run default (the lists forgotten, not freed; the history
// cleared).
void shell_reset();
