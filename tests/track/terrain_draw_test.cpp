// The quadtree terrain drawing without a GL context: node selection, the fixed and forced refinement,
// culling, the fans of both emitters (recorded through the GL hooks), the texture level, the crack
// check and a watertight-mesh check of the drawn fans over random fields and cameras.
#include "core/globals.h"
#include "tests/support/log_capture.h"
#include "tests/track/ground_draw_recorder.h"
#include "tests/track/terrain_fixture.h"
#include "track/terrain_draw_internal.h"
#include "track/terrain_lod.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <map>
#include <random>
#include <utility>

namespace {

struct TerrainDraw : TerrainTest {
    RunOptions saved_options = g_run_options;
    GroundRecording rec;

    void SetUp() override
    {
        TerrainTest::SetUp();
        g_run_options = run_options_defaults();
    }
    void TearDown() override
    {
        g_run_options = saved_options;
        TerrainTest::TearDown();
    }
    // Rolling heights with random waves and noise, then the whole level-of-detail pass.
    void random_field(std::mt19937 &rng, float roughness, float tolerance)
    {
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        float a[3], fx[3], fz[3];
        for (int k = 0; k < 3; k++) {
            a[k] = 20.0f * u(rng);
            fx[k] = 0.2f * u(rng);
            fz[k] = 0.2f * u(rng);
        }
        for (int k = 0; k < t->size; k++)
            for (int i = 0; i < t->size; i++) {
                float v = 0.0f;
                for (int w = 0; w < 3; w++)
                    v += a[w] * sinf(fx[w] * (float)i) * cosf(fz[w] * (float)k);
                h(i, k) = v + roughness * (u(rng) - 0.5f);
            }
        finish_lod(tolerance);
    }
    void finish_lod(float tolerance)
    {
        float lo = t->heights[0], hi = t->heights[0];
        for (size_t n = 0; n < (size_t)t->size * (size_t)t->size; n++) {
            lo = fminf(lo, t->heights[n]);
            hi = fmaxf(hi, t->heights[n]);
        }
        t->min_height = lo;
        t->max_height = hi;
        terrain_lod_init(t);
        terrain_set_lod_tolerance(t, tolerance);
        ASSERT_EQ(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET), 1);
    }
    void camera(float x, float y, float z, float fx, float fy, float fz)
    {
        t->view_position[0] = x;
        t->view_position[1] = y;
        t->view_position[2] = z;
        t->view_params[0] = fx;
        t->view_params[1] = fy;
        t->view_params[2] = fz;
    }
    // Looking straight down from above every height: nothing is culled.
    void camera_above(float x, float z) { camera(x, t->max_height + 50.0f, z, 0.0f, -1.0f, 0.0f); }
    size_t level_count(int level)
    {
        size_t n = 0;
        for (int q = 0; q < (1 << level); q++)
            for (int p = 0; p < (1 << level); p++)
                n += terrain_node_refined(t, level, p, q);
        return n;
    }
};

// Every directed edge of the drawn triangles in height cells; an edge inside the grid must be met by
// its reverse exactly once, and the triangles must cover the grid once.
void expect_watertight(const Terrain *t, const GroundRecord &r)
{
    std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, int> edges;
    const int w = 2 << t->detail_level;
    double area = 0.0;
    auto cell = [&](const RecordedVertex &v) {
        return std::make_pair((int)lroundf(v.v[2] / t->spacing), (int)lroundf(v.v[4] / t->spacing));
    };
    for (const auto &fan : r.fans) {
        ASSERT_GE(fan.size(), 3u);
        auto c = cell(fan[0]);
        for (size_t i = 1; i + 1 < fan.size(); i++) {
            auto a = cell(fan[i]), b = cell(fan[i + 1]);
            double cross = (double)(a.first - c.first) * (b.second - c.second) -
                           (double)(a.second - c.second) * (b.first - c.first);
            ASSERT_LT(cross, 0.0) << "every fan turns the same way and no triangle is empty";
            area -= cross / 2.0;
            edges[{c, a}]++;
            edges[{a, b}]++;
            edges[{b, c}]++;
        }
    }
    EXPECT_DOUBLE_EQ(area, (double)w * w);
    int open = 0;
    for (const auto &e : edges) {
        auto a = e.first.first, b = e.first.second;
        EXPECT_EQ(e.second, 1);
        bool border = (a.first == b.first && (a.first == 0 || a.first == w)) ||
                      (a.second == b.second && (a.second == 0 || a.second == w));
        if (!border && !edges.count({b, a})) {
            if (open < 5)
                ADD_FAILURE() << "open edge " << a.first << "," << a.second << " -> " << b.first << "," << b.second;
            open++;
        }
    }
    EXPECT_EQ(open, 0) << "edges without a matching neighbour edge (cracks)";
}

