// The SDL event translator: window, keyboard, text and mouse events into the window's state and queue.
#include "platform/window_internal.h"

#include <SDL.h>

// Turns SDL events into timestamped entries of the window's queue and changes of its state.
// pump_window_messages sets the clock offset, clears the per-pump flags and passes the events one
// by one to window_handle_sdl_event, which hands them to the key, text and window handlers or to
// dinput_handle_sdl_event. Key and text handling share key_in_pump, last_key_ms and text_blocked,
// so a press has to be handled before the text it makes. A pending display request is applied once
// the queue is drained.
int64_t window_event_time_ms(WexlWindow *w, uint32_t sdl_timestamp)
{
    // The unsigned 32-bit subtraction gives the event's age even across a wrap: with now at
    // 0x100000010 and a stamp of 0xFFFFFFF0 the age is 0x20, so ticks becomes 0xFFFFFFF0.
    uint64_t now_ticks = SDL_GetTicks64();
    // SDL stamps are 32-bit; rebuild the full tick count from the current one.
    uint64_t ticks = now_ticks - (uint32_t)((uint32_t)now_ticks - sdl_timestamp);
    return (int64_t)ticks + w->sdl_tick_offset;
}

// A window event time, never later than now.
static int64_t stamp_for(WexlWindow *w, uint32_t sdl_timestamp)
{
    int64_t t = window_event_time_ms(w, sdl_timestamp);
    int64_t now = wexl_time_ms();
    return t > now ? now : t;
}

// The control character a key press makes, or -1.
static int control_character(SDL_Scancode sc)
{
    switch (sc) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_DELETE: return 127;
    default: return -1;
    }
}

// Alt itself is matched by scan code because its release can arrive with the modifier already
// cleared.
static bool is_system_key(const SDL_KeyboardEvent &k)
{
    return (k.keysym.mod & KMOD_ALT) || k.keysym.scancode == SDL_SCANCODE_LALT ||
           k.keysym.scancode == SDL_SCANCODE_RALT || k.keysym.scancode == SDL_SCANCODE_F10;
}

static void handle_key(WexlWindow *w, const SDL_KeyboardEvent &k)
{
    bool down = k.type == SDL_KEYDOWN;
    int64_t t = stamp_for(w, k.timestamp);
    // handle_text reads these fields for the text that follows. A press starts unblocked, so text
    // is held back only if the latest press was a system key.
    if (down) {
        w->key_in_pump = 1;
        w->last_key_ms = t;
        w->text_blocked = 0;
    }
    if (is_system_key(k)) {
        if (down)
            w->text_blocked = 1;
        return;
    }
    // A key without a code queues nothing, but its press is already recorded above, so its text
    // still gets the press time.
    int scan = scan_code_for_sdl_scancode(k.keysym.scancode);
    if (scan < 0)
        return;
    push_window_event_ms(w, WEXL_KEY_BASE + scan, down, t);
    int ch = down ? control_character(k.keysym.scancode) : -1;
    if (ch >= 0)
        push_window_event_ms(w, ch, 1, t);
}

// Decodes one UTF-8 sequence; returns the code point and advances, or -1 for a bad byte (skipped).
static long next_code_point(const unsigned char *&p)
{
    unsigned c = *p++;
    if (c < 0x80)
        return c;
    int extra;
    long cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return -1;
    }
    for (int i = 0; i < extra; i++) {
        // The offending byte is left unread. It may be the terminating zero, which the loop in
        // handle_text must still see, or the start of the next character.
        if ((*p & 0xC0) != 0x80)
            return -1;
        // For the bytes C3 A9 the lead byte gives 3, and this step gives 3 * 64 + 0x29 = 233.
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

static void handle_text(WexlWindow *w, const SDL_TextInputEvent &e)
{
    if (w->key_in_pump && w->text_blocked)
        return;
    if (SDL_GetModState() & KMOD_LALT)
        return;
    // Text made by a key shares the time of the press; text with no press in this pump uses its
    // own stamp.
    int64_t t = w->key_in_pump ? w->last_key_ms : stamp_for(w, e.timestamp);
    const unsigned char *p = (const unsigned char *)e.text;
    while (*p) {
        long cp = next_code_point(p);
        // Control characters come from the key presses; code points above 255 have no event code.
        if (cp < 32 || cp == 127 || cp > 255)
            continue;
        push_window_event_ms(w, (int)cp, 1, t);
    }
}

static void handle_window_event(WexlWindow *w, const SDL_WindowEvent &e)
{
    if (e.windowID != w->native_id || w->native_id == 0)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (w->gl) {
            mutex_lock(w->window_mutex);
            w->client_width = e.data1;
            w->client_height = e.data2;
            mutex_unlock(w->window_mutex);
        }
        wexl_log("WM_SIZE message %dx%d\n", w->client_width, w->client_height);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        push_window_event_now(w, WEXL_CLOSE, 1);
        // SDL follows the close of the last window with SDL_QUIT; this flag keeps that from
        // queueing a second close in the same pump.
        w->close_in_pump = 1;
        break;
    default:
        break;
    }
}

void window_handle_sdl_event(WexlWindow *w, const SDL_Event *ev)
{
    if (w->close_flag)
        return;
    switch (ev->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handle_key(w, ev->key);
        break;
    case SDL_TEXTINPUT:
        handle_text(w, ev->text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int code = ev->button.button == SDL_BUTTON_LEFT     ? WEXL_MOUSE_LEFT
                   : ev->button.button == SDL_BUTTON_MIDDLE ? WEXL_MOUSE_MIDDLE
                   : ev->button.button == SDL_BUTTON_RIGHT  ? WEXL_MOUSE_RIGHT
                                                            : 0;
        if (code)
            push_window_event_ms(w, code, ev->type == SDL_MOUSEBUTTONDOWN, stamp_for(w, ev->button.timestamp));
        dinput_handle_sdl_event(w, ev);
        break;
    }
    case SDL_WINDOWEVENT:
        handle_window_event(w, ev->window);
        break;
    case SDL_QUIT:
        // A quit without a close of the window (a signal) is a close request too.
        if (!w->close_in_pump)
            push_window_event_now(w, WEXL_CLOSE, 1);
        w->close_in_pump = 1;
        break;
    default:
        dinput_handle_sdl_event(w, ev);
        break;
    }
}

static void apply_display_request(WexlWindow *w)
{
    // Cleared before the switch, so a request made while it runs stays pending for the next pump.
    w->request_pending = 0;
    if (w->request_flags & WEXL_FULLSCREEN) {
        mutex_lock(w->window_mutex);
        // The flag marks the whole switch, while this function holds the mutex only to change the
        // flag, not across enter_fullscreen.
        w->suspended = 1;
        mutex_unlock(w->window_mutex);
        enter_fullscreen(w, w->request_width, w->request_height);
        mutex_lock(w->window_mutex);
        w->suspended = 0;
        mutex_unlock(w->window_mutex);
    } else {
        enter_windowed(w, w->request_width, w->request_height);
    }
}

void pump_window_messages(WexlWindow *w)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    w->sdl_tick_offset = wexl_time_ms() - (int64_t)SDL_GetTicks64();
    w->close_in_pump = 0;
    w->key_in_pump = 0;
    w->text_blocked = 0;
    SDL_PumpEvents();
    SDL_Event ev;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        window_handle_sdl_event(w, &ev);
    if (w->request_pending && w->native)
        apply_display_request(w);
}
