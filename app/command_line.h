// The command line: options begin with "--" and take their value after a blank or after "="; a lone
// "--" ends them; one bare argument names a demo to play. The options are tried in the order of their
// table for every argument. Nothing of the command line is logged (it may hold a password).
//
// Main thread only, during start-up.
#pragma once
#include <cstdio>

// Where parsing stands: the arguments not yet taken and whether a lone "--" ended the options.
struct ArgCursor {
    int left;
    char **next;
    int ended;
};

// 1 when the next argument is the option name, which is taken. value null: an option without a value,
// which matches only its exact name. Otherwise "--name value" (the value null when nothing follows) or
// "--name=value"; a lone "--" is taken, ends the options and matches nothing. 0 when nothing matches.
int match_option(ArgCursor *cursor, const char *name, const char **value);

// The switches that live only for the run, read by start-up and the frame loop.
struct LoopSwitches {
    int no_sound;                  // "--nosound"
    int warp;                      // "--warp": 100 ticks a frame, the lineup turned after each race
    const char *audio_record_name; // "--record-audio", null = none
    int video_record;              // "--record-video": raw PPM frames on standard output
    float lock_fps;                // "--lock-fps", 0 = off, else at least 1
    int pause_text_shown;          // 1; "--hidden-pause" 0
    int hud_shown;                 // 1; "--hidden-hud" 0
    int finish_before_swap;        // "--glfinish"
    int color_bits, depth_bits;    // 16, 16
    int no_mmx;                    // "--nommx"
    int fugly;                     // "--fugly"
    int render_stats;              // "--draw-render-stats"
    float chase_target[3];         // "--chase-center", (0, 2.52, 0.52)
    const char *track;             // "--track", null = none
    const char *connect;           // "--connect" without its "kelvarro:" prefix, acted on after parsing
};
LoopSwitches loop_switches_defaults();

// Parses the arguments after the program name into the switches, the run options (g_run_options) and
// the shell's values (game/shell.h). -1 when start-up goes on; otherwise the exit status, its message
// written to err: 1 for "bad option '%s'", "Too many files!" and "Bad arg for --<option>", 0 after
// "--open-home" opened the home folder.
int parse_command_line(int argc, char **argv, LoopSwitches *switches, FILE *err);
