// The console until it is built: it never opens, and lines do nothing.
#include "ui/console.h"

void console_open() {}

void console_draw_page() {}

void console_handle_key(int) {}

int console_run_line(const char *)
{
    return 0;
}
