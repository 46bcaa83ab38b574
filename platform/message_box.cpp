// The last error and the modal message box.
#include "platform/wexl_base.h"

#include <SDL.h>
#include <cstdarg>
#include <cstdio>

static const char *s_last_error = "Unknown";

void wexl_error(const char *text)
{
    wexl_log("Error: %s\n", text);
    s_last_error = text;
}

const char *wexl_last_error() { return s_last_error; }

void wexl_message_box(const char *title, const char *format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // A box often comes before the end of the program, and may be left open: the log is on disk first.
    wexl_log_sync();
    if (wexl_option_bool("messagebox", 1) &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) == 0)
        return;
    fprintf(stderr, "%s: %s\n", title, text);
}
