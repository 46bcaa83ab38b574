// Capturing a binding from the next key press or the first axis moved far enough.
#include "game/bindings.h"
#include "game/bindings_internal.h"

#include "core/globals.h"
#include "game/shell.h"
#include "platform/wexl.h"

#include <cmath>
#include <cstdlib>

// Turns the player's next input into a binding. binding_capture_start opens the axes and sets
// g_binding_capture, which marks a capture as running; after that, key events and the per-tick
// axis readings compete to fill the binding. Whichever succeeds first writes the binding and then
// calls binding_capture_end, which closes the remaining handles and clears the pointer, so the
// write has to come first.
ControlBinding *g_binding_capture;
GrowArray g_capture_axes;

namespace {

AxisHandle **capture_handles()
{
    return (AxisHandle **)g_capture_axes.data;
}

} // namespace

void binding_capture_start(ControlBinding *binding)
{
    binding_capture_end();
    grow_array_init(&g_capture_axes, (int)sizeof(AxisHandle *));
    for (const char *const *name = wexl_axis_names(g_window); *name; name++) {
        AxisHandle *h = wexl_open_axis(g_window, *name);
        // If the list cannot grow, the handle just opened is closed here because nothing else
        // holds it. Capture goes on with the axes already stored.
        if (!grow_array_append(&g_capture_axes, &h)) {
            wexl_close_axis(h);
            break;
        }
    }
    g_binding_capture = binding;
}

void binding_capture_end()
{
    for (int i = 0; i < g_capture_axes.count; i++)
        wexl_close_axis(capture_handles()[i]);
    grow_array_free(&g_capture_axes);
    if (g_binding_capture && g_run_options.verbose > 0)
        wexl_log("Done watching pots\n");
    g_binding_capture = nullptr;
}

int binding_capture_key(int code, int pressed)
{
    if (!g_binding_capture)
        return 0;
    if (!pressed)
        return 0;
    // Tested before the name lookup, so that "esc" cancels instead of being bound.
    if (g_key_codes[MENU_KEY_ESC] && code == g_key_codes[MENU_KEY_ESC]) {
        binding_capture_end();
        return 1;
    }
    const char *name = wexl_button_name(g_window, code);
    if (name) {
        binding_set_key(g_binding_capture, name, code, 1);
        binding_capture_end();
    }
    return 1;
}

int binding_capture_take_axis(const char *const *names, const int *raw, int count)
{
    if (!g_binding_capture)
        return 0;
    int best = -1;
    float best_magnitude = 0;
    for (int i = 0; i < count; i++) {
        float m = std::fabs((float)raw[i] * (1.0f / 32768));
        if (best < 0 || m > best_magnitude) {
            best = i;
            best_magnitude = m;
        }
    }
    // The threshold is strict: a raw reading of 16384 is exactly 0.5 and does not bind, while
    // 16385 does.
    if (best < 0 || !(best_magnitude > 0.5f) || !names[best])
        return 0;
    AxisHandle *handle = nullptr;
    if (best < g_capture_axes.count) {
        handle = capture_handles()[best];
        // Clearing the entry hands ownership to the binding; otherwise binding_capture_end would
        // close the handle the binding now uses.
        capture_handles()[best] = nullptr;
    }
    bool positive = raw[best] > 0;
    binding_set_axis(g_binding_capture, names[best], positive ? 0.0625f : -0.0625f,
                     positive ? 0.9375f : -0.9375f, handle, 1);
    binding_capture_end();
    return 1;
}

void binding_capture_tick()
{
    if (!g_binding_capture)
        return;
    const char *const *names = wexl_axis_names(g_window);
    int count = 0;
    // Stops at the shorter of the two lists, since the handle list may have been cut short when it
    // was built.
    while (names[count] && count < g_capture_axes.count)
        count++;
    enum { ON_STACK = 64 };
    int stack[ON_STACK] = {};
    // Up to 64 readings use the stack; only a larger heap block is freed at the end.
    int *raw = count <= ON_STACK ? stack : (int *)alloc_or_exit(sizeof(int) * (size_t)count);
    for (int i = 0; i < count; i++)
        raw[i] = wexl_read_axis(capture_handles()[i]);
    binding_capture_take_axis(names, raw, count);
    if (raw != stack)
        free(raw);
}
