// The signals: an interrupt or a termination request ends the frame loop at its next pass, and a
// closed pipe is an error of the write that met it rather than the end of the program.
#include "app/program.h"

#include <csignal>

namespace {

volatile sig_atomic_t s_quit_signal;

void on_quit_signal(int)
{
    s_quit_signal = 1;
}

} // namespace

int app_signal_quit()
{
    return s_quit_signal != 0;
}

void app_install_signals()
{
    struct sigaction quit = {};
    quit.sa_handler = on_quit_signal;
    // Calls under way go on: a signal during start-up must not fail a file read.
    quit.sa_flags = SA_RESTART;
    sigemptyset(&quit.sa_mask);
    sigaction(SIGINT, &quit, nullptr);
    sigaction(SIGTERM, &quit, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
