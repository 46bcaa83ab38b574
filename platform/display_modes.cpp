// The display-mode list, the choice of a fullscreen mode and the switches between fullscreen and windowed.
#include "platform/window_internal.h"

#include <SDL.h>
#include <cstdlib>

// Lists the sizes and depths of display 0, picks the one that best fits a requested size, and
// moves an SDL window into and out of fullscreen. set_fullscreen_mode ties these together: it
// takes the list and the desktop size, lets wexl_choose_fullscreen_size decide, and applies the
// result. The list is built on the first call and kept in s_modes, even if it is empty, so SDL
// video has to be up by then. wexl_request_display_mode changes nothing on screen; it only notes
// the request in the window.
static DisplayMode *s_modes;

static bool usable_depth(int bits)
{
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Refresh rates are not compared, so a size offered at both 60 and 144 Hz gets one entry.
static bool mode_listed(const DisplayMode *list, int count, int w, int h, int bits)
{
    for (int i = 0; i < count; i++)
        if (list[i].width == w && list[i].height == h && list[i].bits_per_pixel == bits)
            return true;
    return false;
}

// The result belongs to this code and must not be freed by the caller. It ends with an entry of
// width 0, and is null only when memory ran out.
const DisplayMode *wexl_list_display_modes()
{
    if (s_modes)
        return s_modes;
    int total = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumDisplayModes(0) : 0;
    if (total < 0)
        total = 0;
    // Two more than SDL reports: one for the desktop mode and one for the end marker.
    DisplayMode *list = (DisplayMode *)calloc((size_t)total + 2, sizeof(DisplayMode));
    if (!list)
        return nullptr;
    int count = 0;
    SDL_DisplayMode m;
    // The desktop mode goes in first, so the loop below drops its duplicate and it wins ties when
    // a size is chosen.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0) {
        int bits = (int)SDL_BITSPERPIXEL(m.format);
        if (usable_depth(bits)) {
            list[count++] = DisplayMode{m.w, m.h, bits};
            wexl_log("Registry mode is %dx%dx%d@%dhz\n", m.w, m.h, bits, m.refresh_rate);
        } else {
            wexl_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", m.w, m.h, bits, m.refresh_rate);
        }
    }
    for (int i = 0; i < total; i++) {
        if (SDL_GetDisplayMode(0, i, &m) != 0)
            break;
        int bits = (int)SDL_BITSPERPIXEL(m.format);
        if (!usable_depth(bits)) {
            wexl_log("Found mode %dx%dx%d@%dhz (ignored)\n", m.w, m.h, bits, m.refresh_rate);
            continue;
        }
        if (mode_listed(list, count, m.w, m.h, bits))
            continue;
        list[count++] = DisplayMode{m.w, m.h, bits};
        wexl_log("Found mode %dx%dx%d@%dhz\n", m.w, m.h, bits, m.refresh_rate);
    }
    list[count] = DisplayMode{0, 0, 0};
    s_modes = list;
    return s_modes;
}

// Takes the mode that covers the request with the least excess width plus height. For 800x600,
// 1024x768 exceeds by 224 + 168 = 392 and 1280x720 by 480 + 120 = 600, so 1024x768 wins. Without a
// positive request, a list or a mode large enough, the desktop size is used. Returns 1 when the
// result equals the desktop size.
int wexl_choose_fullscreen_size(const DisplayMode *modes, int width, int height, int desktop_width,
                                int desktop_height, int *out_width, int *out_height)
{
    int w = desktop_width, h = desktop_height;
    if (width > 0 && height > 0 && modes) {
        long long best = 2000000;
        int best_w = 0, best_h = 0;
        for (const DisplayMode *m = modes; m->width != 0; m++) {
            if (m->width < width || m->height < height)
                continue;
            long long excess = (long long)(m->width - width) + (m->height - height);
            // Strictly less, so of two modes with equal excess the one listed first stays.
            if (excess < best) {
                best = excess;
                best_w = m->width;
                best_h = m->height;
            }
        }
        if (best_w > 0) {
            w = best_w;
            h = best_h;
        }
    }
    *out_width = w;
    *out_height = h;
    return w == desktop_width && h == desktop_height;
}

