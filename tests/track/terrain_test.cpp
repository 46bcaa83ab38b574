// Terrain record sizes and the ground queries: height, normals, ground-aligned orientation, tile
// cells, painting with transition tiles and settling.
#include "tests/track/terrain_fixture.h"
#include "track/terrain_internal.h"

#include <cfloat>
#include <cstring>
#include <vector>
#include <cmath>
#include <limits>

namespace {

const float k_nan = std::numeric_limits<float>::quiet_NaN();
const float k_inf = std::numeric_limits<float>::infinity();

TEST(TerrainSizes, DimensionsAcceptedOrRefused)
{
    struct Case {
        int level;
        float spacing;
        int ok;
    } cases[] = {
        {6, 1.0f, 0},    {7, 1.0f, 1},     {12, 1.0f, 1},    {13, 1.0f, 0},   {-1, 1.0f, 0},
        {31, 1.0f, 0},   {7, 0.0f, 0},     {7, -2.0f, 0},    {7, k_nan, 0},   {7, k_inf, 0},
        {7, FLT_MAX, 0}, {7, 1e-45f, 0},   {10, 0.5f, 1},    {12, 1e30f, 0},   {12, 1e15f, 0},
        {7, 1e-20f, 0},  {7, 1e-18f, 1},   {7, 1e18f, 0},    {7, 1e9f, 0},     {12, 16.0f, 1},
        {12, 16.01f, 0}, {7, 512.0f, 1},   {7, 513.0f, 0}, // the widest worlds the physics holds
    };
    for (const Case &c : cases)
        EXPECT_EQ(terrain_dimensions_ok(c.level, c.spacing), c.ok) << c.level << " " << c.spacing;

    // On the largest and smallest accepted grids a slope still has a finite, upright normal.
    for (const Case &c : cases) {
        if (!c.ok || c.level != 7)
            continue;
        std::unique_ptr<Terrain> g(new Terrain());
        terrain_reset(g.get());
        ASSERT_TRUE(terrain_set_dimensions(g.get(), c.level, c.spacing));
        terrain_allocate_grids(g.get());
        g->heights[1] = 1.0f;
        float n[3];
        terrain_normal_at(g.get(), 0.25f * c.spacing, 0.25f * c.spacing, n);
        EXPECT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) << c.spacing;
        EXPECT_GT(n[1], 0.0f) << c.spacing;
        terrain_free_grids(g.get());
    }

    std::unique_ptr<Terrain> t(new Terrain());
    terrain_reset(t.get());
    int mark = g_message_ring.next;
    EXPECT_FALSE(terrain_set_dimensions(t.get(), 13, 2.0f));
    EXPECT_EQ(t->size, 0) << "a refused level changes nothing";
    EXPECT_EQ(messages_since(mark), "Bad terrain dimensions (level 13, spacing 2)");
}

TEST(TerrainSizes, DerivedFromTheLevel)
{
    struct Case {
        int level;
        int samples, tiles, blocks, atlas;
        size_t nodes, sample_count;
    } cases[] = {
        {7, 257, 128, 2, 1, 21845, 66049},
        {9, 1025, 512, 8, 3, 349525, 1050625},
        {10, 2049, 1024, 16, 6, 1398101, 4198401},
        {12, 8193, 4096, 64, 22, 22369621, 67125249},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(terrain_samples_side(c.level), c.samples);
        EXPECT_EQ(terrain_tiles_side(c.level), c.tiles);
        EXPECT_EQ(terrain_blocks_side(c.level), c.blocks);
        EXPECT_EQ(terrain_atlas_side(c.level), c.atlas);
        EXPECT_EQ(terrain_quadtree_nodes(c.level), c.nodes);
        EXPECT_EQ(terrain_sample_count(c.level), c.sample_count);
        EXPECT_EQ(terrain_tilemap_bytes(c.level), (size_t)c.tiles * c.tiles);
    }
    std::unique_ptr<Terrain> t(new Terrain());
    ASSERT_TRUE(terrain_set_dimensions(t.get(), 10, 1.5f));
    EXPECT_EQ(t->world_size, 1.5f * 2048);
    EXPECT_EQ(t->double_spacing, 3.0f);
    EXPECT_EQ(t->atlas_count, 6);
}

