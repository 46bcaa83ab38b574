// The window record, the event queue and the input-device layer, shared by the window, event, key,
// input and joystick files of the platform library (and by its tests). No SDL types appear here, so
// the queue and naming code runs on a window record without a system window.
#pragma once
#include "platform/wexl_base.h"
#include "platform/wexl_window.h"

#include <cstdint>

union SDL_Event;

enum { EVENT_QUEUE_SIZE = 256 };

// A ring of events in time order; bit 31 of a code marks a release.
struct EventQueue {
    int head;
    int count;
    uint32_t codes[EVENT_QUEUE_SIZE];
    int32_t seconds[EVENT_QUEUE_SIZE];
    int32_t microseconds[EVENT_QUEUE_SIZE];
};

struct InputDevice {
    InputDevice *next;
    WexlWindow *window;
    const char *name;
    int device_code; // 15-bit id << 16, never 0
    int axis_users;
    int buttons_open;
    int button_count;
    int axis_count;
    int (*open_buttons)(InputDevice *device);
    int (*start_axes)(InputDevice *device);
    void (*stop_axes)(InputDevice *device);
    int (*read_axis)(InputDevice *device, int index);
    void (*poll)(InputDevice *device);
    void (*destroy)(InputDevice *device);
};

struct AxisHandle {
    InputDevice *device;
    int index;
};

struct GlRecord {
    void *context; // SDL_GLContext
    int color_bits, alpha_bits, depth_bits, stencil_bits, accum_bits;
    int pixel_format;
};

enum {
    WINDOW_MODE_THREADED = 0x04,
    WINDOW_MODE_FULLSCREEN = 0x08,
};

struct WexlWindow {
    void *native;        // SDL_Window, null for a record without a system window
    uint32_t native_id;  // its SDL window id
    FrameInfo frame;
    int client_width;
    int client_height;
    int color_bits;
    int fullscreen_width;
    int fullscreen_height;
    const char *title;   // the copy after the record
    unsigned long creator_thread;
    unsigned long owner_thread;
    WexlMutex *window_mutex;   // held by a frame; taken to change the client size and suspended
    InputDevice *devices;
    WexlArray *opening_axis_names; // only while the window opens
    const char **axis_names;
    WexlMutex *queue_mutex;
    EventQueue queue;
    int close_flag;
    int suspended;
    unsigned char mode_flags;
    GlRecord *gl;
    // Kept for SDL: the display request waiting for the next pump, the offset from SDL's tick count to
    // the library clock, and what the current pump has seen (a close, the stamp of the last key press
    // and whether its character is to be dropped).
    int request_pending;
    int request_width;
    int request_height;
    int request_flags;
    int64_t sdl_tick_offset;
    int close_in_pump;
    int key_in_pump;
    int text_blocked;
    int64_t last_key_ms;
    InputDevice *mouse_device; // the "Mouse" pseudo-device, when there is one
};

// --- Window records (window.cpp) ---

// Allocates a zeroed record with the title copy and both mutexes and reads the "threaded" setting; the
// record has no system window until one is created for it. Null on failure.
WexlWindow *window_record_create(const char *title, int width, int height, int flags);
// Opens the input devices into the record (joysticks, then the cursor) and adds the cursor aliases.
int window_open_input(WexlWindow *window);
// Closes the mutexes, the axis-name array and the input devices and frees the record.
void window_record_free(WexlWindow *window);
// Runs the window's pending messages: translates waiting SDL events and applies a display request.
void pump_window_messages(WexlWindow *window);
// The SDL event translator: one SDL event into window state and queued events.
void window_handle_sdl_event(WexlWindow *window, const SDL_Event *event);
// An SDL event time (milliseconds of SDL's tick count) on the library clock.
int64_t window_event_time_ms(WexlWindow *window, uint32_t sdl_timestamp);

// --- Display modes (display_modes.cpp) ---

int wexl_choose_fullscreen_size(const DisplayMode *modes, int width, int height, int desktop_width,
                                int desktop_height, int *out_width, int *out_height);
// The desktop mode's size; 640 x 480 and 0 when it cannot be read.
int desktop_mode_size(int *width, int *height);
// Switches the display for fullscreen at about width x height; 1 when the system reports success.
int set_fullscreen_mode(WexlWindow *window, int width, int height);
void enter_fullscreen(WexlWindow *window, int width, int height);
void enter_windowed(WexlWindow *window, int width, int height);

// --- Event queue (events.cpp) ---

// 1 when time a is not later than time b (seconds compared with wrapping).
int event_time_not_later(int32_t a_seconds, int32_t a_microseconds, int32_t b_seconds, int32_t b_microseconds);
void event_queue_push(EventQueue *queue, int code, int pressed, int seconds, int microseconds);
void event_queue_push_now(EventQueue *queue, int code, int pressed);
// Takes the head event, only when its time is not later than the limit if a limit is given.
int event_queue_take(EventQueue *queue, int *code, int *pressed, int *seconds, int *microseconds,
                     const int32_t *limit_seconds, const int32_t *limit_microseconds);
void push_window_event(WexlWindow *window, int code, int pressed, int seconds, int microseconds);
void push_window_event_now(WexlWindow *window, int code, int pressed);
void push_window_event_ms(WexlWindow *window, int code, int pressed, int64_t ms);

// --- Key names (keys.cpp, keys_sdl.cpp) ---

// The event code of a key or special name, or 0.
int parse_key_name(const char *name);
// The key's name as this library gives it (system name, built-in name, else "0x%x"), interned.
const char *key_code_name(int code);
// The set-1 scan code (with 0x100 for extended keys) of an SDL scancode, or -1 for keys without one.
int scan_code_for_sdl_scancode(int sdl_scancode);

// --- Input devices (input.cpp) ---

void add_input_device(WexlWindow *window, InputDevice *device);
int device_id_for_name(WexlWindow *window, const char *name);
// Adds an interned axis name to the array being filled while the window opens, unless already there.
int register_axis_name(WexlWindow *window, const char *name);
void poll_input_devices(InputDevice *first);
void close_input_devices(WexlWindow *window);
InputDevice *find_input_device(WexlWindow *window, const char *name);
int open_cursor_device(WexlWindow *window);
// Forgets every alias (tests only; the interned strings stay).
void input_aliases_reset_for_tests();

// --- Joysticks and the mouse device (dinput.cpp) ---

// The roll call: 1 when the joystick service was available (there may still be no devices).
int open_dinput_devices(WexlWindow *window);
// Joystick and mouse events for the devices of the window.
void dinput_handle_sdl_event(WexlWindow *window, const SDL_Event *event);
// Adds one buffered button entry (device time in ms on the library clock); 0 when the buffer is full or
// the device is not acquired.
int dinput_buffer_button(InputDevice *device, int index, int pressed, int64_t stamp_ms);
// The device's time-stamp correction in ms.
int dinput_timestamp_correction(InputDevice *device);
// Adds relative mouse movement to the "Mouse" device.
void dinput_add_mouse_motion(InputDevice *device, int dx, int dy, int wheel);
