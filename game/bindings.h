// The control bindings: the 20 bindable controls, each bound to one key or to a range of one analog
// axis; the table that feeds the first twelve into the nine control channels; the text form stored in
// "@config"; and the capture of a new binding from the next key press or axis movement. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/core.h"
#include "game/widget_values.h"

struct AxisHandle;

enum {
    BINDING_THROTTLE,
    BINDING_FRONT_BRAKE,
    BINDING_REAR_BRAKE,
    BINDING_LEFT,
    BINDING_RIGHT,
    BINDING_CLUTCH,
    BINDING_UPSHIFT,
    BINDING_DOWNSHIFT,
    BINDING_DAB,
    BINDING_BACK_UP,
    BINDING_LEAN_FORWARD,
    BINDING_LEAN_BACKWARD,
    BINDING_PAUSE,
    BINDING_STEP,
    BINDING_REWIND,
    BINDING_SKIP,
    BINDING_PREVIOUS_BIKE,
    BINDING_NEXT_BIKE,
    BINDING_CHAT,
    BINDING_SCREENSHOT,
    BINDING_COUNT,
    // A key or axis name holds at most this many characters, so that its "@config" line, key and
    // axis range included, stays within the 1023 bytes a line may hold.
    BINDING_NAME_CHARS = 960,
    CONTROL_CHANNELS = 9,
    CONTROL_MAPPING_ENTRIES = 12,
};

// One bindable control. It holds a key (key_name set), an axis (axis_name set) or nothing (both null).
// The names point into the binding's own buffers, so their texts change when the binding does.
struct ControlBinding {
    const char *label;    // "Throttle", ... (fixed)
    const char *key_name; // null = no key
    int button_code;      // the key's event code, 0 until resolved
    const char *axis_name; // null = no axis
    AxisHandle *axis;      // null until opened
    float lo, hi;          // the axis positions (units of full travel) that read 0 and 1
    UiRect rect;           // the row on the Controls page, written when drawn
    char key_text[BINDING_NAME_CHARS + 1];
    char axis_text[BINDING_NAME_CHARS + 1];
};

// A binding's fixed texts: its label, its "@config" key and its built-in default key name.
struct BindingInfo {
    const char *label;
    const char *config_key;
    const char *default_key;
};
// In "@config" write order (the BINDING_ order).
extern const BindingInfo g_binding_info[BINDING_COUNT];

// Puts a binding at its built-in default: the default key, no axis (the axis handle is not closed).
void binding_reset(ControlBinding *binding, int which);
// Sets a binding from its stored form: "(lo,hi)axis name" for an axis, "(k)key name" or "key name"
// for a key; leading blanks are skipped; names are cut to BINDING_NAME_CHARS. Any other text becomes
// a key name that may never resolve. The bounds of an axis range are kept as "%f" writes them (six
// decimals), so a binding reads back from its line exactly; a range with a bound that is not finite
// or lies outside +-1000, or with |hi - lo| < 1e-6, is refused with a message and leaves the binding
// as it was: 0. Otherwise 1. A replaced axis handle is not closed (the caller owns the handles it
// opened).
int parse_binding(ControlBinding *binding, const char *text);
// The stored form of a binding into out: "(k)name" for a key, "(%f,%f)name" for an axis, "" when
// unbound (the caller writes no line then). Names are cleaned: line breaks, control characters and
// "=" (except in the key named "=") become '_', so the line reads back as the one binding. 0 when
// the binding is unbound.
int binding_stored_form(const ControlBinding *binding, char *out, int size);
// The value of an axis binding for a raw axis reading (full travel at +-32768):
// clamp((raw / 32768 - lo) / (hi - lo), 0, 1); 0 when hi equals lo.
float binding_axis_value(const ControlBinding *binding, int raw);

// One entry of the table that feeds the control channels: each tick the nine channels start at 0
// and every entry adds value x weight to its channel.
struct ControlMapping {
    ControlBinding *binding; // null ends the table
    int channel;             // 0 .. 8
    float weight;            // +1 or -1
    float value;             // 0 .. 1, the binding's current reading
};
// Fills the twelve entries (Left, Right, Throttle, Front Brake, Rear Brake, Upshift, Downshift,
// Clutch, Sit/Dab, Back up, Lean Forward, Lean Backward) over the bindings of g_settings, values 0,
// and the closing null entry.
void control_mapping_init(ControlMapping table[CONTROL_MAPPING_ENTRIES + 1]);

// Capturing a new binding. The Controls page starts it, the frame loop feeds it key presses and
// calls binding_capture_tick once per tick after the tick's events; it ends with a key, an axis or
// "esc".
extern ControlBinding *g_binding_capture; // the binding being captured, null = none
extern GrowArray g_capture_axes;          // AxisHandle *, parallel to wexl_axis_names (g_window)

// Starts capturing into binding (bindings are never copied: their names point into themselves): opens one handle for every axis the platform lists (a null entry for
// one that does not open). A capture in progress is ended first.
void binding_capture_start(ControlBinding *binding);
// A key event while capturing; 1 when the capture took it (every press does; a release does not).
// "esc" (g_key_codes) cancels; a press whose code has a display name (wexl_button_name on g_window)
// binds that key, closing the binding's old axis handle, and ends the capture; a press without a name
// is swallowed and the capture goes on. 0 when no capture runs.
int binding_capture_key(int code, int pressed);
// Reads every capture axis and hands the values to binding_capture_take_axis.
void binding_capture_tick();
// The axis part of a tick: among count axes (names and raw readings parallel to g_capture_axes) the
// one whose reading / 32768 has the largest magnitude (the first of equal ones) binds the capture
// when that magnitude is above 0.5: lo, hi = 0.0625, 0.9375 when it was positive, -0.0625, -0.9375
// when negative; its handle moves into the binding and the capture ends. 1 when it bound.
int binding_capture_take_axis(const char *const *names, const int *raw, int count);
// Ends the capture: every remaining capture handle is closed and the list freed.
void binding_capture_end();
