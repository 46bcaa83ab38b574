// "@config": the settings file. read_config runs once at start-up (after the built-in defaults and
// the start-up presets, before the command line) and write_config once at shutdown. The file holds
// the settings of g_settings by their keys, the values of game/shell.h that it stores, the bike setup
// block (game/setup.h) and the 20 control bindings, as key lines (game/key_lines.h). Main thread only.
#pragma once

struct Stream;

// Reads "@config" (home folder first). No file: every setting stays as it is, without a message. A
// value that does not read leaves its setting; unknown keys are ignored.
void read_config();
// Writes "@config" in full through a temporary file renamed over the old one. 0 with a message when
// it could not be written (the old file is kept), else 1.
int write_config();

// The same on any stream or file name: the reader of every line, and the writer of every key in order.
void config_read_stream(Stream *stream, const char *label);
void config_write_stream(Stream *stream);
// read_config of a named file; 0 when it does not open.
int config_read_file(const char *name);
