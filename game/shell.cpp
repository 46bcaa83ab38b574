// The shell's program-wide values and their start-of-run defaults.
#include "game/shell.h"

#include "core/globals.h"

#include <cstring>

// The names are matched to keys by position alone, so they must stay in the order of the menu key
// constants.
const char *const g_menu_key_names[MENU_KEY_COUNT] = {
    "up",    "down",  "left",        "right",        "enter",   "keypad enter",
    "esc",   "pause", "cursor-left", "cursor-right", "page up", "page down",
};
int g_key_codes[MENU_KEY_COUNT];

int g_mouse[2], g_window_size[2];
int g_quit, g_menu_screen_changed, g_paused, g_view_mode;
int g_frame_hist[FRAME_HIST_BUCKETS];
// The minimum starts high and the maximum at zero, so that the first ordinary frame time can
// replace both.
double g_frame_time_min = 1.0, g_frame_time_max = 0;
float g_control_channels[CONTROL_CHANNELS];

const char **g_demo_files, **g_demo_names;
int g_demo_count, g_demo_page;
int (*g_video_mode_sizes)[2];
int g_video_mode_in_use;

const char *g_demo_arg, *g_connect_address, *g_server_password;
double g_fake_lag;
int g_fake_loss;
int g_learn_lines, g_accurate_skip, g_rotate_lineup, g_print_orientation;

int g_draw_fps, g_draw_time, g_draw_ping = 1, g_spy;
int g_billboard_lookahead = 8;
char g_default_track[DEFAULT_TRACK_BYTES] = "rabbithill";
char g_server_history[SERVER_HISTORY_ENTRIES][SERVER_HISTORY_BYTES];

NetLink g_net_link;
// Runs net_link_reset during static initialization, because zero filling alone would not set the
// slots to NO_RIDER. It must stand below g_net_link, and the comma supplies a value for the void
// call.
static const int s_net_link_ready = (net_link_reset(), 1);

// Says whether a second or more of simulated time has passed since the slot's last state. With a
// step of 0.125, 8 ticks make 1.0 and count as stale. Without a connection, or for a slot out of
// range, the answer is 0.
int net_link_state_stale(int slot)
{
    if (!g_net_link.connected || slot < 0 || slot >= RIDER_SLOTS)
        return 0;
    return (double)(g_tick - g_net_link.last_state_tick[slot]) * g_sim_step >= 1.0;
}

int net_link_warm_up()
{
    return g_net_link.connected && g_net_link.start_place == NO_RIDER;
}

void net_link_reset()
{
    // The clearing must come first, or it would wipe the two NO_RIDER marks.
    memset(&g_net_link, 0, sizeof g_net_link);
    g_net_link.local_slot = NO_RIDER;
    g_net_link.start_place = NO_RIDER;
}

// Repeats the initial values above, so a changed default must be changed in both places. Pointers
// are dropped without freeing what they point to.
void shell_reset()
{
    memset(g_key_codes, 0, sizeof g_key_codes);
    g_mouse[0] = g_mouse[1] = g_window_size[0] = g_window_size[1] = 0;
    g_quit = g_menu_screen_changed = g_paused = g_view_mode = 0;
    memset(g_frame_hist, 0, sizeof g_frame_hist);
    g_frame_time_min = 1.0;
    g_frame_time_max = 0;
    memset(g_control_channels, 0, sizeof g_control_channels);
    g_demo_files = g_demo_names = nullptr;
    g_demo_count = g_demo_page = 0;
    g_video_mode_sizes = nullptr;
    g_video_mode_in_use = 0;
    g_demo_arg = g_connect_address = g_server_password = nullptr;
    g_fake_lag = 0;
    g_fake_loss = 0;
    g_learn_lines = g_accurate_skip = g_rotate_lineup = g_print_orientation = 0;
    g_draw_fps = g_draw_time = g_spy = 0;
    g_draw_ping = 1;
    g_billboard_lookahead = 8;
    strcpy(g_default_track, "rabbithill");
    memset(g_server_history, 0, sizeof g_server_history);
    net_link_reset();
}
