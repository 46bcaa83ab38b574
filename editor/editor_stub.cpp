// The track editor until it is built: no state, no events taken, no work.
#include "editor/editor.h"

void editor_init(WexlWindow *, Terrain *) {}

void editor_free() {}

void editor_draw() {}

int editor_handle_event(int, int)
{
    return 0;
}

void editor_update() {}
