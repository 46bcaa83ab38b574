// The per-view ground texture update: the renderer work-around flag, ring moves, the blocks marked
// for the next update, then one ring cell (coarsest level first) or the oldest out-of-date mark.
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "platform/wexl_base.h"
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"
#include "track/terrain_internal.h"

#include <cstring>

int g_ground_workaround = -1;
void (*g_ground_build_observer)(int kind, int x, int z, int size) = nullptr;

namespace {

void decide_workaround()
{
    if (g_ground_workaround >= 0)
        return;
    const char *renderer = g_gl_caps.renderer;
    g_ground_workaround = renderer && strstr(renderer, "ATI Radeon X1270") ? 1 : 0;
    if (g_ground_workaround)
        wexl_log("Working around ATI Radeon X1270 bug\n");
}

int first_ring_level()
{
    int l = g_run_options.ground_texture_detail;
    return l < 0 ? 0 : l;
}

int build_block(Terrain *t, int index)
{
    int side = terrain_blocks_side(t->detail_level);
    int bc = index % side, br = index / side;
    unsigned textures[3] = {t->block_textures ? t->block_textures[index] : 0u,
                            t->block_normal_textures ? t->block_normal_textures[index] : 0u,
                            t->block_specular_textures ? t->block_specular_textures[index] : 0u};
    int ok = ground_build_square(t, textures, bc * 64, br * 64, 64);
    if (ok && g_ground_build_observer)
        g_ground_build_observer(0, bc * 64, br * 64, 64);
    return ok;
}

int build_ring_slot(Terrain *t, int level, int a, int b)
{
    const int n = t->detail_level;
    int bx = terrain_ring_base(t->ring_centre_x, level, n), bz = terrain_ring_base(t->ring_centre_z, level, n);
    unsigned textures[3] = {t->ring_textures[level][a][b], t->ring_normal_textures[level][a][b],
                            t->ring_specular_textures[level][a][b]};
    int x = (bx + b) << level, z = (bz + a) << level, size = 1 << level;
    int ok = ground_build_square(t, textures, x, z, size);
    if (ok && g_ground_build_observer)
        g_ground_build_observer(1 + level, x, z, size);
    return ok;
}

// A build that did not reach its textures keeps its mark and is tried again at the next update.
void build_marked_ring_slot(Terrain *t, int level, int a, int b)
{
    int stamp = t->ring_stamps[level][a][b], built = t->ring_built[level][a][b];
    t->ring_stamps[level][a][b] = 0;
    t->ring_built[level][a][b] = 1;
    if (!build_ring_slot(t, level, a, b)) {
        t->ring_stamps[level][a][b] = stamp;
        t->ring_built[level][a][b] = built;
    }
}

int build_first_unbuilt_ring(Terrain *t, int first)
{
    for (int level = RING_LEVELS - 1; level >= first; level--)
        for (int a = 0; a < RING_SIDE; a++)
            for (int b = 0; b < RING_SIDE; b++)
                if (!t->ring_built[level][a][b]) {
                    build_marked_ring_slot(t, level, a, b);
                    return 1;
                }
    return 0;
}

} // namespace

void ground_update_textures(Terrain *t)
{
    decide_workaround();
    if (!t->tilemap || !t->block_stamps || t->detail_level < 6)
        return;
    int old_x = t->ring_centre_x, old_z = t->ring_centre_z;
    int side = terrain_blocks_side(t->detail_level);
    for (int i = 0; i < side * side; i++)
        if (t->block_stamps[i] == -1 && build_block(t, i))
            t->block_stamps[i] = 0;
    t->composited_count = 0;
    t->ring_centre_x = terrain_camera_cell(t->view_position[0], t->spacing);
    t->ring_centre_z = terrain_camera_cell(t->view_position[2], t->spacing);
    ground_move_rings(t, old_x, old_z);
    int first = first_ring_level();
    if (build_first_unbuilt_ring(t, first))
        return;
    int item[3];
    int kind = ground_oldest_mark(t, first, item);
    if (kind == 1) {
        build_marked_ring_slot(t, item[0], item[1], item[2]);
    } else if (kind == 2) {
        int stamp = t->block_stamps[item[0]];
        t->block_stamps[item[0]] = 0;
        if (!build_block(t, item[0]))
            t->block_stamps[item[0]] = stamp;
    }
}
