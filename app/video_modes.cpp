// The "Video Mode" options, kept in three arrays that live for the run: the sizes, the option texts
// handed to the cycler, and the room those texts are written into.
#include "app/video_modes.h"

#include "core/core.h"
#include "game/settings.h"
#include "game/shell.h"
#include "platform/wexl_window.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Entries 0 and 1 are string literals and the rest point into s_text_room, so no entry is freed by
// itself and both arrays are replaced together.
const char **s_option_texts;
char (*s_text_room)[VIDEO_MODE_TEXT_BYTES];

} // namespace

void build_video_mode_list()
{
    build_video_mode_list_from(wexl_list_display_modes());
}

int build_video_mode_list_from(const DisplayMode *modes)
{
    int bits = modes ? modes[0].bits_per_pixel : 0;
    int n = 2;
    // The desktop entry matches itself and is counted: 1920x1080 at 32 bits, 800x600 at 16 and
    // 1280x720 at 32 give n = 4.
    for (int i = 0; modes && (modes[i].width || modes[i].height || modes[i].bits_per_pixel); i++)
        if (modes[i].bits_per_pixel == bits)
            n++;
    free(g_video_mode_sizes);
    free(s_option_texts);
    free(s_text_room);
    g_video_mode_sizes = (int(*)[2])alloc_or_exit(sizeof *g_video_mode_sizes * (size_t)n);
    s_option_texts = (const char **)alloc_or_exit(sizeof *s_option_texts * (size_t)n);
    s_text_room = (char(*)[VIDEO_MODE_TEXT_BYTES])alloc_or_exit(sizeof *s_text_room * (size_t)n);
    s_option_texts[0] = "Default Fullscreen";
    s_option_texts[1] = "Windowed";
    for (int k = 0; k < 2; k++)
        g_video_mode_sizes[k][0] = g_video_mode_sizes[k][1] = 0;
    int k = 2;
    // Needs no test for the end entry, since n counted the same matches and k reaches it first;
    // with null modes n is 2 and the body never runs.
    for (int i = 0; k < n; i++) {
        if (modes[i].bits_per_pixel != bits)
            continue;
        g_video_mode_sizes[k][0] = modes[i].width;
        g_video_mode_sizes[k][1] = modes[i].height;
        snprintf(s_text_room[k], VIDEO_MODE_TEXT_BYTES, "%dx%d", modes[i].width, modes[i].height);
        s_option_texts[k] = s_text_room[k];
        k++;
    }
    // Passes the mode texts without the two fixed ones, 2 of the 4 in that example.
    settings_set_video_mode_options(s_option_texts + 2, n - 2);
    return n;
}