TEST_F(TerrainDraw, NodesAreRefinedOnlyWhenStrictlyNearerThanTheirError)
{
    fill(0.0f);
    finish_lod(0.02f);
    const int n = t->detail_level;
    // Every error far below any distance: only the fixed coarse levels and the forced rings.
    for (size_t i = 0; i < terrain_quadtree_nodes(n); i++)
        t->lod_error[i] = 0.0f;
    camera_above(100.0f, 100.0f);
    terrain_prepare_draw(t);
    for (int level = 0; level <= n - 6; level++)
        EXPECT_EQ(level_count(level), (size_t)1 << (2 * level)) << level;
    for (int level = n - 5; level <= n; level++) {
        size_t c = level_count(level);
        EXPECT_GE(c, 16u) << level;
        EXPECT_LE(c, 36u) << level;
        int cx = terrain_camera_cell(100.0f, t->spacing) >> (n + 1 - level);
        EXPECT_TRUE(terrain_node_refined(t, level, cx, cx)) << "the camera's own node at level " << level;
    }
    // A far node on the boundary of its test: equal is not near enough, a little more is.
    int level = n, p = 60, q = 5;
    float f = (float)(1 << (n - level)), dx = (2 * p + 1) * f * t->spacing - 100.0f,
          dz = (2 * q + 1) * f * t->spacing - 100.0f;
    for (int step = 0; step < 2; step++) {
        for (size_t i = 0; i < terrain_quadtree_nodes(n); i++)
            t->lod_error[i] = 1e12f; // every ancestor passes
        t->lod_error[terrain_node_index(level, p, q)] = (dx * dx + dz * dz) * (step ? 1.0001f : 1.0f);
        terrain_prepare_draw(t);
        EXPECT_EQ(terrain_node_refined(t, level, p, q), step) << step;
    }
    // A node that fails its test is not entered: its children stay unrefined whatever their errors.
    t->lod_error[terrain_node_index(n - 1, 30, 2)] = 0.0f;
    terrain_prepare_draw(t);
    EXPECT_FALSE(terrain_node_refined(t, n, 60, 5));
    EXPECT_TRUE(terrain_node_refined(t, n, 61, 6 + 2));
}

TEST_F(TerrainDraw, CameraCellsAreClampedBeforeTheyBecomeIntegers)
{
    fill(1.0f);
    finish_lod(0.02f);
    const float inf = INFINITY;
    const float cases[][2] = {{1e30f, -1e30f}, {-inf, inf}, {NAN, 5.0f}, {-3.0f, 1e9f}, {4e9f, NAN}};
    for (const auto &c : cases) {
        rec.record.fans.clear();
        camera_above(c[0], c[1]);
        terrain_draw(t);
        EXPECT_GE(t->ring_centre_x, -524288);
        EXPECT_LE(t->ring_centre_x, 524288);
        EXPECT_GE(t->ring_centre_z, -524288);
        EXPECT_LE(t->ring_centre_z, 524288);
        EXPECT_GT(t->ring_centre_x, TERRAIN_RING_NOWHERE) << "never read as 'placed nowhere'";
        EXPECT_EQ(terrain_check_cracks(t, 0, 0, 0), 0) << c[0] << " " << c[1];
        expect_watertight(t, rec.record);
    }
    EXPECT_EQ(terrain_camera_cell(-0.5f, 2.0f), -1);
    EXPECT_EQ(terrain_camera_cell(7.99f, 2.0f), 3);
}

