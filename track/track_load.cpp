// track_load and track_free: the track folder's files in their fixed order, with the digest running
// over the defining ones, and everything given back again.
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/texture.h"
#include "platform/wexl_base.h"
#include "track/ground_files.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/statue_grid.h"
#include "track/track_files_internal.h"
#include "track/track_load.h"
#include "track/track_startup.h"
#include "track/statue_grid_internal.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

const char *g_track_display_name;
unsigned g_track_map_texture;
int g_roost_billboards[TRACK_ROOST_BILLBOARDS];
int g_track_render_mode = 1;
int g_editor_mode;
TrackLoadHooks g_track_load_hooks = {nullptr, nullptr, nullptr, nullptr};

int track_render_mode_for(int choice)
{
    static const int k_modes[] = {1, 2, 3, 2, 3};
    return choice >= 0 && choice < 5 ? k_modes[choice] : 1;
}

namespace {

// "@" + g_track_path + "/" + file.
struct TrackFile {
    char name[TRACK_LINE_BYTES + 64];
};

TrackFile track_file(const char *file)
{
    TrackFile f;
    snprintf(f.name, sizeof f.name, "@%s/%s", g_track_path, file);
    return f;
}

void log_texture_memory(const char *when)
{
    if (g_run_options.verbose >= 1)
        wexl_log("%lu bytes texture memory used after %s\n", (unsigned long)g_texture_memory.bytes, when);
}

void loading_screen(const char *text)
{
    if (g_track_load_hooks.loading_screen)
        g_track_load_hooks.loading_screen(text);
    else
        wexl_log("%s\n", text);
}

void free_lists()
{
    statue_grid_free();
    track_objects_free();
    grow_array_free(&g_flaggers);
    grow_array_free(&g_lens_flares);
    grow_array_free(&g_track_cameras);
}

void make_lists()
{
    free_lists();
    track_objects_init();
    grow_array_init(&g_flaggers, sizeof(Flagger));
    grow_array_init(&g_lens_flares, sizeof(LensFlare));
    statue_grid_init();
}

bool path_usable(const char *path)
{
    return path && *path && strlen(path) < TRACK_LINE_BYTES - 32 && vfs_name_allowed(path);
}

// The steps track_load needs of the start-up: say which one was missed.
bool started_for_loading()
{
    const char *missed = nullptr;
    if (!track_started() || !g_terrain)
        missed = "track_load: track_startup has not run";
    else if (g_window && !objects_gl_in_use())
        missed = "track_load: the game window's GL was not detected (gfx_startup has not run)";
    if (missed)
        print_message(missed);
    return !missed;
}

} // namespace

int track_load()
{
    if (!started_for_loading()) {
        g_track_path = nullptr;
        g_track_display_name = nullptr;
        return 0;
    }
    if (!path_usable(g_track_path)) {
        print_messagef("Can't load track '%.100s'", g_track_path ? g_track_path : "(none)");
        g_track_path = nullptr;
        g_track_display_name = nullptr;
        return 0;
    }
    // 1. The display name.
    int listed = track_folder_index(g_track_path);
    g_track_display_name = pool_string(listed >= 0 ? g_track_names[listed] : g_track_path);
    // 2. The digest and the object lists; the pictures the track may ask for.
    picture_budget_open(TRACK_PICTURE_BYTES);
    Ripemd160State digest;
    ripemd160_init(&digest);
    make_lists();
    // 3. The loading screen.
    loading_screen("Loading track...");
    char folder[TRACK_LINE_BYTES];
    snprintf(folder, sizeof folder, "@%s", g_track_path);
    if (g_run_options.verbose >= 1)
        wexl_log("Loading '%s'\n", folder);
    // 6, 7. Lighting, then the ground, whose normal map follows the lighting's dynamic switch.
    track_read_lighting(track_file("lighting").name);
    if (!terrain_load(g_terrain, folder, g_track_render_mode)) {
        picture_budget_close();
        free_lists();
        g_track_path = nullptr;
        g_track_display_name = nullptr;
        return 0;
    }
    log_texture_memory("hf creation");
    // 4. The ground's defining files go first into the digest; they are fed once the ground is read,
    // whose level says how far each file's reader goes.
    track_digest_ground(&digest, g_terrain);
    // 9. Timing gates (with the start-gate statues).
    track_digest_file(&digest, track_file("timing_gates").name, TRACK_TEXT_BYTES + TRACK_DIGEST_TAIL_BYTES);
    track_read_timing_gates(track_file("timing_gates").name);
    // 10. One billboard per dirt-spray particle.
    for (int i = 0; i < TRACK_ROOST_BILLBOARDS; i++)
        g_roost_billboards[i] = billboard_create(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, nullptr);
    // 11. Flaggers and boards.
    track_read_flaggers(track_file("flaggers").name);
    log_texture_memory("flagger creation");
    // 12. What the track's own files add comes after this.
    first_file_statue = g_statues.count;
    first_file_billboard = g_billboards.count;
    // 13, 14. Billboards, statues.
    track_read_billboards(track_file("billboards").name);
    log_texture_memory("billboard creation");
    track_digest_file(&digest, track_file("statues").name, TRACK_TEXT_BYTES + TRACK_DIGEST_TAIL_BYTES);
    track_read_statues(track_file("statues").name);
    log_texture_memory("statue creation");
    // 15. The map picture.
    g_track_map_texture = objects_gl_in_use() ? texture_load(track_file("map.png").name) : 0;
    // 16. The statue grid.
    statue_grid_rebuild();
    // 17. The editor.
    if (g_editor_mode && g_track_load_hooks.editor_init)
        g_track_load_hooks.editor_init(g_window, g_terrain);
    // 18. The shapes, and the digest is complete.
    track_digest_statue_shapes(&digest);
    ripemd160_final(&digest);
    // 19. Cameras, standing on the ground.
    track_read_cameras(track_file("cameras").name);
    size_t pictures = picture_budget_close();
    if (g_run_options.verbose >= 1)
        wexl_log("%lu bytes of pictures loaded with the track\n", (unsigned long)pictures);
    // 20.
    memcpy(g_track_digest.bytes, digest.digest, sizeof g_track_digest.bytes);
    return 1;
}

void track_free()
{
    wexl_log("Deallocating track\n");
    if (g_editor_mode && g_track_load_hooks.editor_free)
        g_track_load_hooks.editor_free();
    free_lists();
    if (g_terrain)
        terrain_free(g_terrain);
    wexl_log("Finished deallocating track\n");
}
