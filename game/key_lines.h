// The key-line text form shared by "@config" and the bike setup files: one setting per line, a key,
// "=" and a value ending at the line feed. The key is everything before the first "="; the value is
// everything after it with trailing carriage returns and line feeds removed; nothing else is trimmed.
// Lines without "=" are skipped. Main thread only.
#pragma once

struct Stream;

enum {
    KEY_LINE_MAX_BYTES = 1023, // the longest line taken, line feed not counted
};

// Called for every line with a key; the texts live until the next line is read.
typedef void (*KeyLineTake)(const char *key, const char *value, void *context);

// Reads the stream to its end, handing every key line to take. A line longer than KEY_LINE_MAX_BYTES
// is skipped whole with the message "Line %ld of '<label>' is longer than 1023 bytes: skipped\n" (so no
// part of it can set another key). Returns the number of lines handed to take.
int key_lines_read(Stream *stream, const char *label, KeyLineTake take, void *context);

// Writes one line: key, "=", value and a line feed. Control characters of the value (line breaks
// among them) are written as '_', so the line reads back as one line with the same value.
void key_line_write(Stream *stream, const char *key, const char *value);
