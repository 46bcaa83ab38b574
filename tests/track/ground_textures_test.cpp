// The ground texture update without a GL context (render mode 2 through recording GL hooks): the
// rebuild order, ring moves, the oldest mark, the retry of a failed framebuffer render, the decal
// batches with the renderer work-around and the work-around detection.
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "tests/support/log_capture.h"
#include "tests/track/ground_draw_recorder.h"
#include "tests/track/terrain_fixture.h"
#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"
#include "track/terrain_internal.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

std::vector<std::tuple<int, int, int, int>> *s_built;
int64_t (*const s_steady_clock)() = g_ground_clock_us;

void observe(int kind, int x, int z, int size)
{
    s_built->emplace_back(kind, x, z, size);
}

struct GroundTextures : TerrainTest {
    RunOptions saved_options = g_run_options;
    GroundRecording rec;
    std::vector<std::tuple<int, int, int, int>> built;

    void SetUp() override
    {
        make(8, 2.0f); // 4 x 4 finest blocks
        g_run_options = run_options_defaults();
        t->render_mode = 2;
        g_ground_workaround = 0;
        g_ground_frame_budget_us = 0; // the order of the builds, every build whole in its update
        s_built = &built;
        g_ground_build_observer = observe;
        unsigned id = 1000;
        for (auto &level : t->ring_textures)
            for (auto &row : level)
                for (unsigned &tex : row)
                    tex = id++;
    }
    void TearDown() override
    {
        g_ground_build_observer = nullptr;
        g_ground_frame_budget_us = GROUND_FRAME_BUDGET_US;
        g_ground_clock_us = s_steady_clock;
        g_run_options = saved_options;
        g_ground_workaround = -1;
        TerrainTest::TearDown();
    }
    void view(float x, float z)
    {
        t->view_position[0] = x;
        t->view_position[2] = z;
    }
    // The ground as after its load: every block marked -1, the rings placed nowhere, no build under
    // way, no render time owed, nothing recorded.
    void reload()
    {
        terrain_allocate_grids(t);
        memset(t->ring_built, 0, sizeof t->ring_built);
        memset(t->ring_stamps, 0, sizeof t->ring_stamps);
        t->ring_centre_x = t->ring_centre_z = TERRAIN_RING_NOWHERE;
        t->ground_build = GroundBuild{};
        t->ground_credit_us = 0;
        built.clear();
        rec.record.targets.clear();
    }
    int unbuilt(int level)
    {
        int n = 0;
        for (auto &row : t->ring_built[level])
            for (int b : row)
                n += b == 0;
        return n;
    }
};

TEST_F(GroundTextures, FirstUpdateBuildsEveryBlockThenOneRingCellPerCallCoarsestFirst)
{
    view(300.0f, 200.0f);
    ground_update_textures(t);
    ASSERT_EQ(built.size(), 17u);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(built[i], std::make_tuple(0, (i % 4) * 64, (i / 4) * 64, 64)) << i;
    int bx5 = terrain_ring_base(150, 5, 8), bz5 = terrain_ring_base(100, 5, 8);
    EXPECT_EQ(built[16], std::make_tuple(6, bx5 * 32, bz5 * 32, 32)) << "level 5 slot (0, 0)";
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(t->block_stamps[i], 0);
    // Then one per call: the rest of level 5 row by row, then level 4 and so on down to level 0.
    for (int call = 1; call < 96; call++) {
        built.clear();
        ground_update_textures(t);
        ASSERT_EQ(built.size(), 1u) << call;
        int level = 5 - call / 16, slot = call % 16;
        int bx = terrain_ring_base(150, level, 8), bz = terrain_ring_base(100, level, 8);
        EXPECT_EQ(built[0], std::make_tuple(1 + level, (bx + slot % 4) << level, (bz + slot / 4) << level, 1 << level))
            << call;
    }
    built.clear();
    ground_update_textures(t);
    EXPECT_TRUE(built.empty()) << "nothing left to do";
}

TEST_F(GroundTextures, GroundTextureDetailLimitsTheRings)
{
    const int cases[][2] = {{6, 0}, {4, 32}, {0, 96}}; // detail level, ring cells built
    for (const auto &c : cases) {
        terrain_allocate_grids(t);
        memset(t->ring_built, 0, sizeof t->ring_built);
        memset(t->ring_stamps, 0, sizeof t->ring_stamps);
        t->ring_centre_x = t->ring_centre_z = TERRAIN_RING_NOWHERE;
        g_run_options.ground_texture_detail = c[0];
        built.clear();
        view(300.0f, 200.0f);
        for (int call = 0; call < 120; call++)
            ground_update_textures(t);
        int rings = 0;
        for (auto &b : built)
            rings += std::get<0>(b) > 0;
        EXPECT_EQ(rings, c[1]) << c[0];
        t->ring_stamps[5][0][0] = 7; // a mark below the detail level is never served
        built.clear();
        ground_update_textures(t);
        EXPECT_EQ(built.size(), c[0] <= 5 ? 1u : 0u);
    }
}

