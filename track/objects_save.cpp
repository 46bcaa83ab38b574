// The track file name of an object list inside the loaded track's folder.
#include "core/stream.h"
#include "track/objects.h"
#include "track/objects_internal.h"

#include <cstdio>

int objects_track_file(const char *file, char out[OBJECTS_PATH_BYTES])
{
    if (!g_track_path || snprintf(out, OBJECTS_PATH_BYTES, "@%s/%s", g_track_path, file) >= OBJECTS_PATH_BYTES) {
        print_messagef("Can't open '%s'\n", file);
        return 0;
    }
    return 1;
}
