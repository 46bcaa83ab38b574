// WEXL base services: the time-stamped log, settings from WEXL_OPTIONS, the clock and sleep, the
// last error, the message box, recursive mutexes and the library's growable array.
#pragma once
#include <cstdint>

// Writes one stamped line to the log; a null format closes the log. The first call of the run decides
// the log file: a format beginning "WEXL_LOGFILE=" names it (its raw text, never formatted). A format
// whose first byte is 0x13 is a command: "FLUSH" commits every following line (it reaches the kernel as
// it is written, so a crash of the program loses nothing), "NOFLUSH" lets the stream's buffer hold lines
// back until it fills or the next "FLUSH", sync or close. Any thread may log: each line is written whole, and lines never wait for the disk.
void wexl_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// wexl_log of a text that is written as it stands, never used as a format: the naming message
// "WEXL_LOGFILE=" + path goes through here, since a path may hold '%'.
void wexl_log_raw(const char *text);
// Commits everything, held-back lines too, and closes; waits for a line being written by another thread.
void wexl_log_close();
// Makes the disk hold the log as written so far (fdatasync). Called before a message box and before a
// fatal exit; wexl_log_close does the same. Any thread; logging threads do not wait for it.
void wexl_log_sync();

// Settings from the environment variable WEXL_OPTIONS, e.g. "[threaded:yes][sound-rate:44100]".
int wexl_option_bool(const char *name, int def);
int wexl_option_int(const char *name, int def);

// Time since the clock's first use in this process, millisecond resolution. Returns 1.
int wexl_time(int *seconds, int *microseconds);
// Milliseconds on the same clock, 64-bit.
int64_t wexl_time_ms();
// Returns when at least that long has passed: a coarse sleep ending a millisecond early, then yields.
void wexl_sleep(int seconds, int microseconds);

// Logs "Error: %s\n" and keeps the text (not copied) as the last error.
void wexl_error(const char *text);
const char *wexl_last_error();

// A modal box with one OK button; its text is cut to 1023 characters. With "[messagebox:no]" in
// WEXL_OPTIONS, or when no box can be shown, title and text go to standard error.
void wexl_message_box(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Recursive mutexes.
struct WexlMutex;
WexlMutex *mutex_create();
void mutex_close(WexlMutex *m);
int mutex_lock(WexlMutex *m);
void mutex_unlock(WexlMutex *m);

// The library's growable array: the same four fields as the game's GrowArray.
struct WexlArray {
    void *data;
    int capacity;
    int count;
    int element_size;
};
// Appends a copy of element, or a zero-filled element for null; doubles the storage when full.
// Returns 1, or 0 with the array unchanged when the storage cannot grow.
int array_append(WexlArray *array, const void *element);

// Formats the log stamp "[h:mm:ss.hh] " for a time in milliseconds into out (at least 32 bytes).
void wexl_format_stamp(char *out, int size, int64_t ms);