TEST_F(TerrainDraw, RandomFieldsAndCamerasDrawWithoutCracks)
{
    LogCapture log;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-0.2f, 1.2f);
    const float tolerances[] = {0.002f, 0.02f, 0.2f};
    for (int level : {7, 8}) {
        terrain_free_grids(t); // make() forgets what it does not free
        make(level, level == 7 ? 2.0f : 1.5f);
        for (int field = 0; field < 3; field++) {
            random_field(rng, field * 2.0f, tolerances[field]);
            for (int cam = 0; cam < 6; cam++) {
                rec.record.fans.clear();
                camera_above(u(rng) * t->world_size, u(rng) * t->world_size);
                terrain_draw(t);
                EXPECT_EQ(terrain_check_cracks(t, 0, 0, 0), 0) << level << " " << field << " " << cam;
                expect_watertight(t, rec.record);
                int perimeter = 0;
                for (const auto &fan : rec.record.fans)
                    perimeter += (int)fan.size() - 1;
                EXPECT_EQ(t->triangles_drawn, perimeter);
            }
        }
    }
    EXPECT_FALSE(log.has("Found a crack!"));
}

TEST_F(TerrainDraw, CrackCheckFindsAnUnrefinedNodeBesideARefinedOne)
{
    LogCapture log;
    fill(0.0f);
    finish_lod(0.02f);
    const int n = t->detail_level;
    camera_above(10.0f, 10.0f);
    terrain_prepare_draw(t);
    EXPECT_EQ(terrain_check_cracks(t, 0, 0, 0), 0);
    // An unrefined node of level n - 1 inside a refined parent, away from the grid's low edges.
    int p = -1, q = -1;
    for (int qq = 2; qq < (1 << (n - 1)) - 2 && p < 0; qq++)
        for (int pp = 2; pp < (1 << (n - 1)) - 2 && p < 0; pp++)
            if (!terrain_node_refined(t, n - 1, pp, qq) && terrain_node_refined(t, n - 2, pp / 2, qq / 2) &&
                !terrain_node_refined(t, n, 2 * pp + 2, 2 * qq))
                p = pp, q = qq;
    ASSERT_GE(p, 0);
    terrain_set_refined(t, n, 2 * p + 2, 2 * q); // the child of its +x neighbour touching its edge
    EXPECT_GE(terrain_check_cracks(t, 0, 0, 0), 1);
    EXPECT_TRUE(log.has("Found a crack!"));
}

TEST_F(TerrainDraw, BothEmittersSendTheSameStream)
{
    std::mt19937 rng(99);
    random_field(rng, 1.0f, 0.02f);
    const float cams[][6] = {{50, 60, 70, 0.6f, -0.3f, 0.7f}, {200, 40, 10, -0.9f, -0.1f, 0.2f},
                             {-30, 80, 300, 0.5f, -0.5f, -0.7f}};
    for (const auto &c : cams) {
        std::vector<std::vector<RecordedVertex>> streams[2];
        int triangles[2];
        for (int mode = 0; mode < 2; mode++) {
            g_run_options.immediate_mode = mode;
            rec.record.fans.clear();
            camera(c[0], c[1], c[2], c[3], c[4], c[5]);
            terrain_draw(t);
            streams[mode] = rec.record.fans;
            triangles[mode] = t->triangles_drawn;
        }
        EXPECT_GT(streams[0].size(), 10u);
        EXPECT_EQ(triangles[0], triangles[1]);
        EXPECT_TRUE(streams[0] == streams[1]);
    }
}

TEST_F(TerrainDraw, CullingSkipsNodesBehindTheCamera)
{
    fill(0.0f);
    finish_lod(0.02f);
    // At the low x edge looking along +x: nothing drawn lies behind x = camera x.
    camera(40.0f, 5.0f, 100.0f, 1.0f, 0.0f, 0.0f);
    terrain_draw(t);
    ASSERT_FALSE(rec.record.fans.empty());
    // A drawn node may begin behind the camera only when its far corner lies ahead of it.
    for (const auto &fan : rec.record.fans) {
        float most = -1e9f;
        for (const auto &v : fan)
            most = fmaxf(most, v.v[2]);
        EXPECT_GE(most, 40.0f);
    }
    camera(600.0f, 5.0f, 100.0f, 1.0f, 0.0f, 0.0f); // beyond the far edge, looking away
    rec.record.fans.clear();
    terrain_draw(t);
    EXPECT_TRUE(rec.record.fans.empty());
    EXPECT_EQ(t->triangles_drawn, 0);
}

