// The track editor as the rest of the program calls it: set-up and release with the track (the track
// loader's hooks, in editor mode only), the view drawn in place of the race in view mode 2, the input
// events it takes before the frame loop's own keys, and its work once per tick.
//
// Until the editor is built (editor_stub.cpp) it keeps no state, takes no event, does no work, and its
// view is the chase view of the viewed rider.
//
// Main thread only; editor_draw inside a frame.
#pragma once

struct WexlWindow;
struct Terrain;

// Sets the editor up for the track just loaded (the loader calls it in editor mode).
void editor_init(WexlWindow *window, Terrain *terrain);
// Releases what editor_init made (the loader calls it first thing when freeing the track).
void editor_free();
// The frame's editor view.
void editor_draw();
// One input event: 1 when the editor took it, 0 when the frame loop should handle it itself.
int editor_handle_event(int code, int pressed);
// The per-tick work of the current tool.
void editor_update();
