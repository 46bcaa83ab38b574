// The track folder's start-up and shut-down.
#include "track/track_startup.h"

#include "core/core.h"
#include "platform/wexl_base.h"
#include "track/ground_compose_internal.h"
#include "track/objects.h"
#include "track/shape_file.h"
#include "track/statue_grid.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/shape_file_internal.h"
#include "track/statue_grid_internal.h"

// Brings the track folder's shared state up once and takes it down again, with s_started guarding
// both ways: a second start is refused and a shutdown without a start does nothing.
static int s_started;

int track_startup(int flags)
{
    if (s_started) {
        print_message("track_startup: the track folder is started already");
        return 0;
    }
    terrain_reset(&g_terrain_record);
    g_terrain = &g_terrain_record;
    g_mmx = 0;
    cpu_detect_mmx();
    if (!g_mmx)
        wexl_log("This CPU does not have MMX!\n");
    else if (flags & TRACK_STARTUP_NO_MMX)
        wexl_log("Ignoring MMX\n");
    // Applied after detection, so the flag wins whatever the processor offers.
    if (flags & TRACK_STARTUP_NO_MMX)
        g_mmx = 0;
    statue_merge_buffers_init();
    s_started = 1;
    return 1;
}

void track_shutdown()
{
    if (!s_started)
        return;
    // The record, whatever a test or tool pointed g_terrain at meanwhile.
    g_terrain = &g_terrain_record;
    // track_free skips the terrain when g_terrain is null, so that pointer must stay set until
    // this call is done.
    track_free();
    g_track_path = nullptr;
    track_folders_free();
    statue_merge_buffers_free();
    shape_cache_free();
    terrain_drop_kept_grids();
    g_terrain = nullptr;
    s_started = 0;
}

int track_started()
{
    return s_started;
}
