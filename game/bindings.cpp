// The bindings' fixed table, their stored form and the control mapping over them.
#include "game/bindings.h"
#include "game/bindings_internal.h"

#include "game/settings.h"
#include "platform/wexl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Holds the fixed facts of each control and converts bindings between memory, stored text and
// control values. parse_binding and binding_stored_form are the two directions of the text form,
// and both setters copy names into the binding's own buffers. binding_set_key and binding_set_axis
// each clear the other kind, so a binding holds a key or an axis but not both.
// control_mapping_init links the driving controls to their channels by pointer.
const BindingInfo g_binding_info[BINDING_COUNT] = {
    {"Throttle", "throttle_key", "x"},
    {"Front Brake", "front_brake_key", "c"},
    {"Rear Brake", "rear_brake_key", "v"},
    {"Left", "left_key", "left"},
    {"Right", "right_key", "right"},
    {"Clutch", "clutch_key", "z"},
    {"Upshift", "upshift_key", "up"},
    {"Downshift", "downshift_key", "down"},
    {"Sit/Dab", "dab_key", "right ctrl"},
    {"Back up", "back_up_key", "b"},
    {"Lean Forward", "lean_forward_key", "n"},
    {"Lean Backward", "lean_backward_key", "m"},
    {"Pause", "pause_key", "pause"},
    {"Step", "step_key", "."},
    {"Rewind", "rewind_key", "\\"},
    {"Skip", "skip_key", "/"},
    {"Previous Bike", "prev_key", "["},
    {"Next Bike", "next_key", "]"},
    {"Chat", "console_key", "t"},
    {"Screenshot", "screenshot_key", "s"},
};

namespace {

// The twelve bindings that feed the channels, with channel and weight.
struct MappingEntry {
    int binding, channel;
    float weight;
};
// Opposed controls share a channel with opposite weights, so they cancel: left at 0.75 and right
// at 0.25 leave 0.5 on channel 0.
const MappingEntry k_mapping[CONTROL_MAPPING_ENTRIES] = {
    {BINDING_LEFT, 0, +1},        {BINDING_RIGHT, 0, -1},        {BINDING_THROTTLE, 1, +1},
    {BINDING_FRONT_BRAKE, 2, +1}, {BINDING_REAR_BRAKE, 3, +1},   {BINDING_UPSHIFT, 4, +1},
    {BINDING_DOWNSHIFT, 4, -1},   {BINDING_CLUTCH, 5, +1},       {BINDING_DAB, 6, +1},
    {BINDING_BACK_UP, 7, +1},     {BINDING_LEAN_FORWARD, 8, -1}, {BINDING_LEAN_BACKWARD, 8, +1},
};

// Copies a name into one of the binding's buffers (cut to BINDING_NAME_CHARS) and returns it.
const char *keep_name(char *buffer, const char *text, size_t length)
{
    if (length > BINDING_NAME_CHARS)
        length = BINDING_NAME_CHARS;
    // memmove allows the text to lie in the same buffer already, as when a binding is set from its
    // own name.
    memmove(buffer, text, length);
    buffer[length] = 0;
    return buffer;
}

// A name as it may stand in a line: control characters (line breaks among them) and "=" become '_';
// the one-character key "=" keeps its name.
void clean_name(const char *name, char *out, int size)
{
    int n = 0;
    bool equals_key = strcmp(name, "=") == 0;
    for (; name[n] && n < size - 1; n++) {
        // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20 and
        // replaced.
        unsigned char c = (unsigned char)name[n];
        out[n] = (c < 0x20 || c == 0x7f || (c == '=' && !equals_key)) ? '_' : (char)c;
    }
    out[n] = 0;
}

// The "(lo,hi)" prefix of an axis binding: 1 with both numbers and the rest after the first ")".
int read_axis_range(const char *text, float *lo, float *hi, const char **rest)
{
    if (text[0] != '(' || !strchr(text, ')'))
        return 0;
    const char *p = text + 1;
    // "(k)x" fails here because no number follows the bracket, and so falls through to the key
    // form. lo may already be written on failure, which is harmless to the caller since a key
    // ignores it.
    if (!text_read_float(p, lo, &p) || *p != ',' || !text_read_float(p + 1, hi, nullptr))
        return 0;
    *rest = strchr(text, ')') + 1;
    return 1;
}

// A bound as its "%f" text reads back.
float as_written(float v)
{
    char text[64];
    // For example, 0.1234567 is kept as 0.123457, the value a later load would produce.
    snprintf(text, sizeof text, "%f", v);
    float back = v;
    text_read_float(text, &back, nullptr);
    return back;
}

const float k_axis_bound_limit = 1000;

int axis_range_ok(float lo, float hi)
{
    // The width is compared without its sign, so a reversed range such as -0.0625 to -0.9375 is
    // valid; that is how the negative half of an axis is bound.
    return std::isfinite(lo) && std::isfinite(hi) && std::fabs(lo) <= k_axis_bound_limit &&
           std::fabs(hi) <= k_axis_bound_limit && std::fabs(hi - lo) >= 1e-6f;
}

} // namespace