TEST_F(GroundTextures, RingMovesKeepThePicturesOfCellsThatStay)
{
    view(300.0f, 200.0f);
    for (int call = 0; call < 97; call++)
        ground_update_textures(t);
    const int n = 8;
    // The texture of every (level, cell) before the move.
    auto texture_of = [&](int level, int cx, int cz) {
        int bx = terrain_ring_base(t->ring_centre_x, level, n), bz = terrain_ring_base(t->ring_centre_z, level, n);
        int b = cx - bx, a = cz - bz;
        return (a < 0 || a > 3 || b < 0 || b > 3) ? 0u : t->ring_textures[level][a][b];
    };
    int old_bx[RING_LEVELS], old_bz[RING_LEVELS];
    unsigned before[RING_LEVELS][4][4];
    for (int l = 0; l < RING_LEVELS; l++) {
        old_bx[l] = terrain_ring_base(t->ring_centre_x, l, n);
        old_bz[l] = terrain_ring_base(t->ring_centre_z, l, n);
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < 4; b++)
                before[l][a][b] = t->ring_textures[l][a][b];
    }
    // One level-2 cell (8 height cells, 16 ft) along +x.
    built.clear();
    view(300.0f + 16.0f, 200.0f);
    ground_update_textures(t);
    int coarsest_moved = -1;
    for (int l = RING_LEVELS - 1; l >= 0; l--) {
        int shift = abs(terrain_ring_base(t->ring_centre_x, l, n) - old_bx[l]);
        int expect = shift >= 4 ? 16 : 4 * shift; // a column of four per cell moved
        if (coarsest_moved < 0 && shift)
            coarsest_moved = l;
        EXPECT_EQ(unbuilt(l) + (l == coarsest_moved ? 1 : 0), expect) << "level " << l << " moved " << shift;
    }
    ASSERT_GE(coarsest_moved, 0);
    EXPECT_EQ(unbuilt(0), 16) << "the finest level moved by four cells or more";
    for (int l = 0; l < RING_LEVELS; l++) {
        std::vector<unsigned> a(&before[l][0][0], &before[l][0][0] + 16), b(&t->ring_textures[l][0][0],
                                                                            &t->ring_textures[l][0][0] + 16);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "textures are permuted, never lost, at level " << l;
        for (int aa = 0; aa < 4; aa++)
            for (int bb = 0; bb < 4; bb++) {
                int cx = old_bx[l] + bb, cz = old_bz[l] + aa;
                unsigned now = texture_of(l, cx, cz);
                if (now) {
                    EXPECT_EQ(now, before[l][aa][bb]) << "a cell that stays keeps its picture, level " << l;
                }
            }
    }
    // The update built a cell that entered at the coarsest level that moved.
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(std::get<0>(built[0]), 1 + coarsest_moved);
}

TEST_F(GroundTextures, RingMovesCarryStampsAndClearCellsThatEntered)
{
    t->has_normal_map = 1;
    t->ring_centre_x = t->ring_centre_z = 300;
    const int n = 8;
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) {
            t->ring_built[3][a][b] = 1;
            t->ring_stamps[3][a][b] = 10 * a + b + 1;
            t->ring_normal_textures[3][a][b] = 500 + 4 * a + b;
        }
    int old_bx = terrain_ring_base(300, 3, n);
    t->ring_centre_x = 300 - 16; // one level-3 cell towards -x
    ASSERT_EQ(terrain_ring_base(t->ring_centre_x, 3, n), old_bx - 1);
    ground_move_rings(t, 300, 300);
    for (int a = 0; a < 4; a++) {
        EXPECT_EQ(t->ring_built[3][a][0], 0);
        EXPECT_EQ(t->ring_stamps[3][a][0], 0);
        for (int b = 1; b < 4; b++) {
            EXPECT_EQ(t->ring_stamps[3][a][b], 10 * a + (b - 1) + 1);
            EXPECT_EQ(t->ring_normal_textures[3][a][b], 500u + 4 * a + (b - 1)) << "normal textures move too";
        }
        EXPECT_EQ(t->ring_normal_textures[3][a][0], 500u + 4 * a + 3) << "the leaving column's texture is reused";
    }
    ground_move_rings(t, TERRAIN_RING_NOWHERE, TERRAIN_RING_NOWHERE);
    EXPECT_EQ(unbuilt(3), 16) << "from nowhere every cell is new";
}

