// The console: a menu page (MENU_CONSOLE) showing the newest messages and one input line, where a
// line beginning with '/' or '\' is a command and any other line is a chat line for the race server.
//
// Until the console is built (console_stub.cpp) the page draws nothing, takes no key, runs no line,
// and the "Chat" control does not open it.
//
// Main thread only; drawing inside a frame.
#pragma once

// Opens the console page with its input line selected (the "Chat" control, outside the editor).
void console_open();
// Draws the page (the menus call it while MENU_CONSOLE is on show).
void console_draw_page();
// One key of the console page.
void console_handle_key(int code);
// Runs one line: 1 when it was used (the input is then cleared and kept in the history), 0 when it
// stays in the input.
int console_run_line(const char *line);