TEST(TerrainSizes, ResetState)
{
    std::unique_ptr<Terrain> t(new Terrain());
    t->tile_textures[17] = 5;
    t->ground_locked = 1;
    t->block_size = 512;
    terrain_reset(t.get());
    EXPECT_EQ(t->tile_textures[17], 0u);
    EXPECT_EQ(t->ground_locked, 0);
    EXPECT_EQ(t->block_size, 128);
    EXPECT_EQ(t->ring_centre_x, -1000000);
    EXPECT_EQ(t->ring_centre_z, -1000000);
}

// The grids freed last are handed to the next allocation of their level, cleared as fresh ones are;
// a level changed between allocating and freeing, or another level asked for, never gets them.
TEST(TerrainSizes, FreedGridsServeTheNextAllocationOfTheirLevel)
{
    std::unique_ptr<Terrain> a(new Terrain()), b(new Terrain());
    terrain_reset(a.get());
    terrain_reset(b.get());
    auto fill = [](Terrain *t) {
        size_t samples = terrain_sample_count(t->detail_level), nodes = terrain_quadtree_nodes(t->detail_level);
        for (size_t i = 0; i < samples; i++)
            t->heights[i] = 9.0f;
        memset(t->shading, 7, samples * 3);
        memset(t->shadows, 7, samples);
        memset(t->tilemap, 7, terrain_tilemap_bytes(t->detail_level));
        memset(t->quadtree_bits, 7, terrain_quadtree_bit_bytes(t->detail_level));
        for (size_t i = 0; i < nodes; i++)
            t->lod_error[i] = t->lod_error_next[i] = 9.0f;
        t->atlas_dirty[0] = 7;
        t->block_stamps[0] = 5;
    };
    auto expect_fresh = [](Terrain *t, const char *what) {
        size_t samples = terrain_sample_count(t->detail_level), nodes = terrain_quadtree_nodes(t->detail_level);
        size_t blocks = (size_t)terrain_blocks_side(t->detail_level) * terrain_blocks_side(t->detail_level);
        for (size_t i = 0; i < samples; i++)
            ASSERT_EQ(t->heights[i], 0.0f) << what;
        for (size_t i = 0; i < samples * 3; i++)
            ASSERT_EQ(t->shading[i], 0) << what;
        for (size_t i = 0; i < samples; i++)
            ASSERT_EQ(t->shadows[i], 0) << what;
        for (size_t i = 0; i < terrain_tilemap_bytes(t->detail_level); i++)
            ASSERT_EQ(t->tilemap[i], 0) << what;
        for (size_t i = 0; i < terrain_quadtree_bit_bytes(t->detail_level); i++)
            ASSERT_EQ(t->quadtree_bits[i], 0) << what;
        for (size_t i = 0; i < nodes; i++)
            ASSERT_TRUE(t->lod_error[i] == 0.0f && t->lod_error_next[i] == 0.0f) << what;
        EXPECT_EQ(t->atlas_dirty[0], 0) << what;
        for (size_t i = 0; i < blocks; i++)
            ASSERT_EQ(t->block_stamps[i], -1) << what;
    };
    ASSERT_TRUE(terrain_set_dimensions(a.get(), 8, 2.0f));
    terrain_allocate_grids(a.get());
    fill(a.get());
    const float *heights = a->heights;
    terrain_free_grids(a.get());
    EXPECT_EQ(a->heights, nullptr);
    ASSERT_TRUE(terrain_set_dimensions(b.get(), 8, 3.0f));
    terrain_allocate_grids(b.get());
    EXPECT_EQ(b->heights, heights) << "the same level takes the kept set";
    expect_fresh(b.get(), "kept set");
    // Freed with its level changed since the allocation: kept for the level it was made for.
    fill(b.get());
    ASSERT_TRUE(terrain_set_dimensions(b.get(), 9, 2.0f));
    terrain_free_grids(b.get());
    ASSERT_TRUE(terrain_set_dimensions(a.get(), 9, 2.0f));
    terrain_allocate_grids(a.get());
    expect_fresh(a.get(), "another level");
    terrain_free_grids(a.get());
    terrain_drop_kept_grids();
}

