// Joysticks, wheels and pads (SDL joysticks) and the "Mouse" pseudo-device as input devices of the
// window: the roll call at window open, named buttons with buffered, time-stamped events and named axes.
#include "platform/window_internal.h"

#include <SDL.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns SDL joysticks and, if asked for, the system mouse into InputDevice records on the window's
// device list. open_dinput_devices builds the records; from then on SDL events enter through
// dinput_handle_sdl_event, which puts button changes into a small ring in each device.
// poll_dinput_device later drains that ring into the window's event queue. Axes bypass the queue
// and are read on request, joystick axes from SDL and mouse axes from summed motion. Button
// changes and mouse motion are kept only while a device is acquired, which opening its buttons or
// starting its axes brings about.
enum {
    MAX_AXES = 100,
    MAX_BUTTONS = 500,
    NAMED_BUTTONS = 256, // button indices above this have no event code of their own
    BUFFER_ENTRIES = 25,
    MOUSE_AXES = 3,
    MOUSE_BUTTONS = 5,
};

// DEVICE_RELATIVE marks axes that hold motion summed since the last read, so dinput_read_axis
// hands out the sum and clears it. Without it an axis is an absolute position.
enum {
    DEVICE_POLLED = 0x01,
    DEVICE_RELATIVE = 0x02,
};

// One button change waiting to be polled. The index is the device's own button number, not an
// event code, and stamp_ms is compared with wexl_time_ms, so it must be on that clock's scale.
struct BufferedButton {
    int index;
    int value;
    int64_t stamp_ms;
};

// The base must stay the first member, because as_dinput casts between the two pointers. The
// record owns its name, which base.name points to, and one allocation that holds both axis_values
// and button_states.
struct DinputDevice {
    InputDevice base;
    SDL_Joystick *joystick; // null for the mouse
    SDL_JoystickID instance;
    int *axis_values;
    unsigned char *button_states;
    int total_buttons;      // every button the device reports (up to 500); state is kept for all
    int64_t correction_ms;  // time-stamp correction, only grows
    unsigned char flags;
    int acquired;
    BufferedButton buffer[BUFFER_ENTRIES];
    // Oldest waiting entry; the next free slot is (head + count) % 25, so head 23 with 4 entries
    // puts the next one in slot 2.
    int buffer_head;
    int buffer_count;
    char name[64];
};

// Valid only for an InputDevice that is the base of a DinputDevice; device_for_instance checks the
// destroy pointer before it casts.
static DinputDevice *as_dinput(InputDevice *d) { return (DinputDevice *)d; }

// Buttons and axes share one acquisition. The early return keeps a second start from clearing
// button changes that are still waiting.
static void acquire_dinput_device(DinputDevice *d)
{
    if (d->acquired)
        return;
    // Acquiring starts with an empty buffer, as a freshly acquired device reports only new changes.
    d->acquired = 1;
    d->buffer_head = 0;
    d->buffer_count = 0;
}

static int dinput_open_buttons(InputDevice *base)
{
    acquire_dinput_device(as_dinput(base));
    return 1;
}

static int dinput_start_axes(InputDevice *base)
{
    acquire_dinput_device(as_dinput(base));
    return 1;
}

// The device stays acquired while its buttons are open, or dinput_buffer_button would start to
// refuse presses when only the axes were stopped.
static void dinput_stop_axes(InputDevice *base)
{
    if (!base->buttons_open)
        as_dinput(base)->acquired = 0;
}

static int dinput_read_axis(InputDevice *base, int index)
{
    DinputDevice *d = as_dinput(base);
    if (index < 0 || index >= base->axis_count)
        return 0;
    if (d->flags & DEVICE_RELATIVE) {
        // Reading consumes the sum: motions of 3 and 5 read as 8, and the next read gives 0 if
        // nothing moved.
        int v = d->axis_values[index];
        d->axis_values[index] = 0;
        return v;
    }
    if (d->joystick) {
        SDL_JoystickUpdate();
        int v = SDL_JoystickGetAxis(d->joystick, index);
        // SDL's range is -32768 to 32767; cutting the lowest value makes both directions reach
        // equally far.
        d->axis_values[index] = v < -32767 ? -32767 : v;
    }
    return d->axis_values[index];
}

