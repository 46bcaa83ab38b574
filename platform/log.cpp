// The log file: opened by the first call, each line stamped with the time since the clock started.
// Every thread may log. A line (stamp and text) is formatted whole and handed to the stream in one call
// under the log's lock; while the flush flag is on it reaches the kernel at once, so a crash of the
// program loses nothing. The disk itself is made to hold the file (fdatasync) only at close, before a
// message box and before a fatal exit, and never while the lock is held, so no logging thread waits
// for the disk.
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static FILE *s_log_file;
static bool s_log_started;
static bool s_log_flush = true;

static void (*s_commit_hook)();
static void (*s_sync_hook)();

static const char k_naming_prefix[] = "WEXL_LOGFILE=";

// The log's lock, made on first use (C++ makes that first use safe from any thread). It is recursive:
// opening the log writes its banner through wexl_log, and a hook may log.
static WexlMutex *log_lock()
{
    static WexlMutex *lock = mutex_create();
    return lock;
}

void wexl_format_stamp(char *out, int size, int64_t ms)
{
    if (ms < 0)
        ms = 0;
    int64_t total_seconds = ms / 1000;
    int hundredths = (int)((ms % 1000) / 10);
    snprintf(out, size, "[%lld:%02d:%02d.%02d] ", (long long)(total_seconds / 3600),
             (int)(total_seconds / 60 % 60), (int)(total_seconds % 60), hundredths);
}

void wexl_log_set_commit_hook(void (*hook)()) { s_commit_hook = hook; }
void wexl_log_set_sync_hook(void (*hook)()) { s_sync_hook = hook; }

// Commits the stream's data to the disk and closes what it was given. Runs without the lock.
static void sync_descriptor(int fd)
{
    if (fd < 0)
        return;
    fdatasync(fd); // fails on pipes and terminals, which hold nothing to commit
    if (s_sync_hook)
        s_sync_hook();
}

void wexl_log_sync()
{
    WexlMutex *lock = log_lock();
    mutex_lock(lock);
    int fd = -1;
    if (s_log_file) {
        fflush(s_log_file);
        // A copy of the descriptor stays valid even if another thread closes the log meanwhile.
        fd = dup(fileno(s_log_file));
    }
    mutex_unlock(lock);
    sync_descriptor(fd);
    if (fd >= 0)
        close(fd);
}

// The first call of the run: decide the file, open it, write the banner. Called under the lock.
static void open_log(const char *format)
{
    const char *env_path = getenv("WEXL_LOGFILE");
    const char *env_flags = getenv("WEXL_LOGFILE_FLAGS");
    char named[4096];
    const char *path = env_path;
    if (format && strncmp(format, k_naming_prefix, sizeof k_naming_prefix - 1) == 0 && !env_path) {
        // The raw text after the "=": a path may hold '%', so it is never used as a format.
        snprintf(named, sizeof named, "%s", format + sizeof k_naming_prefix - 1);
        size_t n = strlen(named);
        while (n > 0 && (named[n - 1] == '\n' || named[n - 1] == '\r'))
            named[--n] = 0;
        path = named;
    }
    s_log_started = true;
    if (!path || !*path)
        return;
    const char *mode = "w";
    if (strncmp(path, ">>", 2) == 0) {
        path += 2;
        mode = "a";
    } else if (path[0] == '>') {
        path += 1;
    }
    if (env_flags)
        mode = env_flags;
    s_log_file = fopen(path, mode);
    if (!s_log_file)
        return;
    wexl_log("Logfile \"%s\" opened\n", path);
    wexl_log("WEXL 0.31\n");
}

// Formats the stamp and the text into one piece and hands it to the stream in one call. Lines that do
// not fit the buffer on the stack get one of their own; when even that fails the line is cut.
static void write_line(FILE *f, const char *format, bool raw, va_list ap)
{
    char small[1024];
    wexl_format_stamp(small, sizeof small, wexl_time_ms());
    size_t stamp_length = strlen(small);
    size_t room = sizeof small - stamp_length;
    va_list again;
    va_copy(again, ap);
    long text_length;
    if (raw) {
        text_length = (long)strlen(format);
        snprintf(small + stamp_length, room, "%s", format);
    } else {
        text_length = vsnprintf(small + stamp_length, room, format, ap);
    }
    if (text_length < 0) {
        va_end(again);
        return;
    }
    char *line = small;
    size_t length = stamp_length + (size_t)text_length;
    if ((size_t)text_length >= room) {
        line = (char *)malloc(length + 1);
        if (line) {
            memcpy(line, small, stamp_length);
            if (raw)
                memcpy(line + stamp_length, format, (size_t)text_length + 1);
            else
                vsnprintf(line + stamp_length, (size_t)text_length + 1, format, again);
        } else {
            line = small;
            length = sizeof small - 1;
        }
    }
    va_end(again);
    fwrite(line, 1, length, f);
    if (line != small)
        free(line);
}

// One call of the log: a naming message, a command, or a stamped line. With raw set the text is
// written as it stands, otherwise it is a printf format over ap.
static void log_line(const char *format, bool raw, va_list ap)
{
    bool naming = format && strncmp(format, k_naming_prefix, sizeof k_naming_prefix - 1) == 0;
    WexlMutex *lock = log_lock();
    mutex_lock(lock);
    // The path of a naming message is its raw text: it is never used as a format.
    if (!s_log_started)
        open_log(format);
    // A naming message is never a line of the log, first or not.
    if (naming || !format) {
        mutex_unlock(lock);
        if (!format)
            wexl_log_close();
        return;
    }
    if ((unsigned char)format[0] == 0x13) {
        if (strcmp(format + 1, "FLUSH") == 0) {
            s_log_flush = true;
            // Lines held back meanwhile reach the kernel now.
            if (s_log_file)
                fflush(s_log_file);
        } else if (strcmp(format + 1, "NOFLUSH") == 0) {
            s_log_flush = false;
        }
        mutex_unlock(lock);
        return;
    }
    if (s_log_file) {
        write_line(s_log_file, format, raw, ap);
        if (s_log_flush) {
            fflush(s_log_file);
            if (s_commit_hook)
                s_commit_hook();
        }
    }
    mutex_unlock(lock);
}

void wexl_log(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    log_line(format, false, ap);
    va_end(ap);
}

static void log_raw(const char *text, ...)
{
    va_list ap;
    va_start(ap, text);
    log_line(text, true, ap);
    va_end(ap);
}

void wexl_log_raw(const char *text) { log_raw(text); }

// Taking the lock waits for a line in progress; once the stream is taken out of the record no other
// thread can reach it, so the commit to disk and the close run without the lock.
void wexl_log_close()
{
    WexlMutex *lock = log_lock();
    mutex_lock(lock);
    FILE *f = s_log_file;
    s_log_file = nullptr;
    mutex_unlock(lock);
    if (!f)
        return;
    fflush(f);
    sync_descriptor(fileno(f));
    fclose(f);
}

void wexl_log_reset_for_tests()
{
    wexl_log_close();
    WexlMutex *lock = log_lock();
    mutex_lock(lock);
    s_log_started = false;
    s_log_flush = true;
    mutex_unlock(lock);
}