// Flat ground of height 3.5: every query, anywhere, finite or not.
TEST_F(TerrainTest, FlatGroundQueries)
{
    fill(3.5f);
    const float w = t->world_size;
    const float points[][2] = {
        {10.3f, 20.7f}, {0, 0},         {w, w},           {-5.0f, 7.0f},   {w + 100, -300},
        {1e30f, 2.0f},  {-1e30f, 1e30f}, {k_nan, 3.0f},   {4.0f, k_nan},   {k_inf, -k_inf},
        {2.0f, 4.0f},   {1e9f, 1e9f},
    };
    for (const auto &p : points) {
        EXPECT_EQ(terrain_height_at(t, p[0], p[1]), 3.5f) << p[0] << "," << p[1];
        float n[3];
        terrain_normal_at(t, p[0], p[1], n);
        EXPECT_EQ(n[0], 0.0f);
        EXPECT_EQ(n[1], 4.0f) << "spacing squared";
        EXPECT_EQ(n[2], 0.0f);
    }
    const int samples[][2] = {{0, 0}, {5, 9}, {256, 256}, {-3, 400}, {100000, -100000}};
    for (const auto &s : samples) {
        float n[3];
        terrain_vertex_normal(t, s[0], s[1], n);
        EXPECT_FLOAT_EQ(n[0], 0.0f);
        EXPECT_FLOAT_EQ(n[1], 1.0f);
        EXPECT_FLOAT_EQ(n[2], 0.0f);
    }
}

// A 2 x 2-cell fixture at the origin: cell (0, 0) is even (diagonal (0,0)-(1,1)), cell (1, 0) odd
// (diagonal (2,0)-(1,1)). The two triangles of each cell give different heights off the diagonal.
TEST_F(TerrainTest, TriangleTieRules)
{
    h(1, 1) = 4.0f;
    h(2, 1) = 8.0f;
    const float s = t->spacing;
    struct Case {
        float a, b; // in cells from the origin
        float want;
    } cases[] = {
        {0.75f, 0.25f, 1.0f},  // even, b <= a: (0,0), (1,0), (1,1)
        {0.25f, 0.75f, 1.0f},  // even, b > a: (0,0), (0,1), (1,1)
        {0.5f, 0.5f, 2.0f},    // even diagonal a == b: the same from either triangle
        {1.25f, 0.25f, 1.0f},  // odd, a + b <= 1
        {1.5f, 0.5f, 2.0f},    // odd diagonal a + b == 1
        {1.75f, 0.5f, 3.0f},   // odd, a + b > 1: (2,1), (1,1), (2,0)
        {1.0f, 1.0f, 4.0f},    // on a sample
    };
    for (const Case &c : cases)
        EXPECT_EQ(terrain_height_at(t, c.a * s, c.b * s), c.want) << c.a << "," << c.b;

    // The normal is that of the triangle that the height came from.
    float n[3];
    terrain_normal_at(t, 0.75f * s, 0.25f * s, n); // plane h = 4 * b cells: dh/dz = 4 / s
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[1], s * s);
    EXPECT_FLOAT_EQ(n[2], -s * s * 4.0f / s);
    terrain_normal_at(t, 0.25f * s, 0.75f * s, n); // plane h = 4 * a cells
    EXPECT_FLOAT_EQ(n[0], -s * s * 4.0f / s);
    EXPECT_FLOAT_EQ(n[2], 0.0f);

    // On a diagonal the height agrees, but the triangle chosen shows in the normal: the first one.
    terrain_normal_at(t, 0.5f * s, 0.5f * s, n); // even, a == b: (0,0), (1,0), (1,1)
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[2], -4.0f * s);
    terrain_normal_at(t, 1.5f * s, 0.5f * s, n); // odd, a + b == 1: (1,0), (2,0), (1,1)
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[2], -4.0f * s);
    terrain_normal_at(t, 1.75f * s, 0.5f * s, n); // odd, a + b > 1: (2,1), (1,1), (2,0)
    EXPECT_FLOAT_EQ(n[0], -4.0f * s);
    EXPECT_FLOAT_EQ(n[2], -8.0f * s);
}

