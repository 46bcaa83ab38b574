// The presentation's start-up and shut-down (docs/HACKING.md lists every folder's calls in order).
//
// render_startup, after gfx_startup and track_startup: loads the title picture "!@title.png" and the
// HUD pictures "!@tach.png", "!@shifter.png" and "!@pitboard.png" (with a GL context) and sets the presentation's hooks: the track loader's loading screen
// (render_loading_frame, where the race start's loading texts go too) and fog set-up, and the race
// start's engine sound set-up and free per slot and free-camera reset (game/race_hooks.h).
// render_shutdown, before track_shutdown: takes the hooks back, forgets the title and HUD pictures, empties the
// camera keyframes and frees the engine sound's shared tables (engine_sound_free_tables).
//
// Threads: main thread only.
#pragma once

int render_startup();
void render_shutdown();
