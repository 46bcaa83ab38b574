// Reading key lines: a line at a time into a fixed buffer, long lines skipped whole.
#include "game/key_lines.h"

#include "core/core.h"
#include "core/stream.h"

#include <cstring>

namespace {

// One line without its line feed into buffer (at most KEY_LINE_MAX_BYTES kept). Returns the number
// of bytes the line held, or -1 at the end of the data with nothing read.
int read_line(Stream *stream, char *buffer)
{
    int length = 0, c = 0;
    while ((c = stream_getc(stream)) >= 0 && c != '\n') {
        if (length < KEY_LINE_MAX_BYTES)
            buffer[length] = (char)c;
        if (length <= KEY_LINE_MAX_BYTES)
            length++;
    }
    if (c < 0 && length == 0)
        return -1;
    buffer[length < KEY_LINE_MAX_BYTES ? length : KEY_LINE_MAX_BYTES] = 0;
    return length;
}

} // namespace

int key_lines_read(Stream *stream, const char *label, KeyLineTake take, void *context)
{
    char line[KEY_LINE_MAX_BYTES + 1];
    int taken = 0;
    for (long number = 1;; number++) {
        int length = read_line(stream, line);
        if (length < 0)
            break;
        if (length > KEY_LINE_MAX_BYTES) {
            print_messagef("Line %ld of '%.100s' is longer than 1023 bytes: skipped\n", number, label);
            continue;
        }
        char *equals = strchr(line, '=');
        if (!equals)
            continue;
        *equals = 0;
        char *value = equals + 1;
        size_t n = strlen(value);
        while (n > 0 && (value[n - 1] == '\r' || value[n - 1] == '\n'))
            value[--n] = 0;
        take(line, value, context);
        taken++;
    }
    return taken;
}

void key_line_write(Stream *stream, const char *key, const char *value)
{
    stream_puts(stream, key);
    stream_putc(stream, '=');
    for (const unsigned char *p = (const unsigned char *)value; *p; p++)
        stream_putc(stream, *p < 0x20 || *p == 0x7f ? '_' : *p);
    stream_putc(stream, '\n');
}
