// The program: start-up from nothing to the first pass of the frame loop, the loop's passes, and the
// shutdown that releases everything in order and writes "@config". main is app_main; the end-to-end
// tests and the benchmarks run the same calls in process.
//
// Main thread only. Signals: SIGINT and SIGTERM ask the loop to end at its next pass (the normal
// shutdown follows); SIGPIPE is ignored, so a closed video pipe ends the capture with a message.
#pragma once

// How long the steps of start-up took, in seconds, for the log ("--debug") and the measurements.
struct StartupTimes {
    double data;      // the message ring, the home and data folders, the fixed-file check
    double settings;  // video modes, presets, skins, "@config", the command line
    double index;     // the tracks, demos and points series found (the file index)
    double window;    // the window and the audio output opened
    double gl;        // the first frame: GL capabilities, shader programs, GL state
    double fonts;     // fonts and pictures, the end of the first frame
    double inputs;    // axes, bindings, menu keys, the folders' start-up
    double race;      // the first race started (its track loaded)
    double total;     // from the start of app_startup to the loop
};
extern StartupTimes g_startup_times;

// Start-up: -1 when the frame loop is to run (then app_frame until it returns 0, then app_shutdown);
// otherwise the exit status of a run that ends here (its messages written, everything opened so far
// closed again).
int app_startup(int argc, char **argv);
// One pass of the frame loop; 0 when the loop has ended (quit, a signal, a failed swap).
int app_frame();
// The shutdown, in order; "@config" is written. The exit status: 0, or 1 when the first frame never
// came.
int app_shutdown();
// All three, as main runs them.
int app_main(int argc, char **argv);

// 1 once SIGINT or SIGTERM arrived.
int app_signal_quit();
// Installs the signal handlers (SIGINT, SIGTERM) and ignores SIGPIPE.
void app_install_signals();
