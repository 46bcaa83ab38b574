// "@results.txt": the classification of the last finished race, lines ended by CR LF. Main thread only.
#pragma once

struct Stream;

// Writes the results file of the classification (results_order) through a temporary file renamed
// over name: the race line, the table header, one row per finished rider in classification order,
// then per finished rider its positions passed and the time of every position, a lap a line. 0 with
// a message when it could not be written (the old file is kept).
int write_results_file(const char *name);
// The same to an open stream, with the calendar time to write.
void write_results(Stream *stream, long date);
// A time in seconds as "%3d:%02d.%03d" (minutes, seconds, milliseconds of trunc(s x 1000)).
void format_race_time(double seconds, char *out, int size);
