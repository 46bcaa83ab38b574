// The app folder's public interface, for the end-to-end tests and the benchmarks (no other folder
// includes it): the program's start-up, frame loop and shutdown, and the pieces of start-up the tests
// take apart. Main thread only. app/app_internal.h holds the frame loop's own state and steps.
#pragma once
// Start-up, one pass of the frame loop, shutdown and main; the signals; the start-up split.
#include "app/program.h"
// The command-line grammar, the option table and the run's loop switches.
#include "app/command_line.h"
// The graphics presets and the run options derived from the settings.
#include "app/run_options.h"
// The "Video Mode" options from the display modes.
#include "app/video_modes.h"
// The demos on disk and the starting track.
#include "app/discovery.h"
// The clock: each frame's advance, the frame lock, warp and the server-following factor.
#include "app/clock.h"