// Moves the waiting button changes into the window's event queue, oldest first, leaving out those
// that change nothing or have no event code.
static void poll_dinput_device(InputDevice *base)
{
    DinputDevice *d = as_dinput(base);
    WexlWindow *w = base->window;
    while (d->buffer_count > 0) {
        BufferedButton e = d->buffer[d->buffer_head];
        // The entry leaves the ring before it is checked, so a skipped one cannot hold up the
        // loop.
        d->buffer_head = (d->buffer_head + 1) % BUFFER_ENTRIES;
        d->buffer_count--;
        if (e.index < 0 || e.index >= d->total_buttons)
            continue;
        unsigned char state = e.value ? 1 : 0;
        // A repeat of the known state is dropped, so presses and releases of one button alternate
        // in the queue.
        if (d->button_states[e.index] == state)
            continue;
        // State is kept for buttons without an event code too, so this comes before the
        // button_count test.
        d->button_states[e.index] = state;
        if (e.index >= base->button_count)
            continue;
        // No event may lie in the future. With correction 0, a stamp of 1050 at time 1000 sets the
        // correction to 50 and is pushed as 1000; a later stamp of 1100 then counts as 1050. The
        // correction is replaced only when the old one was too small, hence it never shrinks.
        int64_t t = e.stamp_ms - d->correction_ms;
        int64_t now = wexl_time_ms();
        if (t > now) {
            d->correction_ms = e.stamp_ms - now;
            t = now;
        }
        push_window_event_ms(w, base->device_code + e.index, state, t);
    }
}

static void destroy_dinput_device(InputDevice *base)
{
    DinputDevice *d = as_dinput(base);
    wexl_log("Killing %s\n", d->name);
    if (d->correction_ms > 0)
        wexl_log("Timestamp adjustment was %d\n", (int)d->correction_ms);
    // This frees button_states as well, which points into the same block.
    free(d->axis_values);
    if (d->joystick)
        SDL_JoystickClose(d->joystick);
    free(d);
}

// Returns 0 and drops the new change when the device is not acquired or 25 entries are waiting;
// the older entries stay untouched.
int dinput_buffer_button(InputDevice *base, int index, int pressed, int64_t stamp_ms)
{
    DinputDevice *d = as_dinput(base);
    if (!d->acquired || d->buffer_count >= BUFFER_ENTRIES)
        return 0;
    int at = (d->buffer_head + d->buffer_count) % BUFFER_ENTRIES;
    d->buffer[at] = BufferedButton{index, pressed, stamp_ms};
    d->buffer_count++;
    return 1;
}

int dinput_timestamp_correction(InputDevice *base)
{
    return (int)as_dinput(base)->correction_ms;
}

// Writes axes 0 to 2 without a range check, so the device must have at least three axes.
void dinput_add_mouse_motion(InputDevice *base, int dx, int dy, int wheel)
{
    DinputDevice *d = as_dinput(base);
    if (!d->acquired)
        return;
    d->axis_values[0] += dx;
    d->axis_values[1] += dy;
    d->axis_values[2] += wheel;
}

// The device name: blanks and '.' removed, '=' and control characters made '_', then "#n" for the
// n-th device of one name; never longer than 63 characters, so every axis name opens again.
static void make_device_name(WexlWindow *w, const char *instance_name, char *out)
{
    char base[64];
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)(instance_name ? instance_name : ""); *p && n < 63; p++) {
        if (*p == ' ' || *p == '.')
            continue;
        base[n++] = (*p == '=' || *p < 32 || *p == 127) ? '_' : (char)*p;
    }
    base[n] = 0;
    // A null name, or one made only of blanks and dots, leaves nothing to use.
    if (n == 0)
        strcpy(base, "Joystick");
    snprintf(out, 64, "%s", base);
    // Tries suffixes until no listed device has the name: a second "Pad" becomes "Pad#2", a third
    // "Pad#3".
    for (int k = 2; find_input_device(w, out); k++) {
        char suffix[16];
        int sl = snprintf(suffix, sizeof suffix, "#%d", k);
        int keep = (int)strlen(base);
        // The base gives way to the suffix: 63 characters and "#2" keep 61 of the base, which
        // makes 63 again.
        if (keep > 63 - sl)
            keep = 63 - sl;
        snprintf(out, 64, "%.*s%s", keep, base, suffix);
    }
}

// Returns a zeroed record that is not yet on the device list, so until add_input_device the caller
// has to free it on failure. The name is settled first because the device code is looked up by it.
static DinputDevice *new_device(WexlWindow *w, const char *instance_name, const char *product_name)
{
    DinputDevice *d = (DinputDevice *)calloc(1, sizeof(DinputDevice));
    if (!d) {
        wexl_log("Out of memory\n");
        return nullptr;
    }
    wexl_log("%s (%s)\n", instance_name, product_name);
    make_device_name(w, instance_name, d->name);
    d->base.name = d->name;
    d->base.device_code = device_id_for_name(w, d->name);
    d->base.open_buttons = dinput_open_buttons;
    d->base.start_axes = dinput_start_axes;
    d->base.stop_axes = dinput_stop_axes;
    d->base.read_axis = dinput_read_axis;
    d->base.poll = poll_dinput_device;
    d->base.destroy = destroy_dinput_device;
    d->instance = -1;
    return d;
}

