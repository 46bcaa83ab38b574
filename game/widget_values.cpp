// Setting widget records from texts, and the C-locale number readers behind them.
#include "game/widget_values.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The C locale for number reading, whatever locale the process runs in; null when it cannot be made
// (the process locale is then used, which is the C locale unless someone changed it).
locale_t c_locale()
{
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    return locale;
}

} // namespace

int text_read_int(const char *text, int *out)
{
    if (!text)
        return 0;
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    *out = (int)v;
    return 1;
}

int text_read_float(const char *text, float *out, const char **end)
{
    if (!text)
        return 0;
    char *stop = nullptr;
    locale_t locale = c_locale();
    float v = locale ? strtof_l(text, &stop, locale) : strtof(text, &stop);
    if (stop == text)
        return 0;
    *out = v;
    if (end)
        *end = stop;
    return 1;
}

int ui_cycler_set_by_text(CyclerWidget *cycler, const char *text)
{
    if (!text || !cycler->options)
        return 0;
    for (int i = 0; i < cycler->count; i++) {
        if (cycler->options[i] && strcmp(cycler->options[i], text) == 0) {
            cycler->index = i;
            return 1;
        }
    }
    return 0;
}

int ui_slider_set_by_text(SliderWidget *slider, const char *text)
{
    float v;
    if (!text_read_float(text, &v, nullptr) || std::isnan(v))
        return 0;
    float lo = (float)slider->min, hi = (float)slider->max;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    slider->value = v;
    return 1;
}

int ui_text_field_set(TextFieldWidget *field, const char *text)
{
    if (field->capacity < 0 || !field->text)
        return 1;
    size_t n = text ? strnlen(text, (size_t)field->capacity) : 0;
    if (n)
        memcpy(field->text, text, n);
    memset(field->text + n, 0, (size_t)field->capacity + 1 - n);
    return 1;
}

const char *ui_cycler_text(const CyclerWidget *cycler)
{
    if (!cycler->options || cycler->index < 0 || cycler->index >= cycler->count || !cycler->options[cycler->index])
        return "";
    return cycler->options[cycler->index];
}
