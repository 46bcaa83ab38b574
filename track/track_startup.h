// The track folder's start-up and shut-down, used alike by the program, the tests, the benchmarks and
// the tools (docs/HACKING.md lists every folder's calls in order).
//
// track_startup does every step the folder needs before a track is loaded: the one terrain record
// (g_terrain points at g_terrain_record, reset), the processor test that picks the fast span routines
// of the ground compositor (g_mmx; TRACK_STARTUP_NO_MMX, the "--nommx" option, clears it again) and the
// statue grid's two merge buffers. The shape cache fills as shapes load. The ground has no GL step of
// its own: its GL calls are gfx/ calls made only while a GL context is in use, so with a game window
// gfx_startup must have run before the first track_load.
//
// track_shutdown frees the track (track_free of g_terrain_record with every object list, so every
// statue's shape copy goes too), the track list, the merge buffers and the shape cache, and leaves
// g_terrain and g_track_path null.
//
// Calls that need a missed step say so in the log and refuse: track_load without track_startup, or with
// a game window open whose GL was never detected; bike_startup without track_startup.
//
// Threads: main thread only.
#pragma once

enum {
    TRACK_STARTUP_NO_MMX = 1, // "--nommx": the portable span routines even where the fast ones run
};

// 1 when started; 0 with a message when the folder is started already (nothing changed).
int track_startup(int flags);
// Undoes track_startup; nothing when the folder is not started.
void track_shutdown();
// 1 between track_startup and track_shutdown.
int track_started();
