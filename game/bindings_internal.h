// Inside the bindings: setting a binding to one key or one axis, for the parser and the capture.
#pragma once
#include "game/bindings.h"

// The binding holds the key (name cut to BINDING_NAME_CHARS, code as given) and no axis. The old
// axis handle is closed when close_axis is set, else dropped.
void binding_set_key(ControlBinding *binding, const char *name, int code, int close_axis);
// The binding holds the axis with its range and no key; the handle (may be null) replaces the old
// one, which is closed when close_axis is set, else dropped.
void binding_set_axis(ControlBinding *binding, const char *name, float lo, float hi, AxisHandle *handle,
                      int close_axis);
