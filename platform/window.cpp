// The game window over SDL2.
#include "platform/wexl_window.h"

void wexl_close_gl_window(WexlWindow *) {}
