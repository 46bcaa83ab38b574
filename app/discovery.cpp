// The demos found at start-up and the starting track.
#include "app/discovery.h"

#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/settings.h"
#include "game/shell.h"
#include "track/track_load.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *demo_display_name(const char *name)
{
    const char *slash = strrchr(name, '/');
    const char *start = slash ? slash + 1 : name;
    const char *dot = strrchr(name, '.');
    // The dot is searched for in the whole path, so it must lie beyond the start of the last part:
    // "demos/a.b.kvdemo" gives "a.b", while "demos/.kvdemo" gives an empty name.
    std::string shown = dot && dot > start ? std::string(start, (size_t)(dot - start)) : std::string();
    return pool_string(shown.c_str());
}

} // namespace

int find_demos()
{
    // Only the two arrays are freed here; their strings came from pool_string. Both pointers are
    // cleared so that the growth below starts from null, in step with a capacity of 0.
    free(g_demo_files);
    free(g_demo_names);
    g_demo_files = g_demo_names = nullptr;
    g_demo_count = g_demo_page = 0;
    const char *const *names = vfs_list_names();
    int capacity = 0;
    for (int i = 0; names && names[i]; i++) {
        const char *name = names[i];
        if (strncmp(name, "demos/", 6) != 0 || !ends_with(name, ".kvdemo"))
            continue;
        // Both arrays grow together and share one index: 16 entries at the first demo, 32 at the
        // seventeenth.
        if (g_demo_count == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            g_demo_files = (const char **)realloc_or_exit(g_demo_files, sizeof(char *) * (size_t)capacity);
            g_demo_names = (const char **)realloc_or_exit(g_demo_names, sizeof(char *) * (size_t)capacity);
        }
        g_demo_files[g_demo_count] = pool_string(("@" + std::string(name)).c_str());
        g_demo_names[g_demo_count] = demo_display_name(name);
        g_demo_count++;
    }
    if (g_run_options.verbose > 0)
        for (int i = 0; i < g_demo_count; i++)
            wexl_log("%s -> %s\n", g_demo_files[i], g_demo_names[i]);
    return g_demo_count;
}

int select_start_track(const char *folder)
{
    int i = track_folder_index(folder);
    if (i < 0)
        return 0;
    // The folder's index also serves for g_track_names, because the cycler is set by the name
    // shown and not by the folder.
    return ui_cycler_set_by_text(&g_settings.track, g_track_names[i]);
}