TEST_F(GroundTextures, OldestMarkWinsAndTiesGoToTheFirstFound)
{
    struct Case {
        int ring2, ring3, block5;
        int kind, first;
    } cases[] = {
        {5, 5, 5, 1, 2},  // a tie: the lowest level first, and rings before blocks
        {6, 5, 5, 1, 3},
        {6, 6, 4, 2, 5},  // strictly older block
        {0, 0, 0, 0, -1}, // nothing marked
        {-1, 0, 3, 2, 5}, // only positive stamps count
    };
    for (const Case &c : cases) {
        memset(t->ring_stamps, 0, sizeof t->ring_stamps);
        for (int i = 0; i < 16; i++)
            t->block_stamps[i] = 0;
        t->ring_stamps[2][1][1] = c.ring2;
        t->ring_stamps[3][0][0] = c.ring3;
        t->block_stamps[5] = c.block5;
        int out[3] = {-1, -1, -1};
        EXPECT_EQ(ground_oldest_mark(t, 0, out), c.kind);
        if (c.kind) {
            EXPECT_EQ(out[0], c.first);
        }
    }
    // Two ring slots of one level with the same stamp: row first, then column.
    memset(t->ring_stamps, 0, sizeof t->ring_stamps);
    for (int i = 0; i < 16; i++)
        t->block_stamps[i] = 9;
    t->ring_stamps[4][2][0] = 9;
    t->ring_stamps[4][1][3] = 9;
    int out[3];
    ASSERT_EQ(ground_oldest_mark(t, 0, out), 1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 3);
}

// A clock that every reading moves on by s_tick microseconds: each render then costs s_tick.
int64_t s_now = 0, s_tick = 600;
int64_t ticking_clock()
{
    return s_now += s_tick;
}

// With a budget the GL modes make a build's renders over several updates, each update spending its
// budget on average (one render may overrun it, the next updates pay); the squares are built in the
// order of whole builds, and a square counts as built only once its last render is made.
TEST_F(GroundTextures, BuildsSpreadTheirRendersOverUpdatesWithinTheBudget)
{
    for (int mode : {2, 3}) {
        t->render_mode = mode;
        t->framebuffer = 7;
        t->has_normal_map = 1; // three renders a build
        reload();
        view(300.0f, 200.0f);
        for (int call = 0; call < 40; call++)
            ground_update_textures(t);
        std::vector<std::tuple<int, int, int, int>> whole = built;
        // The same ground again, from its load, with a budget of 1000 us and renders of 600 us.
        reload();
        g_ground_frame_budget_us = 1000;
        g_ground_clock_us = ticking_clock;
        std::vector<size_t> renders_after;
        while (built.size() < whole.size() && renders_after.size() < 1000) {
            ground_update_textures(t);
            renders_after.push_back(rec.record.targets.size());
            if (ground_build_under_way(t) && t->ground_build.kind == GROUND_BUILD_BLOCK) {
                EXPECT_NE(t->block_stamps[t->ground_build.block], -1) << "under way, its mark is taken";
            }
        }
        ASSERT_EQ(built.size(), whole.size()) << "mode " << mode;
        EXPECT_EQ(built, whole) << "the same squares in the same order, mode " << mode;
        EXPECT_EQ(rec.record.targets.size(), 3 * whole.size());
        // 1000 us an update, 600 us a render: 5 renders in every 3 updates, never more than 2 in one.
        size_t before = 0;
        for (size_t k = 0; k < renders_after.size(); k++) {
            EXPECT_LE(renders_after[k] - before, 2u) << "update " << k;
            EXPECT_LE(renders_after[k] * 3, 5 * (k + 1) + 2) << "update " << k;
            before = renders_after[k];
        }
        g_ground_frame_budget_us = 0;
        g_ground_clock_us = s_steady_clock;
        built.clear();
    }
}