// One block holds the axis ints followed by the button bytes; the ints come first so that they are
// aligned. With 4-byte ints, 6 axes and 12 buttons take 24 + 12 + 1 = 37 bytes, and the buttons
// start at byte 24.
static bool allocate_values(DinputDevice *d, int axes, int buttons)
{
    size_t size = (size_t)axes * sizeof(int) + (size_t)buttons + 1;
    d->axis_values = (int *)calloc(1, size);
    if (!d->axis_values) {
        wexl_log("Out of memory\n");
        return false;
    }
    d->button_states = (unsigned char *)(d->axis_values + axes);
    return true;
}

// Sets up one joystick; false only when memory ran out (the roll call then stops).
static bool add_dinput_device(WexlWindow *w, int index)
{
    const char *instance_name = SDL_JoystickNameForIndex(index);
    if (!instance_name)
        instance_name = "";
    char guid[40];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    DinputDevice *d = new_device(w, instance_name, guid);
    if (!d)
        return false;
    d->joystick = SDL_JoystickOpen(index);
    if (!d->joystick) {
        wexl_log("Can't create \"%s\"\n", d->name);
        // The record is not listed and has no value arrays yet, so a plain free is enough.
        // Returning true lets the roll call go on to the next joystick.
        free(d);
        return true;
    }
    d->instance = SDL_JoystickInstanceID(d->joystick);
    int axes = SDL_JoystickNumAxes(d->joystick);
    int buttons = SDL_JoystickNumButtons(d->joystick);
    if (axes < 0 || buttons < 0) {
        wexl_log("Can't get device caps\n");
        SDL_JoystickClose(d->joystick);
        free(d);
        return true;
    }
    if (axes == 0 && buttons == 0) {
        wexl_log("Ignoring Dunsel device\n");
        SDL_JoystickClose(d->joystick);
        free(d);
        return true;
    }
    wexl_log("%d axes, %d keys\n", axes, buttons);
    int reported_axes = axes, reported_buttons = buttons;
    if (axes > MAX_AXES) {
        wexl_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n", "Axis 100");
        axes = MAX_AXES;
    }
    if (buttons > MAX_BUTTONS) {
        wexl_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n", "Button 500");
        buttons = MAX_BUTTONS;
    }
    // The kept counts differ from the reported ones only when a limit cut them.
    if (axes != reported_axes)
        wexl_log("Axis count (%d) doesn't match actual number of axes (%d)\n", reported_axes, axes);
    if (buttons != reported_buttons)
        wexl_log("Button count (%d) doesn't match actual number of buttons (%d)\n", reported_buttons, buttons);
    for (int i = 0; i < axes; i++)
        wexl_log("axis %d is %s\n", i, "absolute");
    if (!allocate_values(d, axes, buttons)) {
        SDL_JoystickClose(d->joystick);
        free(d);
        return true;
    }
    d->base.axis_count = axes;
    d->total_buttons = buttons;
    // With 300 buttons, total_buttons is 300 but button_count is 256: the last 44 have their state
    // tracked and send no events.
    d->base.button_count = buttons < NAMED_BUTTONS ? buttons : NAMED_BUTTONS;
    for (int i = 0; i < axes; i++) {
        char axis_name[256];
        snprintf(axis_name, sizeof axis_name, "%.200s axis %d", d->name, i);
        wexl_log("Adding axis \"%s\"\n", axis_name);
        register_axis_name(w, axis_name);
    }
    // Listed last, when counts and arrays are in place, so that polling never meets a half-built
    // device.
    add_input_device(w, &d->base);
    return true;
}

// The system mouse as a device of relative axes (x, y, wheel) and five buttons.
static bool add_mouse_device(WexlWindow *w)
{
    DinputDevice *d = new_device(w, "Mouse", "System mouse");
    if (!d)
        return false;
    wexl_log("%d axes, %d keys\n", MOUSE_AXES, MOUSE_BUTTONS);
    for (int i = 0; i < MOUSE_AXES; i++)
        wexl_log("axis %d is %s\n", i, "relative");
    if (!allocate_values(d, MOUSE_AXES, MOUSE_BUTTONS)) {
        free(d);
        return true;
    }
    d->flags = DEVICE_RELATIVE;
    d->base.axis_count = MOUSE_AXES;
    d->base.button_count = MOUSE_BUTTONS;
    d->total_buttons = MOUSE_BUTTONS;
    add_input_device(w, &d->base);
    // Mouse events carry no joystick instance to search for, so the event handler reaches the
    // mouse through this pointer.
    w->mouse_device = &d->base;
    return true;
}

