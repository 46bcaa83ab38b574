// Input devices of the window: the device list, device codes, axis names, binding buttons by name and
// axis handles.
#include "platform/window_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the window's input devices in a linked list, newest first, and turns names into button
// codes and axis handles. A name goes through resolve_alias, is split into device and index unless
// it names a key, and the device is then driven through its own function pointers. Axis handles
// share a count per device, which starts the axes with the first handle and stops them with the
// last. Handles hold a plain device pointer, so they must be closed before close_input_devices
// destroys the devices.
void add_input_device(WexlWindow *w, InputDevice *device)
{
    device->window = w;
    device->next = w->devices;
    w->devices = device;
}

InputDevice *find_input_device(WexlWindow *w, const char *name)
{
    if (!w || !name)
        return nullptr;
    for (InputDevice *d = w->devices; d; d = d->next)
        if (d->name && strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

static bool device_id_taken(WexlWindow *w, int id)
{
    for (InputDevice *d = w->devices; d; d = d->next)
        if (d->device_code == id << 16)
            return true;
    return false;
}

int device_id_for_name(WexlWindow *w, const char *name)
{
    // Sums of the characters at even and odd positions, read as signed bytes. Names in UTF-8 can make
    // the sums negative, so the id is masked to 15 bits rather than taken modulo.
    int even = 0, odd = 0;
    for (int i = 0; name[i]; i++) {
        int c = (signed char)name[i];
        if (i % 2 == 0)
            even += c;
        else
            odd += c;
    }
    // For "cursor" the even sum is 324 and the odd sum 346, so 346 * 256 + 324 = 88900 masks to
    // 0x5B44, and the code is 0x5B440000 if that id is free.
    int id = (odd * 256 + even) & 0x7FFF;
    for (int tries = 0; tries < 65535; tries++) {
        // Id 0 is skipped because a zero return means failure; the low 16 bits stay clear for the
        // button index.
        if (id != 0 && !device_id_taken(w, id))
            return id << 16;
        id = (id + 1) & 0x7FFF;
    }
    return 0;
}

int register_axis_name(WexlWindow *w, const char *name)
{
    WexlArray *names = w->opening_axis_names;
    if (!names)
        return 0;
    const char *interned = intern_string(name);
    if (!interned)
        return 0;
    const char **list = (const char **)names->data;
    // Equal texts are interned to one pointer, so comparing pointers is enough.
    for (int i = 0; i < names->count; i++)
        if (list[i] == interned)
            return 1;
    return array_append(names, &interned);
}

void poll_input_devices(InputDevice *first)
{
    for (InputDevice *d = first; d; d = d->next)
        if (d->buttons_open)
            d->poll(d);
}

void close_input_devices(WexlWindow *w)
{
    InputDevice *d = w->devices;
    w->devices = nullptr;
    while (d) {
        // Read before destroy, which may free the device.
        InputDevice *next = d->next;
        if (d->axis_users > 0) {
            d->stop_axes(d);
            d->axis_users = 0;
        }
        d->destroy(d);
        d = next;
    }
    w->mouse_device = nullptr;
}

// "<device>.<kind>[<index>]" or "<device> <word> <index>": the device name and the index, or false.
static bool parse_device_item(const char *name, const char *kind, const char *word, char *device, int *index)
{
    char format[48];
    int end = -1;
    snprintf(format, sizeof format, "%%63[^.].%s[%%d]%%n", kind);
    // The %n is reached only after the closing bracket, so end shows that "]" matched; the count
    // of 2 alone would also accept "pad.key[3".
    if (sscanf(name, format, device, index, &end) == 2 && end >= 0)
        return true;
    end = -1;
    char second[16];
    // This form takes no spaces in the device name; the bracketed one does.
    if (sscanf(name, "%63s %15s %d%n", device, second, index, &end) == 3 && end >= 0 && strcmp(second, word) == 0)
        return true;
    return false;
}

int wexl_bind_button(WexlWindow *w, int *code, const char *name)
{
    if (!name)
        return 0;
    name = resolve_alias(name);
    // Keys are tried first, so a key name binds even with no window.
    int key = parse_key_name(name);
    if (key) {
        if (code)
            *code = key;
        return 1;
    }
    char device_name[64];
    int index = -1;
    if (!parse_device_item(name, "key", "button", device_name, &index) || index < 0 || index > 255)
        return 0;
    InputDevice *d = find_input_device(w, device_name);
    if (!d || index >= d->button_count)
        return 0;
    d->buttons_open = d->open_buttons(d);
    // Index 3 on device code 0x00120000 gives 0x00120003, which wexl_button_name splits again.
    if (code)
        *code = d->device_code + index;
    return 1;
}

AxisHandle *wexl_open_axis(WexlWindow *w, const char *name)
{
    if (!name)
        return nullptr;
    name = resolve_alias(name);
    char device_name[64];
    int index = -1;
    if (!parse_device_item(name, "axis", "axis", device_name, &index) || index < 0)
        return nullptr;
    InputDevice *d = find_input_device(w, device_name);
    if (!d || index >= d->axis_count)
        return nullptr;
    // The handle is allocated before the axes start, so running out of memory can't leave them
    // running without an owner.
    AxisHandle *h = (AxisHandle *)malloc(sizeof(AxisHandle));
    if (!h)
        return nullptr;
    h->device = d;
    h->index = index;
    if (d->axis_users > 0) {
        d->axis_users++;
    } else if (d->start_axes(d)) {
        d->axis_users = 1;
    } else {
        free(h);
        return nullptr;
    }
    return h;
}

int wexl_read_axis(AxisHandle *h)
{
    if (!h)
        return 0;
    return h->device->read_axis(h->device, h->index);
}

void wexl_close_axis(AxisHandle *h)
{
    if (!h)
        return;
    InputDevice *d = h->device;
    if (--d->axis_users <= 0) {
        d->stop_axes(d);
        d->axis_users = 0;
    }
    free(h);
}