// Renders that each take 20 budgets (llvmpipe on a loaded machine) after a load: the debt they run
// up holds back no block marked -1 (whose black placeholder would show), so every update makes one
// render until each block has its picture, one update per render; then the debt spaces out the ring
// cells and refreshes, which show a coarser picture meanwhile: one render in every 20 updates. The
// squares and their order are those of whole builds.
TEST_F(GroundTextures, BlocksWithoutAPictureAreBuiltWhateverEarlierRendersOverran)
{
    using Builds = std::vector<std::tuple<int, int, int, int>>;
    const int budget = 1000, cost = 20 * budget;
    for (int normals : {1, 0}) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " normal maps " << normals);
            t->render_mode = mode;
            t->framebuffer = 7;
            t->has_normal_map = normals;
            const size_t renders = normals ? 3 : 1, blocks = 16;
            reload();
            view(300.0f, 200.0f);
            for (int call = 0; call < 40; call++)
                ground_update_textures(t);
            const Builds whole = built;
            reload();
            g_ground_frame_budget_us = budget;
            g_ground_clock_us = ticking_clock;
            s_tick = cost;
            // The blocks: one render an update, every block built after as many updates as renders.
            for (size_t k = 0; k < blocks * renders; k++) {
                ground_update_textures(t);
                ASSERT_EQ(rec.record.targets.size(), k + 1) << "update " << k;
            }
            ASSERT_EQ(built.size(), blocks);
            for (size_t i = 0; i < blocks; i++)
                EXPECT_EQ(t->block_stamps[i], 0) << i;
            EXPECT_FALSE(ground_build_under_way(t));
            EXPECT_LE(t->ground_credit_us, budget - cost) << "the last render's overrun is still owed";
            // The ring cells: the debt of each render is paid before the next, 20 updates apart.
            std::vector<size_t> render_at;
            for (int k = 0; k < 400; k++) {
                size_t before = rec.record.targets.size();
                ground_update_textures(t);
                ASSERT_LE(rec.record.targets.size() - before, 1u) << "update " << k;
                if (rec.record.targets.size() > before)
                    render_at.push_back(k);
            }
            ASSERT_EQ(render_at.size(), 20u);
            for (size_t i = 1; i < render_at.size(); i++)
                EXPECT_EQ(render_at[i] - render_at[i - 1], 20u) << i;
            // A refresh of a block with a picture waits for the time as well.
            const size_t everything = blocks + 96;
            while (built.size() < everything && rec.record.targets.size() < 2 * everything * renders)
                ground_update_textures(t);
            ASSERT_EQ(built.size(), everything);
            EXPECT_EQ(Builds(built.begin(), built.begin() + whole.size()), whole)
                << "the same squares in the same order";
            t->block_stamps[5] = 3;
            t->ground_credit_us = budget - cost; // as after a render
            built.clear();
            int updates = 0;
            while (built.empty() && updates < 100) {
                ground_update_textures(t);
                updates++;
            }
            EXPECT_EQ(updates, (int)(20 + 20 * (renders - 1))) << "its renders wait for the debt";
            EXPECT_EQ(built, (Builds{{0, 64, 64, 64}}));
            g_ground_frame_budget_us = 0;
            g_ground_clock_us = s_steady_clock;
            s_tick = 600;
            built.clear();
        }
    }
}

// A ring cell under way follows its slot when the ring moves and it stays; when it leaves the ring
// the build is given up, and a change during a build marks the square again.
TEST_F(GroundTextures, ABuildUnderWayFollowsItsRingCellOrIsGivenUp)
{
    t->has_normal_map = 1;
    view(300.0f, 200.0f);
    ground_update_textures(t); // every block, one ring cell
    g_ground_frame_budget_us = 1000;
    g_ground_clock_us = ticking_clock;
    s_tick = 600;
    t->ground_credit_us = 0;
    built.clear();
    ground_update_textures(t); // two renders of the next level-5 slot
    ASSERT_TRUE(ground_build_under_way(t));
    ASSERT_EQ(t->ground_build.kind, GROUND_BUILD_RING);
    GroundBuild b = t->ground_build;
    EXPECT_EQ(t->ring_built[b.level][b.row][b.column], 0) << "not built before its last render";
    // One level-5 cell (64 height cells) along +x: the slot moves a column towards -x.
    const int n = 8;
    ASSERT_EQ(b.column, 1);
    int old_bx = terrain_ring_base(t->ring_centre_x, b.level, n);
    view(300.0f + 128.0f, 200.0f);
    ASSERT_EQ(terrain_ring_base(terrain_camera_cell(300.0f + 128.0f, 2.0f), b.level, n), old_bx + 1);
    t->ground_credit_us = -1000000; // no renders now: only the move
    ground_update_textures(t);
    ASSERT_TRUE(ground_build_under_way(t));
    EXPECT_EQ(t->ground_build.row, b.row);
    EXPECT_EQ(t->ground_build.column, 0);
    EXPECT_EQ(t->ring_textures[b.level][b.row][0], b.textures[0]) << "its textures went with it";
    // A change under the square while it is being built marks it again.
    terrain_mark_ground(t, b.x * 2, b.z * 2, b.x * 2 + 1, b.z * 2 + 1);
    t->ground_credit_us = 0;
    for (int call = 0; call < 4 && built.empty(); call++)
        ground_update_textures(t);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0], std::make_tuple(1 + b.level, b.x, b.z, b.size));
    EXPECT_EQ(t->ring_built[b.level][b.row][0], 1);
    EXPECT_GT(t->ring_stamps[b.level][b.row][0], 0) << "marked while its renders were made";
    // The next slot under way, then the camera far away: the build is given up.
    ground_update_textures(t);
    ASSERT_TRUE(ground_build_under_way(t));
    view(1000.0f, 1000.0f);
    t->ground_credit_us = -1000000;
    ground_update_textures(t);
    EXPECT_FALSE(ground_build_under_way(t)) << "its cell left the ring";
}

