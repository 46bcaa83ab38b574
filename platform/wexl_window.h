// WEXL window, GL context, frames, display modes and input.
#pragma once

struct WexlWindow;

// Deletes the context and closes the window.
void wexl_close_gl_window(WexlWindow *window);
