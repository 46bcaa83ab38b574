// The value side of the menu widgets. The cycler, slider and text-field records are the program's
// settings store: a cycler's index or a slider's value is the setting itself, and the menus draw and
// edit the same records (their layout fields, the rectangles and the slider's track ends, are written
// by drawing). Here are the records and the three calls that set a value from a text, which the
// configuration file, the setup files, the command line and the console use. Main thread only.
#pragma once
#include <cstdint>

// A widget's rectangle in window pixels, y counted down from the top edge; all -1 when the widget was
// not drawn, so that no mouse position is inside it.
struct UiRect {
    int32_t x0, y0, x1, y1;
};

// A choice among option texts; the setting is index (0 .. count - 1). Some cyclers get their options
// at run time (tracks, bikes, skins, video modes); count is 0 until then.
struct CyclerWidget {
    const char *label;
    const char *const *options;
    int32_t count;
    int32_t index;
    UiRect rect;
};

// A number; the setting is value. Values read from text are clamped to min .. max; values set off the
// step grid stay off it.
struct SliderWidget {
    const char *label;
    double value, step, min, max;
    UiRect rect;
    int32_t track_x0, track_x1;
};

// A text of at most capacity characters in a buffer of capacity + 1 bytes, always NUL-terminated and
// zero-filled behind the text.
struct TextFieldWidget {
    const char *label;
    int32_t capacity;
    char *text;
    int32_t cursor;
    int32_t mode; // 1 = insert, else overwrite
    UiRect rect;
};

// Each returns 1 when the value was set; 0 leaves the widget unchanged.
// Selects the first option equal to text (exact, case-sensitive).
int ui_cycler_set_by_text(CyclerWidget *cycler, const char *text);
// Reads one number as "%f" does (single precision, leading blanks skipped, the C locale) and stores it
// clamped to min .. max (both at single precision). 0 when the text does not start with a number (a
// NaN counts as none; an infinity clamps).
int ui_slider_set_by_text(SliderWidget *slider, const char *text);
// Copies at most capacity characters and zero-fills the rest of the buffer; the cursor is not moved.
// Always 1.
int ui_text_field_set(TextFieldWidget *field, const char *text);

// The text of the current option, "" when the cycler has no options or its index is outside them.
const char *ui_cycler_text(const CyclerWidget *cycler);

// Number reading shared by the settings readers. Each skips leading blanks like "%d" / "%f".
// 1 and the number when the text starts with a decimal int that fits an int, else 0.
int text_read_int(const char *text, int *out);
// 1, the number and the end of what was read (end may be null) when the text starts with a number
// ("nan" and "inf" are numbers here, as for "%f"), else 0.
int text_read_float(const char *text, float *out, const char **end);
