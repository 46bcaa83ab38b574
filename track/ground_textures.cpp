// The per-view ground texture update: the renderer work-around flag, ring moves, the blocks marked
// for the next update, then one ring cell (coarsest level first) or the oldest out-of-date mark.
//
// In render mode 1 each build is composited whole when it is chosen. In the GL modes (2 and 3) a build
// is its renders (colour, and with a normal map normal and specular), each waiting on the driver for
// its copy or its levels: they are made one at a time while the update's share of render time lasts,
// and a build that is not finished goes on at the next update before anything else is chosen. While
// a block marked -1 (no picture yet) is left, each update makes at least one render whatever earlier
// renders overran; refreshes, and ring cells not built yet (their squares show a coarser ring or the
// block meanwhile), wait until the time is paid back. The order in which squares are chosen is the
// same in every mode; a square shows its new picture only once all its renders are made.
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "platform/wexl_base.h"
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"
#include "track/terrain_internal.h"

#include <chrono>
#include <cstring>

int g_ground_workaround = -1;
void (*g_ground_build_observer)(int kind, int x, int z, int size) = nullptr;
int g_ground_frame_budget_us = GROUND_FRAME_BUDGET_US;

namespace {

int64_t steady_clock_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int64_t (*g_ground_clock_us)() = steady_clock_us;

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

// The square and textures of finest block index, as a build.
GroundBuild block_build(const Terrain *t, int index)
{
    int side = terrain_blocks_side(t->detail_level);
    GroundBuild b{};
    b.kind = GROUND_BUILD_BLOCK;
    b.block = index;
    b.x = index % side * 64;
    b.z = index / side * 64;
    b.size = 64;
    b.textures[0] = t->block_textures ? t->block_textures[index] : 0u;
    b.textures[1] = t->block_normal_textures ? t->block_normal_textures[index] : 0u;
    b.textures[2] = t->block_specular_textures ? t->block_specular_textures[index] : 0u;
    return b;
}

// The square and textures of ring slot (row a, column b) of level, as a build.
GroundBuild ring_build(const Terrain *t, int level, int a, int b)
{
    const int n = t->detail_level;
    int bx = terrain_ring_base(t->ring_centre_x, level, n), bz = terrain_ring_base(t->ring_centre_z, level, n);
    GroundBuild r{};
    r.kind = GROUND_BUILD_RING;
    r.level = level;
    r.row = a;
    r.column = b;
    r.x = (bx + b) << level;
    r.z = (bz + a) << level;
    r.size = 1 << level;
    r.textures[0] = t->ring_textures[level][a][b];
    r.textures[1] = t->ring_normal_textures[level][a][b];
    r.textures[2] = t->ring_specular_textures[level][a][b];
    return r;
}

int *build_stamp(Terrain *t, const GroundBuild &b)
{
    return b.kind == GROUND_BUILD_BLOCK ? &t->block_stamps[b.block] : &t->ring_stamps[b.level][b.row][b.column];
}

void observe(const GroundBuild &b)
{
    if (g_ground_build_observer)
        g_ground_build_observer(b.kind == GROUND_BUILD_BLOCK ? 0 : 1 + b.level, b.x, b.z, b.size);
}

// --- Render mode 1: each build whole ---

// A build that did not reach its textures keeps its mark and is tried again at the next update.
void build_whole(Terrain *t, const GroundBuild &b)
{
    int *stamp = build_stamp(t, b);
    int old_stamp = *stamp, old_built = b.kind == GROUND_BUILD_RING ? t->ring_built[b.level][b.row][b.column] : 0;
    *stamp = 0;
    if (b.kind == GROUND_BUILD_RING)
        t->ring_built[b.level][b.row][b.column] = 1;
    if (ground_build_square(t, b.textures, b.x, b.z, b.size)) {
        observe(b);
        return;
    }
    *stamp = old_stamp;
    if (b.kind == GROUND_BUILD_RING)
        t->ring_built[b.level][b.row][b.column] = old_built;
}

// --- The choice of the next square, the same in every mode ---

int first_unbuilt_block(const Terrain *t)
{
    int side = terrain_blocks_side(t->detail_level);
    for (int i = 0; i < side * side; i++)
        if (t->block_stamps[i] == -1)
            return i;
    return -1;
}

// The first ring slot not built, coarsest level first; 0 when every slot of levels first..5 is.
int first_unbuilt_ring(const Terrain *t, int first, GroundBuild *out)
{
    for (int level = RING_LEVELS - 1; level >= first; level--)
        for (int a = 0; a < RING_SIDE; a++)
            for (int b = 0; b < RING_SIDE; b++)
                if (!t->ring_built[level][a][b]) {
                    *out = ring_build(t, level, a, b);
                    return 1;
                }
    return 0;
}

// The ring cell or oldest mark that an update serves after the blocks marked -1; 0 when none.
int next_item(const Terrain *t, int first, GroundBuild *out)
{
    if (first_unbuilt_ring(t, first, out))
        return 1;
    int item[3];
    int kind = ground_oldest_mark(t, first, item);
    if (kind == 1)
        *out = ring_build(t, item[0], item[1], item[2]);
    else if (kind == 2)
        *out = block_build(t, item[0]);
    return kind != 0;
}

// --- Render modes 2 and 3: builds render by render ---

// Takes up b: its mark is cleared now, so that a change while its renders are made marks it again.
void begin_build(Terrain *t, GroundBuild b)
{
    int *stamp = build_stamp(t, b);
    b.stamp = *stamp;
    b.built = b.kind == GROUND_BUILD_RING ? t->ring_built[b.level][b.row][b.column] : 0;
    b.renders = ground_build_renders(t);
    b.done = 0;
    *stamp = 0;
    t->ground_build = b;
}

// The next render of the build under way: 1 when made (the build completed after its last one), 0
// when it did not reach its texture: the build is given up and its square keeps its mark.
int build_step(Terrain *t)
{
    GroundBuild &b = t->ground_build;
    if (!ground_build_render(t, b.textures, b.x, b.z, b.size, b.done)) {
        *build_stamp(t, b) = b.stamp;
        b = GroundBuild{};
        return 0;
    }
    if (++b.done == b.renders) {
        if (b.kind == GROUND_BUILD_RING)
            t->ring_built[b.level][b.row][b.column] = 1;
        observe(b);
        b = GroundBuild{};
    }
    return 1;
}

// The ring cell of a build under way keeps its textures when the ring moves and it stays in the
// ring: the build follows it to its new slot. A cell that left the ring is given up (its textures
// now belong to a cell that entered, which is not built).
void follow_ring_move(Terrain *t, int old_x, int old_z)
{
    GroundBuild &b = t->ground_build;
    if (b.kind != GROUND_BUILD_RING)
        return;
    if (old_x < TERRAIN_RING_NOWHERE + 1) {
        b = GroundBuild{};
        return;
    }
    const int n = t->detail_level;
    int dx = terrain_ring_base(t->ring_centre_x, b.level, n) - terrain_ring_base(old_x, b.level, n);
    int dz = terrain_ring_base(t->ring_centre_z, b.level, n) - terrain_ring_base(old_z, b.level, n);
    long long a = (long long)b.row - dz, c = (long long)b.column - dx;
    if (a < 0 || a >= RING_SIDE || c < 0 || c >= RING_SIDE) {
        b = GroundBuild{};
        return;
    }
    b.row = (int)a;
    b.column = (int)c;
}

bool building_unbuilt_block(const Terrain *t)
{
    return t->ground_build.kind == GROUND_BUILD_BLOCK && t->ground_build.stamp == -1;
}

// 1 while a block marked -1 waits for its build or is being built. Its texture holds no picture yet
// (the loader's black placeholder), and nothing else covers its square: a ring slot that is not built
// is not drawn, its square falls back to a coarser ring or the block.
bool pictureless_block_left(const Terrain *t)
{
    return building_unbuilt_block(t) || first_unbuilt_block(t) >= 0;
}

// Render time for this update: the budget added to what is left, never more than one budget, so
// that renders that took longer than the budget are paid for by the updates after them. While a
// block has no picture the debt does not hold it back: the update has at least 1 us, so it makes at
// least one render, and what earlier renders of such blocks overran is not carried. No budget: no
// limit.
void add_render_time(Terrain *t)
{
    const int64_t budget = g_ground_frame_budget_us;
    if (budget <= 0)
        return;
    int64_t credit = t->ground_credit_us + budget < budget ? t->ground_credit_us + budget : budget;
    if (credit < 1 && pictureless_block_left(t))
        credit = 1;
    t->ground_credit_us = credit;
}

bool time_left(const Terrain *t)
{
    return g_ground_frame_budget_us <= 0 || t->ground_credit_us > 0;
}

// Makes the renders of the build under way while time is left: 1 when it completed, 0 when time ran
// out first or a render failed (the build is then given up).
int run_build(Terrain *t)
{
    while (time_left(t)) {
        // The driver works on a render after it is given; it is timed to its end.
        int64_t start = g_ground_clock_us();
        int made = build_step(t);
        g_ground_gl.wait();
        t->ground_credit_us -= g_ground_clock_us() - start;
        if (!made)
            return 0;
        if (t->ground_build.kind == GROUND_BUILD_NONE)
            return 1;
    }
    return 0;
}

// The blocks marked -1, in order, while time is left. 1 when none is left.
int blocks_gl(Terrain *t)
{
    for (;;) {
        if (!building_unbuilt_block(t)) {
            if (t->ground_build.kind != GROUND_BUILD_NONE)
                return 1; // a ring cell or mark under way: no block is marked -1
            int block = first_unbuilt_block(t);
            if (block < 0)
                return 1;
            begin_build(t, block_build(t, block));
        }
        if (!run_build(t))
            return 0;
    }
}

// The one ring cell or mark of this update: the one under way, else the next.
void item_gl(Terrain *t, int first)
{
    if (t->ground_build.kind == GROUND_BUILD_NONE) {
        GroundBuild next;
        if (!time_left(t) || !next_item(t, first, &next))
            return;
        begin_build(t, next);
    }
    run_build(t);
}

} // namespace