TEST_F(TerrainDraw, FansEmitCornersAlwaysAndMidpointsBesideRefinedNeighbours)
{
    fill(3.0f);
    finish_lod(0.02f);
    const int n = t->detail_level;
    memset(t->quadtree_bits, 0, terrain_quadtree_bit_bytes(n));
    struct Case {
        int p, q;
        int refine_p, refine_q; // a neighbour to refine, -1 none
        int perimeter;
    } cases[] = {
        {10, 10, -1, -1, 5}, // four corners and the closing corner
        {10, 10, 11, 10, 6}, // one midpoint more
        {0, 10, -1, -1, 6},  // the grid border counts as refined
        {0, 0, -1, -1, 7},
    };
    for (const Case &c : cases) {
        memset(t->quadtree_bits, 0, terrain_quadtree_bit_bytes(n));
        if (c.refine_p >= 0)
            terrain_set_refined(t, n, c.refine_p, c.refine_q);
        for (int mode = 0; mode < 2; mode++) {
            rec.record.fans.clear();
            t->triangles_drawn = 0;
            g_run_options.immediate_mode = mode;
            terrain_fans_arrays_begin();
            if (mode)
                terrain_emit_fan_immediate(t, n, c.p, c.q, 1, 9, 6);
            else
                terrain_emit_fan_arrays(t, n, c.p, c.q, 1, 9, 6);
            ASSERT_EQ(rec.record.fans.size(), 1u);
            const auto &fan = rec.record.fans[0];
            EXPECT_EQ(t->triangles_drawn, c.perimeter) << c.p << " " << c.q;
            EXPECT_EQ((int)fan.size(), c.perimeter + 1);
            EXPECT_EQ(fan[1], fan.back()) << "the fan closes at its first corner";
            // Centre of node (p, q) is sample (2p + 1, 2q + 1); block texture coordinates in 0..1.
            EXPECT_FLOAT_EQ(fan[0].v[2], (2 * c.p + 1) * t->spacing);
            EXPECT_FLOAT_EQ(fan[0].v[3], 3.0f);
            for (const auto &v : fan) {
                EXPECT_GE(v.v[0], 0.0f);
                EXPECT_LE(v.v[0], 1.0f);
            }
        }
        rec.record.fans.clear();
        terrain_emit_fan_immediate(t, n, c.p, c.q, 1, 0, 6);
        EXPECT_TRUE(rec.record.fans.empty()) << "a count below 1 emits nothing";
    }
}

TEST_F(TerrainDraw, TextureLevelIsTheFinestBuiltRingHoldingTheNode)
{
    fill(0.0f);
    finish_lod(0.02f);
    const int n = t->detail_level;
    t->ring_centre_x = t->ring_centre_z = 100; // cells; tile 50
    memset(t->ring_built, 0, sizeof t->ring_built);
    int tile = 50;
    EXPECT_EQ(terrain_texture_level(t, n, tile, tile), RING_LEVELS) << "nothing built: the block";
    for (int ring = 0; ring < RING_LEVELS; ring++) {
        int bx = terrain_ring_base(100, ring, n);
        t->ring_built[ring][(tile >> ring) - bx][(tile >> ring) - bx] = 1;
    }
    EXPECT_EQ(terrain_texture_level(t, n, tile, tile), 0);
    EXPECT_EQ(terrain_texture_level(t, n - 3, tile >> 3, tile >> 3), 3) << "no finer than the node";
    g_run_options.ground_texture_detail = 2;
    EXPECT_EQ(terrain_texture_level(t, n, tile, tile), 2);
    g_run_options.ground_texture_detail = 6;
    EXPECT_EQ(terrain_texture_level(t, n, tile, tile), RING_LEVELS);
    g_run_options.ground_texture_detail = 0;
    EXPECT_EQ(terrain_texture_level(t, n, 2, 120), RING_LEVELS) << "outside every ring";
}

TEST_F(TerrainDraw, GenerationAdvancesOncePerDrawAndWraps)
{
    fill(0.0f);
    finish_lod(0.02f);
    camera_above(10.0f, 10.0f);
    t->generation = 5;
    terrain_draw(t);
    EXPECT_EQ(t->generation, 6);
    t->generation = 2147483647;
    terrain_draw(t);
    EXPECT_EQ(t->generation, 1);
}

} // namespace