TEST_F(GroundTextures, FailedFramebufferRenderIsTriedAgain)
{
    t->render_mode = 3;
    t->framebuffer = 7;
    rec.record.target_result = 0;
    int mark = g_message_ring.next;
    view(300.0f, 200.0f);
    ground_update_textures(t);
    EXPECT_TRUE(built.empty());
    EXPECT_NE(messages_since(mark).find("Framebuffer error 8cd6"), std::string::npos);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(t->block_stamps[i], -1) << "not stamped up to date";
    EXPECT_EQ(unbuilt(5), 16);
    // A marked block keeps its stamp too.
    rec.record.target_result = 1;
    ground_update_textures(t);
    EXPECT_EQ(built.size(), 17u) << "every block and one ring cell once the target works";
    for (int call = 0; call < 96; call++)
        ground_update_textures(t);
    t->block_stamps[3] = 42;
    rec.record.target_result = 0;
    built.clear();
    ground_update_textures(t);
    EXPECT_EQ(t->block_stamps[3], 42);
    rec.record.target_result = 1;
    ground_update_textures(t);
    EXPECT_EQ(t->block_stamps[3], 0);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0], std::make_tuple(0, 3 * 64, 0, 64));
}

struct DecalCase {
    float size;
    int workaround;
    int quads;
};

TEST_F(GroundTextures, DecalsAreBatchedPerTextureAndSplitOnTheWorkAroundRenderer)
{
    decal_bins_setup(t);
    const DecalCase cases[] = {{512.0f, 1, 4}, {513.0f, 1, 16}, {512.0f, 0, 1}, {100.0f, 1, 1}};
    for (const DecalCase &c : cases) {
        decal_bins_free(t);
        decal_bins_setup(t);
        Decal d;
        memset(&d, 0, sizeof d);
        d.x = d.z = 256.0f;
        d.size = c.size;
        d.aspect = 1.0f;
        d.angle = 0.3f;
        d.texture = 11;
        d.normal_texture = 0; // skipped in the normal pass only
        d.specular_texture = 13;
        decal_update_trig(&d);
        grow_array_append(&t->decals, &d);
        decal_bins_insert(t, 0);
        g_ground_workaround = c.workaround;
        for (int pass = 0; pass < 3; pass++) {
            rec.record.quad_vertices.clear();
            rec.record.binds.clear();
            ground_draw_block_decals(t, 64, 64, 64, pass);
            int expect = pass == GROUND_PASS_NORMAL ? 0 : c.quads;
            EXPECT_EQ((int)rec.record.quad_vertices.size(), 4 * expect) << c.size << " pass " << pass;
            if (expect) {
                EXPECT_EQ(rec.record.binds, std::vector<unsigned>{pass ? 13u : 11u});
                // The sub-quads together span the texture once.
                float smax = 0.0f;
                for (auto &v : rec.record.quad_vertices)
                    smax = fmaxf(smax, v.v[0]);
                EXPECT_FLOAT_EQ(smax, 1.0f);
            }
        }
    }
    decal_bins_free(t);
}

TEST_F(GroundTextures, WorkAroundFlagIsDecidedOnceFromTheRenderer)
{
    LogCapture log;
    const char *saved = g_gl_caps.renderer;
    g_gl_caps.renderer = "Mesa ATI Radeon X1270 (driver)";
    g_ground_workaround = -1;
    view(0.0f, 0.0f);
    ground_update_textures(t);
    EXPECT_EQ(g_ground_workaround, 1);
    EXPECT_TRUE(log.has("Working around ATI Radeon X1270 bug"));
    g_gl_caps.renderer = "llvmpipe";
    ground_update_textures(t);
    EXPECT_EQ(g_ground_workaround, 1) << "decided on the first call only";
    g_ground_workaround = -1;
    ground_update_textures(t);
    EXPECT_EQ(g_ground_workaround, 0);
    g_gl_caps.renderer = saved;
}

} // namespace
