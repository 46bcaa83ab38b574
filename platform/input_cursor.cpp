// The "cursor" pseudo-device: two axes giving the mouse position in the window's client pixels.
#include "platform/window_internal.h"

#include <SDL.h>
#include <cstdlib>

static int cursor_ok(InputDevice *) { return 1; }
static void cursor_nothing(InputDevice *) {}
static void cursor_destroy(InputDevice *d) { free(d); }

static int cursor_read_axis(InputDevice *d, int index)
{
    SDL_Window *native = (SDL_Window *)d->window->native;
    if (!native)
        return 0;
    // The global position works whether or not the window has the mouse focus; it may lie outside
    // the client area.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(native, &wx, &wy);
    return index == 0 ? gx - wx : gy - wy;
}

int open_cursor_device(WexlWindow *w)
{
    InputDevice *d = (InputDevice *)calloc(1, sizeof(InputDevice));
    if (!d)
        return 0;
    d->name = "cursor";
    d->device_code = device_id_for_name(w, d->name);
    d->axis_count = 2;
    d->button_count = 0;
    d->open_buttons = cursor_ok;
    d->start_axes = cursor_ok;
    d->stop_axes = cursor_nothing;
    d->read_axis = cursor_read_axis;
    d->poll = cursor_nothing;
    d->destroy = cursor_destroy;
    add_input_device(w, d);
    wexl_add_alias("cursor-x", "cursor.axis[0]");
    wexl_add_alias("cursor-y", "cursor.axis[1]");
    return 1;
}
