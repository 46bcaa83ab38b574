// The log file: opened by the first call, each line stamped with the time since the clock started.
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

static const char k_naming_prefix[] = "WEXL_LOGFILE=";

void wexl_format_stamp(char *out, int size, int64_t ms)
{
    if (ms < 0)
        ms = 0;
    int64_t total_seconds = ms / 1000;
    int hundredths = (int)((ms % 1000) / 10);
    snprintf(out, size, "[%lld:%02d:%02d.%02d] ", (long long)(total_seconds / 3600),
             (int)(total_seconds / 60 % 60), (int)(total_seconds % 60), hundredths);
}

static void (*s_commit_hook)();

static void commit_log()
{
    fflush(s_log_file);
    fsync(fileno(s_log_file));
    if (s_commit_hook)
        s_commit_hook();
}

void wexl_log_set_commit_hook(void (*hook)()) { s_commit_hook = hook; }

// The first call of the run: decide the file, open it, write the banner.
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

// One call of the log: a naming message, a command, or a stamped line. With raw set the text is
// written as it stands, otherwise it is a printf format over ap.
static void log_line(const char *format, bool raw, va_list ap)
{
    bool naming = format && strncmp(format, k_naming_prefix, sizeof k_naming_prefix - 1) == 0;
    // The path of a naming message is its raw text: it is never used as a format.
    if (!s_log_started)
        open_log(format);
    // A naming message is never a line of the log, first or not.
    if (naming)
        return;
    if (!format) {
        wexl_log_close();
        return;
    }
    if ((unsigned char)format[0] == 0x13) {
        if (strcmp(format + 1, "FLUSH") == 0)
            s_log_flush = true;
        else if (strcmp(format + 1, "NOFLUSH") == 0)
            s_log_flush = false;
        return;
    }
    FILE *f = s_log_file;
    if (!f)
        return;
    char stamp[48];
    wexl_format_stamp(stamp, sizeof stamp, wexl_time_ms());
    fputs(stamp, f);
    if (raw)
        fputs(format, f);
    else
        vfprintf(f, format, ap);
    if (s_log_flush)
        commit_log();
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

void wexl_log_close()
{
    if (s_log_file) {
        fclose(s_log_file);
        s_log_file = nullptr;
    }
}

void wexl_log_reset_for_tests()
{
    wexl_log_close();
    s_log_started = false;
    s_log_flush = true;
}
