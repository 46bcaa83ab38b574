// The track folders found at start-up: every folder of the file index that holds "terrain.hf" or
// "terrain.hf.gz", with its display name from the first line of its "desc" file, sorted by display
// name without regard to case.
#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_base.h"
#include "track/track_load.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

const char **g_track_folders;
const char **g_track_names;
int g_track_count;

namespace {

// The first line of "@" + folder + "/desc": up to the end, CR, LF or a zero byte; the folder when the
// file cannot be opened.
const char *display_name(const char *folder)
{
    char name[TRACK_LINE_BYTES];
    int n = snprintf(name, sizeof name, "@%s/desc", folder);
    Stream *s = n > 0 && n < (int)sizeof name ? stream_open(name, "rb") : nullptr;
    if (!s)
        return folder;
    char line[TRACK_LINE_BYTES];
    int used = 0, c;
    while (used < (int)sizeof line - 1 && (c = stream_getc(s)) > 0 && c != '\r' && c != '\n')
        line[used++] = (char)c;
    line[used] = 0;
    stream_close(s);
    return pool_string(line);
}

bool known(const char *folder, int count)
{
    for (int i = 0; i < count; i++)
        if (strcmp(g_track_folders[i], folder) == 0)
            return true;
    return false;
}

} // namespace

int track_compare_names(const char *a, const char *b)
{
    for (;; a++, b++) {
        int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

void track_folders_free()
{
    free(g_track_folders);
    free(g_track_names);
    g_track_folders = g_track_names = nullptr;
    g_track_count = 0;
}

int track_discover()
{
    track_folders_free();
    const char *const *names = vfs_list_names();
    int capacity = 0;
    for (int i = 0; names && names[i]; i++) {
        const char *name = names[i];
        if (!ends_with(name, "/terrain.hf") && !ends_with(name, "/terrain.hf.gz"))
            continue;
        size_t length = (size_t)(strrchr(name, '/') - name);
        if (length == 0 || length >= TRACK_LINE_BYTES - 8)
            continue;
        char folder[TRACK_LINE_BYTES];
        memcpy(folder, name, length);
        folder[length] = 0;
        if (known(folder, g_track_count))
            continue;
        if (g_track_count == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            g_track_folders = (const char **)realloc_or_exit(g_track_folders, sizeof(char *) * (size_t)capacity);
            g_track_names = (const char **)realloc_or_exit(g_track_names, sizeof(char *) * (size_t)capacity);
        }
        g_track_folders[g_track_count] = pool_string(folder);
        g_track_count++;
    }
    for (int i = 0; i < g_track_count; i++)
        g_track_names[i] = display_name(g_track_folders[i]);
    // Each later entry smaller than the one at i is swapped into place i; equal names stay.
    for (int i = 0; i + 1 < g_track_count; i++) {
        for (int k = i + 1; k < g_track_count; k++) {
            if (track_compare_names(g_track_names[k], g_track_names[i]) < 0) {
                const char *f = g_track_folders[i], *n = g_track_names[i];
                g_track_folders[i] = g_track_folders[k];
                g_track_names[i] = g_track_names[k];
                g_track_folders[k] = f;
                g_track_names[k] = n;
            }
        }
    }
    if (g_run_options.verbose > 0)
        for (int i = 0; i < g_track_count; i++)
            wexl_log("%s -> %s\n", g_track_folders[i], g_track_names[i]);
    return g_track_count;
}

int track_folder_index(const char *folder)
{
    if (!folder)
        return -1;
    for (int i = 0; i < g_track_count; i++)
        if (strcmp(g_track_folders[i], folder) == 0)
            return i;
    return -1;
}