// Returns 0 when the option is off or SDL's joystick part fails to start, otherwise 1, even if no
// device was found.
int open_dinput_devices(WexlWindow *w)
{
    if (!wexl_option_bool("dinput", 1)) {
        wexl_log("DirectInput disabled\n");
        return 0;
    }
    // Set only after a successful start, so a failed one is tried again when the next window
    // opens.
    static bool joystick_ready;
    if (!joystick_ready) {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            wexl_log("Can't open direct input library\n");
            return 0;
        }
        joystick_ready = true;
    }
    bool sticks_only = wexl_option_bool("dinputsticksonly", 1) != 0;
    wexl_log("DirectInput roll call...\n");
    bool go_on = true;
    // The mouse goes before the joysticks, so a joystick that is also called "Mouse" gets the "#2"
    // and not the mouse.
    if (!sticks_only)
        go_on = add_mouse_device(w);
    int count = SDL_NumJoysticks();
    for (int i = 0; go_on && i < count; i++)
        go_on = add_dinput_device(w, i);
    wexl_log("End of DirectInput roll call\n");

    static const char *const kAliases[][2] = {
        {"mouse-x", "Mouse.axis[0]"},          {"mouse-y", "Mouse.axis[1]"},
        {"mouse-left", "Mouse.key[0]"},        {"mouse-right", "Mouse.key[1]"},
        {"mouse-middle", "Mouse.key[2]"},      {"joystick-a-x", "Joystick1.axis[0]"},
        {"joystick-a-y", "Joystick1.axis[1]"}, {"joystick-a-1", "Joystick1.key[0]"},
        {"joystick-a-2", "Joystick1.key[1]"},  {"joystick-b-x", "Joystick2.axis[0]"},
        {"joystick-b-y", "Joystick2.axis[1]"}, {"joystick-b-1", "Joystick2.key[0]"},
        {"joystick-b-2", "Joystick2.key[1]"},
    };
    for (const auto &a : kAliases)
        wexl_add_alias(a[0], a[1]);
    return 1;
}

// The list can hold other kinds of device; the destroy pointer tells which records are
// DinputDevice before the cast. The mouse is passed over because its joystick is null.
static DinputDevice *device_for_instance(WexlWindow *w, SDL_JoystickID instance)
{
    for (InputDevice *d = w->devices; d; d = d->next) {
        if (d->destroy != destroy_dinput_device)
            continue;
        DinputDevice *dd = as_dinput(d);
        if (dd->joystick && dd->instance == instance)
            return dd;
    }
    return nullptr;
}

void dinput_handle_sdl_event(WexlWindow *w, const SDL_Event *ev)
{
    switch (ev->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        DinputDevice *d = device_for_instance(w, ev->jbutton.which);
        if (d)
            dinput_buffer_button(&d->base, ev->jbutton.button, ev->jbutton.state == SDL_PRESSED,
                                 window_event_time_ms(w, ev->jbutton.timestamp));
        break;
    }
    case SDL_MOUSEMOTION:
        // SDL also makes mouse events out of touches; these are left out here and in the wheel and
        // button cases.
        if (w->mouse_device && ev->motion.which != SDL_TOUCH_MOUSEID)
            dinput_add_mouse_motion(w->mouse_device, ev->motion.xrel, ev->motion.yrel, 0);
        break;
    case SDL_MOUSEWHEEL:
        // One wheel step counts as 120, so two steps add 240 to axis 2.
        if (w->mouse_device && ev->wheel.which != SDL_TOUCH_MOUSEID)
            dinput_add_mouse_motion(w->mouse_device, 0, 0, ev->wheel.y * 120);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!w->mouse_device || ev->button.which == SDL_TOUCH_MOUSEID)
            break;
        // SDL numbers middle 2 and right 3, while the aliases expect right at key 1 and middle at
        // key 2, so the table swaps them. Entry 0 is a filler, as SDL counts from 1.
        static const int kIndex[] = {-1, 0, 2, 1, 3, 4}; // SDL's left, middle, right, x1, x2
        int b = ev->button.button;
        if (b >= 1 && b <= 5)
            dinput_buffer_button(w->mouse_device, kIndex[b], ev->type == SDL_MOUSEBUTTONDOWN,
                                 window_event_time_ms(w, ev->button.timestamp));
        break;
    }
    default:
        break;
    }
}