// Fills in both values in either case; 0 means that they are the 640x480 fallback and not a
// measured size.
int desktop_mode_size(int *width, int *height)
{
    SDL_DisplayMode m;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
        *width = m.w;
        *height = m.h;
        return 1;
    }
    *width = 640;
    *height = 480;
    return 0;
}

int set_fullscreen_mode(WexlWindow *w, int width, int height)
{
    int desktop_w, desktop_h;
    int known = desktop_mode_size(&desktop_w, &desktop_h);
    int fw, fh;
    int is_desktop = wexl_choose_fullscreen_size(wexl_list_display_modes(), width, height, desktop_w, desktop_h,
                                                 &fw, &fh);
    // Stored before the check for a native window, so the chosen size is on record even when there
    // is none.
    w->fullscreen_width = fw;
    w->fullscreen_height = fh;
    SDL_Window *native = (SDL_Window *)w->native;
    if (!native)
        return 0;
    // At the desktop's own size no mode switch is needed. The fallback size must not pass for the
    // desktop, hence the test of known.
    if (is_desktop && known)
        return SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_DisplayMode mode = {};
    mode.w = fw;
    mode.h = fh;
    // Depth and refresh are left as they are: SDL picks the closest mode of that size.
    SDL_DisplayMode closest;
    if (SDL_GetClosestDisplayMode(0, &mode, &closest))
        mode = closest;
    if (SDL_SetWindowDisplayMode(native, &mode) != 0)
        return 0;
    return SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN) == 0;
}

void enter_fullscreen(WexlWindow *w, int width, int height)
{
    // The flag is down during the switch and comes back only after the window has been shown.
    w->mode_flags &= ~WINDOW_MODE_FULLSCREEN;
    set_fullscreen_mode(w, width, height);
    SDL_Window *native = (SDL_Window *)w->native;
    if (native)
        SDL_ShowWindow(native);
    w->mode_flags |= WINDOW_MODE_FULLSCREEN;
}

// The window counts as suspended for the whole change. The mutex guards only the flag and is free
// during the SDL calls, so other users of it are not held up by a slow mode switch.
void enter_windowed(WexlWindow *w, int width, int height)
{
    mutex_lock(w->window_mutex);
    w->suspended = 1;
    mutex_unlock(w->window_mutex);
    w->mode_flags &= ~WINDOW_MODE_FULLSCREEN;
    SDL_Window *native = (SDL_Window *)w->native;
    if (native) {
        SDL_HideWindow(native);
        SDL_SetWindowFullscreen(native, 0);
        // A size that is not positive asks for the whole desktop.
        if (width <= 0 || height <= 0) {
            SDL_Rect desktop;
            if (SDL_GetDisplayBounds(0, &desktop) == 0) {
                width = desktop.w;
                height = desktop.h;
            } else {
                desktop_mode_size(&width, &height);
            }
        }
        // Size and position are set only after fullscreen has been left, so that they apply to the
        // ordinary window, which is still hidden.
        SDL_SetWindowSize(native, width, height);
        SDL_SetWindowPosition(native, 0, 0);
        SDL_ShowWindow(native);
    }
    mutex_lock(w->window_mutex);
    w->suspended = 0;
    mutex_unlock(w->window_mutex);
}

int wexl_request_display_mode(WexlWindow *w, int width, int height, int flags)
{
    if (!w)
        return 1;
    w->request_width = width;
    w->request_height = height;
    w->request_flags = flags;
    // Raised after the other fields, so they are filled in by the time the request is marked as
    // pending.
    w->request_pending = 1;
    return 1;
}
