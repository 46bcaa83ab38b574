// WEXL window, GL context, frames, display modes and input.
//
// One window with an OpenGL compatibility context. Every keyboard key, typed character, mouse button,
// device button and the close request becomes a time-stamped event in the window's queue; buttons and
// analog axes are addressed by name.
#pragma once

struct WexlWindow;
struct AxisHandle;

// Open flags: bits 0-7 the colour depth in bits per pixel; WEXL_FULLSCREEN opens fullscreen.
enum {
    WEXL_COLOR_BITS_MASK = 0xFF,
    WEXL_FULLSCREEN = 0x200,
};

// Event codes. Characters are 0..255 (pressed only); keys are WEXL_KEY_BASE + the 9-bit scan code (PC set 1,
// 0x100 for extended keys); a device button is its device code (device id << 16) + the button index.
enum {
    WEXL_KEY_BASE = 0x1000,
    WEXL_KEY_LAST = 0x11FF,
    WEXL_MOUSE_LEFT = 0x2000,
    WEXL_MOUSE_MIDDLE = 0x2001,
    WEXL_MOUSE_RIGHT = 0x2002,
    WEXL_CLOSE = 0xDEAD,
};

// What a frame is drawn into. Drawing goes through OpenGL, so pixels is null and pitch 0.
struct FrameInfo {
    void *pixels;
    int width;
    int height;
    int pitch;
    int spare;
};

// A display mode; mode lists end with an all-zero entry.
struct DisplayMode {
    int width;
    int height;
    int bits_per_pixel;
};

// One input event as the game receives it.
struct InputEvent {
    int code;
    int pressed;
    int seconds;
    int microseconds;
};

// --- Window and GL context ---

// Opens the window and makes an OpenGL compatibility context current on the calling thread; null on failure.
// flags: colour bits in the low byte, WEXL_FULLSCREEN for fullscreen (0 x 0 = the desktop size).
WexlWindow *wexl_open_gl_window(const char *title, int width, int height, int flags, int alpha_bits,
                                int depth_bits, int stencil_bits, int accum_bits);
// The window without a GL context; null on failure.
WexlWindow *wexl_open_window(const char *title, int width, int height, int flags);
// Deletes the GL context and closes the window.
void wexl_close_gl_window(WexlWindow *window);
// Closes input devices and the window and frees the record. A null window is ignored.
void wexl_close_window(WexlWindow *window);

// The address of a GL entry point of the current context, or null.
void *wexl_gl_proc_address(const char *name);
// The native window handle (an SDL_Window), null for a window without one.
void *wexl_window_handle(WexlWindow *window);

// --- Frames ---

// Locks the window for drawing and gives the client size; null, without the lock, when there is no GL
// context or the window is hidden, minimised or suspended (then skip drawing and wexl_end_frame).
FrameInfo *wexl_begin_frame(WexlWindow *window);
// Swaps the buffers and unlocks the window; 1, or 0 without a GL context.
int wexl_end_frame(WexlWindow *window);

// --- Display modes ---

// The display modes, the desktop mode first, ended by an all-zero entry; built once. Null only when the
// list could not be allocated (a later call tries again).
const DisplayMode *wexl_list_display_modes();
// Asks for fullscreen at width x height (flags hold WEXL_FULLSCREEN) or a window with a client area of
// width x height (0 x 0 = the desktop size). Applied when the window's messages next run; returns 1.
int wexl_request_display_mode(WexlWindow *window, int width, int height, int flags);

// --- Events ---

// 1 and the oldest event, or 0 when there is none. Runs the window's messages and polls bound devices first.
int wexl_next_event(WexlWindow *window, int *code, int *pressed);
// The same with the event's time.
int wexl_next_event_timed(WexlWindow *window, int *code, int *pressed, int *seconds, int *microseconds);
// 1 and the oldest event only when its time is not later than the given time; else 0 (it stays queued).
int wexl_next_event_until(WexlWindow *window, int *code, int *pressed, int seconds, int microseconds);

// --- Names ---

// Resolves a key or button name (aliases one step deep) to its event code and opens a device's buttons
// for polling; 1, or 0 when the name matches nothing.
int wexl_bind_button(WexlWindow *window, int *code, const char *name);
// The display name of an event code, or null (characters, codes of devices that do not exist).
const char *wexl_button_name(WexlWindow *window, int code);
// Makes name stand for target; 0 when name already has an alias (the first wins) or memory ran out.
int wexl_add_alias(const char *name, const char *target);
// The target of name's alias, or name itself.
const char *resolve_alias(const char *name);
// A copy of text that lives for the run; equal texts give the same pointer. Null when memory ran out.
const char *intern_string(const char *text);
// 0 when equal ignoring case, with white space and '_' counted as blanks; else the first difference.
int loose_name_compare(const char *a, const char *b);

// --- Axes ---

// The null-terminated list of absolute axis names found when the window opened.
const char *const *wexl_axis_names(WexlWindow *window);
// An axis by name ("cursor-x", "Pad.axis[1]", "Pad axis 1"), or null.
AxisHandle *wexl_open_axis(WexlWindow *window, const char *name);
// The axis's value: window pixels for the cursor, -32767..32767 for joystick axes, movement since the
// last read for relative axes.
int wexl_read_axis(AxisHandle *handle);
// Gives the handle back; the last handle of a device stops its axes.
void wexl_close_axis(AxisHandle *handle);