TEST_F(TerrainTest, OutsideTheGridTheEdgeContinues)
{
    h(0, 0) = 1.0f;
    h(0, 1) = 3.0f;
    const float s = t->spacing;
    const float along = 1.5f; // a quarter of the way from sample (0, 0) to (0, 1)
    for (float x : {-0.5f * s, -1.0f * s, -37.25f * s, -1e30f, k_nan})
        EXPECT_EQ(terrain_height_at(t, x, 0.25f * s), along) << x;
    EXPECT_EQ(terrain_height_at(t, 0.25f * s, -1e20f), 0.75f) << "between (0, 0) and (1, 0)";
    h(256, 256) = 9.0f;
    EXPECT_EQ(terrain_height_at(t, t->world_size + 50.0f, t->world_size + 1e6f), 9.0f);
}

// The normals of a run of samples are each sample's own normal, bit for bit: rough ground, flat
// ground, cliffs, heights that are not numbers or infinite, every row with runs that start and end at
// the borders or inside.
TEST_F(TerrainTest, RowsOfVertexNormalsAreEachSamplesOwn)
{
    unsigned r = 17;
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++) {
            r = r * 1103515245u + 12345u;
            float v = (float)((r >> 8) % 1000) * 0.01f;
            h(i, k) = i < 40 ? 5.0f : i < 80 ? v : i < 120 ? (i % 7 == 0 ? 400.0f : -3.0f) : v * 20.0f;
        }
    h(130, 40) = k_nan;
    h(140, 41) = k_inf;
    h(150, 60) = -k_inf;
    h(3, 0) = k_nan;
    const int runs[][2] = {{0, 257}, {1, 9}, {2, 255}, {250, 7}, {100, 33}, {0, 4}, {253, 4}};
    std::vector<float> row(3 * 257), one(3);
    for (int k = 0; k < t->size; k++)
        for (const auto &run : runs) {
            terrain_vertex_normals(t, run[0], k, run[1], (float(*)[3])row.data());
            for (int j = 0; j < run[1]; j++) {
                terrain_vertex_normal(t, run[0] + j, k, one.data());
                ASSERT_EQ(memcmp(one.data(), &row[3 * j], sizeof(float) * 3), 0)
                    << "sample (" << run[0] + j << ", " << k << ")";
            }
        }
}

TEST_F(TerrainTest, NormalsOnASlope)
{
    // h = 0.5 x + 0.25 z in world feet: every triangle lies on the one plane.
    const float s = t->spacing;
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++)
            h(i, k) = 0.5f * (float)i * s + 0.25f * (float)k * s;
    for (float x : {3.1f, 7.9f, 100.0f, 255.0f}) {
        float n[3];
        terrain_normal_at(t, x, 11.3f, n);
        EXPECT_FLOAT_EQ(n[0], -0.5f * s * s);
        EXPECT_FLOAT_EQ(n[1], s * s);
        EXPECT_FLOAT_EQ(n[2], -0.25f * s * s);
    }
    float v[3];
    terrain_vertex_normal(t, 40, 60, v);
    float len = std::sqrt(0.25f + 1.0f + 0.0625f);
    EXPECT_NEAR(v[0], -0.5f / len, 1e-6);
    EXPECT_NEAR(v[1], 1.0f / len, 1e-6);
    EXPECT_NEAR(v[2], -0.25f / len, 1e-6);
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-6);
}

