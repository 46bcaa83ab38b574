// ODE's own messages go to the log: its errors and failed internal checks, after which the library
// ends the process (so the log says why), and its warnings, after which it goes on.
#include "bike/ode_messages_internal.h"

#include "platform/wexl_base.h"

#include <cstdarg>
#include <cstdio>
#include <ode/ode.h>

namespace {

// One line "<kind> <num>: <text>" into the log, committed to disk when the process is about to end;
// also on standard error, where ODE's own printing would have put it.
void report(const char *kind, int num, const char *format, va_list args, bool ending)
{
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    wexl_log("%s %d: %s\n", kind, num, text);
    if (ending) {
        fprintf(stderr, "%s %d: %s\n", kind, num, text);
        wexl_log_sync();
    }
}

void on_error(int num, const char *format, va_list args)
{
    report("ODE error", num, format, args, true);
}

void on_debug(int num, const char *format, va_list args)
{
    report("ODE internal error", num, format, args, true);
}

void on_message(int num, const char *format, va_list args)
{
    report("ODE message", num, format, args, false);
}

} // namespace

void bike_route_ode_messages(int on)
{
    dSetErrorHandler(on ? on_error : nullptr);
    dSetDebugHandler(on ? on_debug : nullptr);
    dSetMessageHandler(on ? on_message : nullptr);
}