void binding_reset(ControlBinding *binding, int which)
{
    binding->label = g_binding_info[which].label;
    binding->rect = UiRect{-1, -1, -1, -1};
    binding->axis_text[0] = 0;
    // With close_axis 0 the old handle is neither read nor closed, so this also works on a binding
    // that was never filled in.
    binding_set_key(binding, g_binding_info[which].default_key, 0, 0);
}

void binding_set_key(ControlBinding *binding, const char *name, int code, int close_axis)
{
    // The old handle must be closed before the pointer is cleared below. A caller passing 0 has to
    // keep its own copy of an open handle, or it is lost.
    if (close_axis)
        wexl_close_axis(binding->axis);
    binding->key_name = keep_name(binding->key_text, name, strlen(name));
    binding->button_code = code;
    binding->axis_name = nullptr;
    binding->axis = nullptr;
    binding->lo = 0;
    binding->hi = 1;
}

void binding_set_axis(ControlBinding *binding, const char *name, float lo, float hi, AxisHandle *handle,
                      int close_axis)
{
    // The handle passed in must not be the one already stored when close_axis is set, because that
    // one is closed here.
    if (close_axis)
        wexl_close_axis(binding->axis);
    binding->key_name = nullptr;
    binding->button_code = 0;
    binding->axis_name = keep_name(binding->axis_text, name, strlen(name));
    binding->axis = handle;
    binding->lo = lo;
    binding->hi = hi;
}

int parse_binding(ControlBinding *binding, const char *text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    float lo = 0, hi = 1;
    const char *axis = nullptr;
    if (read_axis_range(text, &lo, &hi, &axis)) {
        // The range is checked as read and again as rounded, since the rounded bounds are the ones
        // kept. The binding is not touched until both checks pass.
        if (!axis_range_ok(lo, hi) || !axis_range_ok(lo = as_written(lo), hi = as_written(hi))) {
            print_messagef("Refused the axis range of \"%.100s\": (%g,%g)\n", binding->label, lo, hi);
            return 0;
        }
        binding_set_axis(binding, axis, lo, hi, nullptr, 0);
        return 1;
    }
    // The "(k)" prefix is optional on reading, but it keeps a key name that itself looks like an
    // axis range from being read as one.
    binding_set_key(binding, strncmp(text, "(k)", 3) == 0 ? text + 3 : text, 0, 0);
    return 1;
}

int binding_stored_form(const ControlBinding *binding, char *out, int size)
{
    char name[BINDING_NAME_CHARS + 1];
    if (binding->key_name) {
        clean_name(binding->key_name, name, sizeof name);
        snprintf(out, (size_t)size, "(k)%s", name);
        return 1;
    }
    if (binding->axis_name) {
        clean_name(binding->axis_name, name, sizeof name);
        snprintf(out, (size_t)size, "(%f,%f)%s", binding->lo, binding->hi, name);
        return 1;
    }
    if (size > 0)
        out[0] = 0;
    return 0;
}

float binding_axis_value(const ControlBinding *binding, int raw)
{
    float range = binding->hi - binding->lo;
    if (!(range != 0))
        return 0;
    // With lo -0.0625 and hi -0.9375, a raw -16384 gives (-0.5 + 0.0625) / -0.875 = 0.5, while a
    // centred axis comes out below 0 and is clamped to 0.
    float v = ((float)raw * (1.0f / 32768) - binding->lo) / range;
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

void control_mapping_init(ControlMapping table[CONTROL_MAPPING_ENTRIES + 1])
{
    // Entries point at the live bindings in g_settings, so a rebound control takes effect without
    // rebuilding the table.
    for (int i = 0; i < CONTROL_MAPPING_ENTRIES; i++)
        table[i] = ControlMapping{&g_settings.bindings[k_mapping[i].binding], k_mapping[i].channel,
                                  k_mapping[i].weight, 0};
    table[CONTROL_MAPPING_ENTRIES] = ControlMapping{nullptr, 0, 0, 0};
}