void expect_matrix(const float m[9], const float want[9], const char *what)
{
    for (int n = 0; n < 9; n++)
        EXPECT_NEAR(m[n], want[n], 1e-6) << what << " entry " << n;
}

void expect_finite_rotation(const float m[9])
{
    for (int n = 0; n < 9; n++)
        ASSERT_TRUE(std::isfinite(m[n])) << n;
    for (int c = 0; c < 3; c++) {
        float len = m[c] * m[c] + m[3 + c] * m[3 + c] + m[6 + c] * m[6 + c];
        EXPECT_NEAR(len, 1.0f, 1e-5) << "column " << c;
    }
}

TEST_F(TerrainTest, AlignedMatrixHeadingClasses)
{
    g_terrain = t;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m[9];
    for (float heading : {3.25f, 4.0f, 1000.0f, k_nan, k_inf, -k_inf}) {
        terrain_aligned_matrix(m, 100.0f, 100.0f, heading);
        expect_matrix(m, identity, "camera-facing, NaN or infinite heading");
    }

    // Flat ground: the rotation about +y by the heading.
    for (float heading : {0.0f, 1.0f, -2.5f, 3.2f, -6.2831855f}) {
        terrain_aligned_matrix(m, 50.0f, 60.0f, heading);
        float c = std::cos(heading), s = std::sin(heading);
        const float want[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
        expect_matrix(m, want, "flat");
    }

    // A slope along x: -2*pi (as a float) and below stand upright, -6 follows the slope.
    const float sp = t->spacing;
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++)
            h(i, k) = 0.5f * (float)i * sp;
    const float upright_heading = -6.2831855f;
    for (float heading : {upright_heading, -7.0f, -1e30f}) {
        terrain_aligned_matrix(m, 100.0f, 100.0f, heading);
        EXPECT_FLOAT_EQ(m[1], 0.0f) << heading;
        EXPECT_FLOAT_EQ(m[4], 1.0f) << heading;
        EXPECT_FLOAT_EQ(m[7], 0.0f) << heading;
        expect_finite_rotation(m);
    }
    terrain_aligned_matrix(m, 100.0f, 100.0f, -6.0f);
    float len = std::sqrt(0.25f + 1.0f);
    EXPECT_NEAR(m[1], -0.5f / len, 1e-6) << "up follows the ground";
    EXPECT_NEAR(m[4], 1.0f / len, 1e-6);
    EXPECT_NEAR(m[7], 0.0f, 1e-6);
    expect_finite_rotation(m);

    // Far from the origin (x + 1 == x), or at NaN positions: upright, never NaN.
    const float far_points[][2] = {{1e9f, 100.0f}, {100.0f, -3e12f}, {k_nan, 5.0f}, {5.0f, k_inf}};
    for (const auto &p : far_points) {
        terrain_aligned_matrix(m, p[0], p[1], 0.5f);
        expect_finite_rotation(m);
        EXPECT_FLOAT_EQ(m[4], 1.0f) << p[0] << "," << p[1];
    }

    g_terrain = nullptr;
    terrain_aligned_matrix(m, 1.0f, 1.0f, 0.0f);
    expect_finite_rotation(m);
}

TEST_F(TerrainTest, TileCellUnderAPoint)
{
    struct Case {
        float x, z;
        int i, k;
    } cases[] = {
        {0.0f, 0.0f, 0, 0},     {3.9f, 4.0f, 0, 1},     {511.9f, 256.0f, 127, 64},
        {600.0f, -3.0f, 127, 0}, {k_nan, 1e30f, 0, 127}, {-k_inf, k_inf, 0, 127},
    };
    for (const Case &c : cases) {
        int i = -1, k = -1;
        terrain_tile_cell(t, c.x, c.z, &i, &k);
        EXPECT_EQ(i, c.i) << c.x;
        EXPECT_EQ(k, c.k) << c.z;
    }
    t->tilemap[127 + 128 * 64] = 9;
    EXPECT_EQ(terrain_tile_at(t, 511.9f, 256.0f), 9);
}