void ground_update_textures(Terrain *t)
{
    decide_workaround();
    if (!t->tilemap || !t->block_stamps || t->detail_level < 6)
        return;
    const bool gl = t->render_mode == 2 || t->render_mode == 3;
    int old_x = t->ring_centre_x, old_z = t->ring_centre_z;
    bool blocks_done = true;
    if (gl) {
        add_render_time(t);
        blocks_done = blocks_gl(t);
    } else {
        int side = terrain_blocks_side(t->detail_level);
        for (int i = 0; i < side * side; i++)
            if (t->block_stamps[i] == -1)
                build_whole(t, block_build(t, i));
    }
    t->composited_count = 0;
    t->ring_centre_x = terrain_camera_cell(t->view_position[0], t->spacing);
    t->ring_centre_z = terrain_camera_cell(t->view_position[2], t->spacing);
    ground_move_rings(t, old_x, old_z);
    follow_ring_move(t, old_x, old_z);
    int first = first_ring_level();
    if (!gl) {
        GroundBuild next;
        if (next_item(t, first, &next))
            build_whole(t, next);
    } else if (blocks_done) {
        item_gl(t, first);
    }
}

int ground_build_under_way(const Terrain *t)
{
    return t->ground_build.kind != GROUND_BUILD_NONE;
}
