// The options of the "Video Mode" cycler: "Default Fullscreen" and "Windowed", both of size (0, 0),
// then "%dx%d" for every display mode with the desktop mode's bits per pixel, in the platform's order.
// Built once before "@config" is read, so its "video_mode" key can name any of them; kept for the run.
// Main thread only, during start-up.
#pragma once

struct DisplayMode;

// Text room of one option: "%dx%d" of two ints fits.
enum { VIDEO_MODE_TEXT_BYTES = 22 };

// From the platform's display modes (wexl_list_display_modes).
void build_video_mode_list();
// From a mode list whose first entry is the desktop mode, ended by an all-zero entry (null or empty:
// the two fixed options only). Fills g_video_mode_sizes and the cycler's options; returns the option
// count. A list built before is given back first.
int build_video_mode_list_from(const DisplayMode *modes);