// Three tiles: dirt and grass, and the dirt-to-grass transition with grass on both low-z corners.
struct PaintTest : TerrainTest {
    void SetUp() override
    {
        TerrainTest::SetUp();
        const char *names[] = {"dirt.png", "grass.png", "dirt-grass-1100.png"};
        t->tile_count = 3;
        for (int n = 0; n < 3; n++) {
            int word = tile_parse_name(names[n], names, 3);
            t->tile_words[n] = word == -1 ? n * 65536 + n * 256 : word;
        }
        ASSERT_EQ(t->tile_words[2], 0 * 65536 + 1 * 256 + 12);
    }
    int cell(int i, int k) { return t->tilemap[i + 128 * k]; }
};

TEST_F(PaintTest, NeighboursTakeTheFittingTransition)
{
    tile_paint(t, 5, 5, 1);
    EXPECT_EQ(cell(5, 5), 1);
    EXPECT_EQ(cell(5, 6), 2) << "the cell above has grass on its two low-z corners";
    for (auto n : {std::make_pair(4, 4), {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {6, 6}})
        EXPECT_EQ(cell(n.first, n.second), 0) << "no tile fits, the neighbour keeps dirt";

    // Painting what the cell already has does nothing, not even to the neighbours.
    t->tilemap[5 + 128 * 6] = 0;
    tile_paint(t, 5, 5, 1);
    EXPECT_EQ(cell(5, 6), 0);

    // Painting dirt back turns the transition's grass corners to dirt: the plain dirt tile.
    t->tilemap[5 + 128 * 6] = 2;
    tile_paint(t, 5, 5, 0);
    EXPECT_EQ(cell(5, 5), 0);
    EXPECT_EQ(cell(5, 6), 0);
}

TEST_F(PaintTest, OutsideTheTilemapAndUnknownTiles)
{
    tile_paint(t, 3, -1, 1); // the read is clamped to (3, 0), which is dirt: neighbours still refit
    EXPECT_EQ(cell(3, 0), 2);
    EXPECT_EQ(cell(2, 0), 0);
    tile_paint(t, 500, 500, 1);
    EXPECT_EQ(cell(127, 127), 0);
    tile_paint(t, 7, 7, 3); // no tile 3
    tile_paint(t, 7, 7, -1);
    EXPECT_EQ(cell(7, 7), 0);
    tile_fit_transition(t, 9, 9, 1, CORNER_LOW_X_LOW_Z | CORNER_HIGH_X_LOW_Z);
    EXPECT_EQ(cell(9, 9), 2);
    tile_fit_transition(t, 9, 9, 1, 15);
    EXPECT_EQ(cell(9, 9), 1) << "all four corners grass: the first all-grass tile";
}

TEST_F(TerrainTest, SettlingDepositsAndSlides)
{
    const float s = t->spacing;
    const float up[3] = {1.0f, 0.0f, 1.0f};
    t->max_height = t->min_height = 0.0f;

    EXPECT_TRUE(terrain_settle(t, 10, 10, up, 0.4f * s, 0));
    EXPECT_EQ(h(10, 10), 0.4f * s) << "slope within the limit: all on the first sample";
    EXPECT_EQ(t->ground_modified, 1);
    EXPECT_EQ(t->max_height, 0.4f * s);

    EXPECT_TRUE(terrain_settle(t, 20, 20, up, 0.4f * s, 1));
    EXPECT_EQ(h(20, 20), 0.0f);
    EXPECT_EQ(h(20, 21), 0.4f * s) << "skip first: on the next (level, so +z) neighbour";

    // Two spacings of ground spread half a spacing per sample along +z; nothing is lost.
    EXPECT_TRUE(terrain_settle(t, 30, 30, up, 2.0f * s, 0));
    float total = 0.0f;
    for (int k = 30; k <= 33; k++) {
        EXPECT_EQ(h(30, k), 0.5f * s) << k;
        total += h(30, k);
    }
    EXPECT_EQ(total, 2.0f * s);
    EXPECT_EQ(h(30, 34), 0.0f);

    // Downhill wins: a hole to -x draws the walk there.
    const float down_x[3] = {-1.0f, 0.0f, 1.0f};
    h(49, 50) = -10.0f;
    EXPECT_TRUE(terrain_settle(t, 50, 50, down_x, 1.0f * s, 0));
    EXPECT_EQ(h(50, 50), 0.0f) << "the slope into the hole is steep: nothing stays on the start";
    EXPECT_EQ(h(49, 50), -10.0f + 1.0f * s) << "the whole amount lands in the hole";
}

TEST_F(TerrainTest, SettlingIsRefusedOrEnds)
{
    const float s = t->spacing;
    const float dir[3] = {1.0f, 0.0f, 1.0f};
    const float away[3] = {-1.0f, 0.0f, -1.0f};
    t->ground_locked = 1;
    EXPECT_TRUE(terrain_settle(t, 10, 10, dir, 5.0f, 0));
    EXPECT_EQ(h(10, 10), 0.0f);
    EXPECT_EQ(t->ground_modified, 0) << "locked: nothing written";
    t->ground_locked = 0;

    for (float bad : {k_nan, k_inf, -k_inf})
        EXPECT_FALSE(terrain_settle(t, 10, 10, dir, bad, 0));
    EXPECT_FALSE(terrain_settle(t, -100000, 10, dir, 1.0f, 0));
    EXPECT_FALSE(terrain_settle(t, 10, 2147483647, dir, 1.0f, 0));
    EXPECT_EQ(t->ground_modified, 0);

    // Amounts so large that giving up half a spacing changes nothing in float: the walk still ends,
    // at the grid's edge, inside or outside.
    EXPECT_TRUE(terrain_settle(t, 100, 100, dir, 1e30f, 0));
    EXPECT_EQ(h(100, 256), 0.5f * s);
    EXPECT_TRUE(terrain_settle(t, -5, 40, away, 1e30f, 0));
    EXPECT_TRUE(terrain_settle(t, 300, 300, dir, 1e30f, 0));
    EXPECT_TRUE(terrain_settle(t, -200, -200, dir, 1e30f, 0)) << "outside, moving in, then out again";
}

TEST_F(TerrainTest, HeightWritesWidenTheRange)
{
    t->max_height = 1.0f;
    t->min_height = 0.0f;
    EXPECT_TRUE(terrain_write_height(t, 3, 4, 7.0f));
    EXPECT_TRUE(terrain_write_height(t, 256, 256, -2.0f));
    EXPECT_FALSE(terrain_write_height(t, 257, 0, 100.0f));
    EXPECT_FALSE(terrain_write_height(t, 0, -1, 100.0f));
    EXPECT_FALSE(terrain_write_height(t, 1, 1, k_inf)) << "a height that overflowed is not written";
    EXPECT_FALSE(terrain_write_height(t, 1, 1, k_nan));
    EXPECT_EQ(t->max_height, 7.0f);
    EXPECT_EQ(t->min_height, -2.0f);
    EXPECT_EQ(h(3, 4), 7.0f);
}

TEST(TerrainRing, BasePlacement)
{
    struct Case {
        int centre, t, level, want;
    } cases[] = {
        {-1000000, 0, 7, 0}, {0, 0, 7, 0},   {10, 0, 7, 3},    {10, 1, 7, 1},
        {256, 0, 7, 124},    {256, 5, 7, 0}, {5000, 2, 10, 252}, {700, 3, 10, 42},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terrain_ring_base(c.centre, c.t, c.level), c.want) << c.centre << " " << c.t;
}

} // namespace
