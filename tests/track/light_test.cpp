// Terrain lighting: shading and normal-map bytes, the sun vector's normalising, the out-of-date marks
// of blocks, ring cells and atlas textures, the atlas upload, and the ground deformation.
#include "core/globals.h"
#include "tests/track/terrain_fixture.h"
#include "track/ground_draw_internal.h"
#include "track/lighting.h"
#include "track/terrain_lod.h"
#include "track/terrain_internal.h"
#include "track/terrain_lod_internal.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const float k_nan = std::numeric_limits<float>::quiet_NaN();
const float k_inf = std::numeric_limits<float>::infinity();

struct LightTest : TerrainTest {
    TrackLighting saved_lighting = g_track_lighting;
    RunOptions saved_options = g_run_options;
    void SetUp() override
    {
        TerrainTest::SetUp();
        terrain_lod_init(t);
        t->lod_tolerance = 0.02f;
    }
    void TearDown() override
    {
        g_track_lighting = saved_lighting;
        g_run_options = saved_options;
        g_ground_gl = ground_gl_default_ops();
        free(t->normal_map);
        t->normal_map = nullptr;
        TerrainTest::TearDown();
    }
    void light(const float sun[3], const float colour[3], const float ambient[3])
    {
        memcpy(g_track_lighting.sun_vector, sun, sizeof(float) * 3);
        memcpy(g_track_lighting.sun_colour, colour, sizeof(float) * 3);
        memcpy(g_track_lighting.ambient, ambient, sizeof(float) * 3);
    }
    const uint8_t *shade(int i, int k) const { return t->shading + 3 * ((size_t)i + (size_t)t->size * (size_t)k); }
    const uint8_t *normals(int i, int k) const
    {
        return t->normal_map + 3 * ((size_t)i + (size_t)t->size * (size_t)k);
    }
    void add_normal_map()
    {
        t->normal_map = (uint8_t *)calloc(terrain_sample_count(t->detail_level), 3);
        t->has_normal_map = 1;
    }
};

TEST_F(LightTest, ShadingBytesFromNormalSunAndShadow)
{
    const float up[3] = {0, 1, 0}, white[3] = {1, 1, 1}, half[3] = {0.5f, 0.5f, 0.5f};
    const float r = 0.70710677f;
    struct Case {
        float sun[3], colour[3], ambient[3], normal[3];
        int shadow;
        uint8_t rgb[3];
    } cases[] = {
        {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0, 1, 0}, 0, {191, 191, 191}},     // (1 + 0.5) / 2
        {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0, 1, 0}, 255, {63, 63, 63}},      // ambient only
        {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0, -1, 0}, 0, {63, 63, 63}},       // facing away
        {{0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {r, r, 0}, 0, {90, 90, 90}},                 // 0.7071 / 2
        {{1, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}, 0, {0, 0, 0}},                    // grazing sun
        {{0, 1, 0}, {2, 2, 2}, {1, 1, 1}, {0, 1, 0}, 0, {255, 255, 255}},              // held at 255
        {{0, 1, 0}, {1, 0.5f, 0}, {0, 0.2f, 0.4f}, {0, 1, 0}, 0, {127, 89, 51}},       // light 1.0 gives 127
        {{0, 2, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}, 0, {127, 127, 127}},              // sun . n held at 1
        {{0, 1, 0}, {-1, -1, -1}, {0, 0, 0}, {0, 1, 0}, 0, {0, 0, 0}},                 // held at 0
        {{0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {k_nan, k_nan, k_nan}, 0, {0, 0, 0}},        // no light from NaN
    };
    for (const Case &c : cases) {
        light(c.sun, c.colour, c.ambient);
        uint8_t rgb[3];
        terrain_shade_sample(c.normal, c.shadow, rgb);
        EXPECT_EQ(rgb[0], c.rgb[0]) << c.normal[0] << " " << c.shadow;
        EXPECT_EQ(rgb[1], c.rgb[1]) << c.normal[0] << " " << c.shadow;
        EXPECT_EQ(rgb[2], c.rgb[2]) << c.normal[0] << " " << c.shadow;
    }
    // A shadow byte scales the sun's share only: 1 - 51/255 = 0.8 of it.
    light(up, white, half);
    uint8_t rgb[3];
    terrain_shade_sample(up, 51, rgb);
    EXPECT_EQ(rgb[0], 165); // (0.8 + 0.5) / 2 * 255 = 165.75

    struct NormalCase {
        float normal[3];
        int shadow;
        uint8_t rgb[3];
    } normal_cases[] = {
        {{0, 1, 0}, 0, {128, 255, 128}},
        {{-r, r, 0}, 55, {39, 200, 128}},  // -89.8 truncates to -89
        {{1, 0, 1}, 255, {255, 0, 255}},
        {{-1, 0, -1}, 0, {1, 255, 1}},
        {{-2, 0, 3}, 0, {1, 255, 255}},    // held to -127..127
        {{k_nan, 1, k_nan}, 0, {128, 255, 128}},
    };
    for (const NormalCase &c : normal_cases) {
        terrain_normal_map_sample(c.normal, c.shadow, rgb);
        EXPECT_EQ(rgb[0], c.rgb[0]) << c.normal[0];
        EXPECT_EQ(rgb[1], c.rgb[1]) << c.normal[0];
        EXPECT_EQ(rgb[2], c.rgb[2]) << c.normal[0];
    }
}

TEST_F(LightTest, RelightingASlope)
{
    // A 45-degree slope rising along x: interior normals (-0.7071, 0.7071, 0).
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++)
            h(i, k) = (float)i * t->spacing;
    t->shadows[(size_t)20 + (size_t)t->size * 30] = 55;
    const float up[3] = {0, 1, 0}, white[3] = {1, 1, 1}, half[3] = {0.5f, 0.5f, 0.5f};
    light(up, white, half);
    add_normal_map();
    memset(t->shading, 7, terrain_sample_count(7) * 3);
    terrain_relight_cells(t, 10, 20, 40, 50);
    EXPECT_EQ(shade(10, 20)[0], 153);   // (0.7071 + 0.5) / 2 * 255 = 153.9
    EXPECT_EQ(shade(40, 50)[2], 153);
    EXPECT_EQ(shade(9, 20)[0], 7) << "outside the rectangle";
    EXPECT_EQ(shade(10, 51)[0], 7);
    EXPECT_EQ(normals(25, 25)[0], 39);
    EXPECT_EQ(normals(25, 25)[1], 255);
    EXPECT_EQ(normals(25, 25)[2], 128);
    EXPECT_EQ(normals(20, 30)[1], 200);
    // In shadow 55 the sun's share is 200/255 of 0.7071.
    EXPECT_EQ(shade(20, 30)[1], 134);   // (0.5546 + 0.5) / 2 * 255 = 134.5

    // A rectangle beyond the grid is clamped to it; without a normal map only the shading changes.
    free(t->normal_map);
    t->normal_map = nullptr;
    t->has_normal_map = 0;
    memset(t->shading, 7, terrain_sample_count(7) * 3);
    terrain_relight_cells(t, -1000, -1000, 1 << 30, 1 << 30);
    EXPECT_EQ(shade(1, 1)[0], 153);
    EXPECT_EQ(shade(255, 255)[0], 153);
    EXPECT_GT(shade(0, 0)[0], 153) << "the clamped reads flatten the low edge";
    EXPECT_GT(shade(256, 256)[0], 153);
    terrain_relight_cells(t, 50, 50, 40, 40);   // empty
}

TEST(TrackLighting, SunVectorNormalised)
{
    const float d = 0.57735026f;
    struct Case {
        float in[3], out[3];
        int kept;
    } cases[] = {
        {{0, 2, 0}, {0, 1, 0}, 1},
        {{1, 1, 1}, {d, d, d}, 1},
        {{3, 0, 4}, {0.6f, 0, 0.8f}, 1},
        {{1e30f, 0, 0}, {1, 0, 0}, 1},
        {{1e-40f, 0, 0}, {1, 0, 0}, 1},
        {{0, 0, 0}, {d, d, d}, 0},
        {{-0.0f, 0, 0}, {d, d, d}, 0},
        {{k_nan, 1, 0}, {d, d, d}, 0},
        {{k_inf, 0, 0}, {d, d, d}, 0},
    };
    for (const Case &c : cases) {
        TrackLighting l = g_lighting_defaults;
        memcpy(l.sun_vector, c.in, sizeof c.in);
        EXPECT_EQ(track_lighting_normalise_sun(&l), c.kept) << c.in[0];
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(l.sun_vector[a], c.out[a], 1e-6f) << c.in[0];
    }
    EXPECT_EQ(g_lighting_defaults.sun_vector[0], 1.0f);
    EXPECT_EQ(g_lighting_defaults.ambient[1], 0.5f);
    EXPECT_EQ(g_lighting_defaults.far_plane, 5000.0f);
}

struct MarkTest : LightTest {
    void SetUp() override
    {
        LightTest::SetUp();
        terrain_free_grids(t);
        make(8, 2.0f); // 4 x 4 blocks, 2 x 2 atlas textures
        memset(t->block_stamps, 0, sizeof(int) * 16);
        memset(t->ring_stamps, 0, sizeof t->ring_stamps);
        g_run_options.ground_texture_detail = 0;
        t->ring_centre_x = 200;
        t->ring_centre_z = 100;
        t->generation = 5;
    }
    int block(int c, int r) const { return t->block_stamps[r * 4 + c]; }
    int marked_blocks() const
    {
        int n = 0;
        for (int e = 0; e < 16; e++)
            n += t->block_stamps[e] != 0;
        return n;
    }
    int marked_rings(int level) const
    {
        int n = 0;
        for (auto &row : t->ring_stamps[level])
            for (int s : row)
                n += s != 0;
        return n;
    }
};

TEST_F(MarkTest, SoftwareMarksKeepOlderStamps)
{
    t->render_mode = 1;
    t->block_stamps[1 * 4 + 1] = 2; // marked earlier
    terrain_mark_dirty(t, 100, 100, 300, 140);
    // Blocks 0..2 in x, 0..1 in z.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            int want = (c <= 2 && r <= 1) ? 5 : 0;
            if (c == 1 && r == 1)
                want = 2;
            EXPECT_EQ(block(c, r), want) << c << " " << r;
        }
    // Ring level 5: cells of 64 height cells, from the ring bases of the centre (200, 100).
    int bx = terrain_ring_base(200, 5, 8), bz = terrain_ring_base(100, 5, 8);
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) {
            int sx = (bx + b) * 64, sz = (bz + a) * 64;
            bool touches = sx <= 300 && sx + 64 >= 100 && sz <= 140 && sz + 64 >= 100;
            EXPECT_EQ(t->ring_stamps[5][a][b], touches ? 5 : 0) << a << " " << b;
        }
    EXPECT_GT(marked_rings(5), 0);

    // A second mark with a newer generation keeps every stamp already there.
    t->generation = 9;
    terrain_mark_dirty(t, 0, 0, 512, 512);
    EXPECT_EQ(block(0, 0), 5);
    EXPECT_EQ(block(1, 1), 2);
    EXPECT_EQ(block(3, 3), 9);
    EXPECT_EQ(marked_rings(0), 16);

    // Nothing for an empty rectangle; generation 0 marks with 1, never with "up to date".
    memset(t->block_stamps, 0, sizeof(int) * 16);
    terrain_mark_dirty(t, 300, 10, 200, 20);
    EXPECT_EQ(marked_blocks(), 0);
    t->generation = 0;
    terrain_mark_dirty(t, -50, -50, -10, -10); // beyond the low edge: the first block, as clamped
    EXPECT_EQ(block(0, 0), 1);
    EXPECT_EQ(marked_blocks(), 1);
}

TEST_F(MarkTest, RingLevelsFollowTheGroundDetail)
{
    t->render_mode = 1;
    g_run_options.ground_texture_detail = 6;
    terrain_mark_dirty(t, 0, 0, 512, 512);
    for (int level = 0; level < RING_LEVELS; level++)
        EXPECT_EQ(marked_rings(level), 0) << "no rings at detail 6";
    EXPECT_EQ(marked_blocks(), 16);
    g_run_options.ground_texture_detail = 4;
    terrain_mark_dirty(t, 0, 0, 512, 512);
    EXPECT_EQ(marked_rings(3), 0);
    EXPECT_EQ(marked_rings(4), 16);
    EXPECT_EQ(marked_rings(5), 16);
}

TEST_F(MarkTest, GlModesMarkAtlasTextures)
{
    for (int mode : {2, 3}) {
        t->render_mode = mode;
        memset(t->atlas_dirty, 0, 1);
        terrain_mark_dirty(t, 380, 390, 390, 400); // columns 0..1, row 1
        EXPECT_EQ(terrain_atlas_marked(t, 0), 0);
        EXPECT_EQ(terrain_atlas_marked(t, 1), 0);
        EXPECT_EQ(terrain_atlas_marked(t, 2), 1);
        EXPECT_EQ(terrain_atlas_marked(t, 3), 1);
        EXPECT_EQ(marked_blocks(), 0) << "the blocks wait for the upload";
    }
    t->render_mode = 0;
    memset(t->atlas_dirty, 0, 1);
    terrain_mark_dirty(t, 0, 0, 512, 512);
    EXPECT_EQ(t->atlas_dirty[0], 0) << "no mode chosen: nothing to mark";
    EXPECT_EQ(marked_blocks(), 0);
}

TEST(TerrainAtlas, TextureSizes)
{
    struct Case {
        int level, column, width;
    } cases[] = {
        {7, 0, 512},  // 256 + 128 = 384
        {8, 0, 512}, {8, 1, 256},                // 512 - 384 + 128
        {9, 2, 512},                             // 1024 - 768 + 128 = 384
        {10, 4, 512}, {10, 5, 256},              // 2048 - 1920 + 128
        {12, 21, 256},                           // 8192 - 8064 + 128
    };
    std::unique_ptr<Terrain> t(new Terrain());
    for (const Case &c : cases) {
        ASSERT_TRUE(terrain_set_dimensions(t.get(), c.level, 1.0f));
        int w, h;
        terrain_atlas_texture_size(t.get(), c.column, c.column, &w, &h);
        EXPECT_EQ(w, c.width) << c.level << " " << c.column;
        EXPECT_EQ(h, c.width);
    }
}

struct Upload {
    unsigned texture;
    int width, height;
    std::vector<uint8_t> rgb;
};
std::vector<Upload> g_uploads;
void record_upload(unsigned texture, int width, int height, const uint8_t *rgb)
{
    g_uploads.push_back({texture, width, height, std::vector<uint8_t>(rgb, rgb + 3 * width * height)});
}

TEST_F(MarkTest, AtlasUploadScansOnAndStagesWithBorders)
{
    t->render_mode = 2;
    unsigned ids[4] = {11, 12, 13, 14};
    t->atlas_textures = ids;
    // Every shading texel tells its sample: (x & 255, z & 255, (x >> 8) + 16 * (z >> 8)).
    for (int z = 0; z < t->size; z++)
        for (int x = 0; x < t->size; x++) {
            uint8_t *s = t->shading + 3 * ((size_t)x + (size_t)t->size * (size_t)z);
            s[0] = (uint8_t)x;
            s[1] = (uint8_t)z;
            s[2] = (uint8_t)((x >> 8) + 16 * (z >> 8));
        }
    g_uploads.clear();
    g_ground_gl.replace_rgb = record_upload;
    t->atlas_dirty[0] = 0x0b; // textures 0, 1 and 3
    t->atlas_refresh_cursor = 1;
    terrain_upload_shading(t, 1);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].texture, 12u);
    EXPECT_EQ(t->atlas_refresh_cursor, 2);
    terrain_upload_shading(t, 1);
    ASSERT_EQ(g_uploads.size(), 2u);
    EXPECT_EQ(g_uploads[1].texture, 14u) << "2 is not marked, 3 is";
    EXPECT_EQ(g_uploads[1].width, 256);
    EXPECT_EQ(g_uploads[1].height, 256);
    EXPECT_EQ(t->atlas_refresh_cursor, 0);
    EXPECT_EQ(t->atlas_dirty[0], 0x01);

    // Texture 3 starts at cell (384, 384) with a 64-texel border: texel (tx, tz) is sample
    // (clamp(320 + tx, 0, 512), clamp(320 + tz, 0, 512)).
    auto texel = [](const Upload &u, int tx, int tz) { return &u.rgb[3 * ((size_t)tz * u.width + tx)]; };
    auto expect_sample = [&](const Upload &u, int tx, int tz, int x, int z) {
        const uint8_t *p = texel(u, tx, tz);
        EXPECT_EQ(p[0], (uint8_t)x) << tx << " " << tz;
        EXPECT_EQ(p[1], (uint8_t)z) << tx << " " << tz;
        EXPECT_EQ(p[2], (uint8_t)((x >> 8) + 16 * (z >> 8))) << tx << " " << tz;
    };
    expect_sample(g_uploads[1], 0, 0, 320, 320);
    expect_sample(g_uploads[1], 64, 100, 384, 420);
    expect_sample(g_uploads[1], 255, 255, 512, 512); // clamped to the last sample
    expect_sample(g_uploads[1], 200, 3, 512, 323);

    // Count 0 uploads every marked texture in one call; texture 0 of N = 8 is 512 wide and its border
    // reaches before the grid.
    t->atlas_dirty[0] = 0x0f;
    terrain_upload_shading(t, 0);
    ASSERT_EQ(g_uploads.size(), 6u);
    EXPECT_EQ(g_uploads[2].texture, 11u);
    EXPECT_EQ(g_uploads[2].width, 512);
    expect_sample(g_uploads[2], 0, 0, 0, 0);
    expect_sample(g_uploads[2], 70, 500, 6, 436);
    EXPECT_EQ(t->atlas_dirty[0], 0);
    EXPECT_EQ(t->atlas_refresh_cursor, 0);

    // With a normal map the atlas holds it instead of the shading.
    add_normal_map();
    memset(t->normal_map, 77, terrain_sample_count(8) * 3);
    t->atlas_dirty[0] = 0x01;
    terrain_upload_shading(t, 1);
    ASSERT_EQ(g_uploads.size(), 7u);
    EXPECT_EQ(g_uploads[6].rgb[1000], 77);
    t->atlas_textures = nullptr;
}

TEST_F(MarkTest, UploadStampsTheGroundAndStaysHarmlessHeadless)
{
    // No atlas textures (no context): the marks are cleared and the ground over them stamped, nothing
    // sent.
    t->render_mode = 3;
    t->atlas_textures = nullptr;
    g_uploads.clear();
    g_ground_gl.replace_rgb = record_upload;
    t->atlas_dirty[0] = 0x08; // texture (1, 1): cells 384..768, blocks 3 .. 6 clamped to 3
    t->block_stamps[3 * 4 + 3] = 4;
    terrain_upload_shading(t, 0);
    EXPECT_EQ(t->atlas_dirty[0], 0);
    EXPECT_EQ(block(3, 3), 4) << "an older mark stays";
    EXPECT_EQ(marked_blocks(), 1);
    EXPECT_EQ(marked_rings(5), 0) << "the rings lie near (200, 100)";
    t->atlas_dirty[0] = 0x01; // texture (0, 0): cells 0..384 inclusive, every block of N = 8
    terrain_upload_shading(t, 0);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(block(c, r), (c == 3 && r == 3) ? 4 : 5) << c << " " << r;
    EXPECT_EQ(marked_rings(5), 16);

    // Atlas textures of id 0 (loaded headless) take nothing either.
    unsigned none[4] = {0, 0, 0, 0};
    t->atlas_textures = none;
    t->atlas_dirty[0] = 0x02;
    terrain_upload_shading(t, 0);
    EXPECT_EQ(t->atlas_dirty[0], 0);
    t->atlas_textures = nullptr;

    // Software mode never uploads and keeps any atlas mark.
    t->render_mode = 1;
    EXPECT_TRUE(g_uploads.empty());
    t->atlas_dirty[0] = 0x01;
    terrain_upload_shading(t, 0);
    EXPECT_EQ(t->atlas_dirty[0], 0x01);
    EXPECT_TRUE(g_uploads.empty());

    // A scan cursor out of range starts again at 0.
    t->render_mode = 2;
    t->atlas_refresh_cursor = 999;
    terrain_upload_shading(t, 1);
    EXPECT_EQ(t->atlas_dirty[0], 0);
    EXPECT_EQ(t->atlas_refresh_cursor, 1);
}

TEST_F(LightTest, DeformationFallsOffSmoothly)
{
    fill(10.0f);
    t->min_height = t->max_height = 10.0f;
    int restart = t->lod_restart;
    // Centre on sample (40, 50), radius 4 cells (spacing 2).
    ASSERT_EQ(terrain_relight_area(t, 80.0f, 100.0f, 8.0f, 2.0f), 1);
    EXPECT_EQ(h(40, 50), 12.0f);
    EXPECT_EQ(h(42, 50), 11.0f);   // u = 0.5: 2/8 - 3/4 + 1 = 0.5
    EXPECT_EQ(h(40, 54), 10.0f);   // u = 1: weight 0
    EXPECT_EQ(h(37, 50), 10.3125f); // u = 0.75
    EXPECT_NEAR(h(41, 51), 10.0f + 2.0f * (2 * 0.35355339f * 0.125f - 3 * 0.125f + 1), 1e-5f);
    EXPECT_EQ(t->ground_modified, 1);
    EXPECT_EQ(t->max_height, 12.0f);
    EXPECT_EQ(t->lod_restart, restart + 1);
    // The relit square reaches cells 36..44 by 46..54 (flat shading 137 from the default sun).
    EXPECT_EQ(shade(36, 46)[0], 137);
    EXPECT_EQ(shade(44, 54)[0], 137);
    EXPECT_EQ(shade(45, 50)[0], 0);
    EXPECT_EQ(shade(35, 50)[0], 0);

    // A dig lowers min_height; an amount of 0 does nothing at all.
    ASSERT_EQ(terrain_relight_area(t, 80.0f, 100.0f, 8.0f, -5.0f), 1);
    EXPECT_EQ(t->min_height, 7.0f);
    restart = t->lod_restart;
    memset(t->shading, 0, terrain_sample_count(7) * 3);
    ASSERT_EQ(terrain_relight_area(t, 80.0f, 100.0f, 8.0f, 0.0f), 1);
    EXPECT_EQ(t->lod_restart, restart);
    EXPECT_EQ(shade(40, 50)[0], 0);
}

TEST_F(LightTest, DeformationWhileLockedOnlyRelights)
{
    fill(10.0f);
    t->ground_locked = 1;
    int restart = t->lod_restart;
    ASSERT_EQ(terrain_relight_area(t, 80.0f, 100.0f, 8.0f, 2.0f), 1);
    EXPECT_EQ(h(40, 50), 10.0f);
    EXPECT_EQ(t->ground_modified, 0);
    EXPECT_EQ(t->lod_restart, restart + 1);
    EXPECT_EQ(shade(40, 50)[0], 137) << "still relit";
}

TEST_F(LightTest, DeformationRefusesBadInputAndClipsToTheGrid)
{
    fill(10.0f);
    struct Case {
        float x, z, radius, amount;
    } refused[] = {
        {k_nan, 10, 4, 1}, {10, k_inf, 4, 1}, {10, 10, k_nan, 1}, {10, 10, k_inf, 1},
        {10, 10, -1, 1},   {10, 10, 4, k_nan}, {10, 10, 4, -k_inf},
    };
    int restart = t->lod_restart;
    for (const Case &c : refused) {
        EXPECT_EQ(terrain_relight_area(t, c.x, c.z, c.radius, c.amount), 0) << c.x << " " << c.radius;
        EXPECT_EQ(t->lod_restart, restart);
        EXPECT_EQ(t->ground_modified, 0);
    }
    EXPECT_EQ(h(5, 5), 10.0f);

    // Far away: nothing to change or relight, but the change is still counted.
    ASSERT_EQ(terrain_relight_area(t, 1e30f, -1e30f, 10.0f, 1.0f), 1);
    ASSERT_EQ(terrain_relight_area(t, 1e6f, 50.0f, 100.0f, 1.0f), 1);
    EXPECT_EQ(t->ground_modified, 0);
    EXPECT_EQ(shade(256, 25)[0], 0);
    EXPECT_EQ(t->lod_restart, restart + 2);

    // A radius whose loop would overflow int is clipped to the grid: every sample within it rises by
    // the whole amount (u is 0 to float precision).
    ASSERT_EQ(terrain_relight_area(t, 100.0f, 100.0f, 1e30f, 1.0f), 1);
    EXPECT_EQ(h(0, 0), 11.0f);
    EXPECT_EQ(h(256, 256), 11.0f);
    EXPECT_EQ(shade(256, 256)[0], 137);

    // A centre past the edge still reaches the samples within the radius.
    ASSERT_EQ(terrain_relight_area(t, -2.0f, 20.0f, 4.0f, 1.0f), 1);
    EXPECT_EQ(h(0, 10), 11.5f); // d = 1 cell of 2: u = 0.5

    // Huge finite amounts that add up past the float range leave the last finite heights.
    ASSERT_EQ(terrain_relight_area(t, 100.0f, 100.0f, 8.0f, FLT_MAX), 1);
    ASSERT_EQ(terrain_relight_area(t, 100.0f, 100.0f, 8.0f, FLT_MAX), 1);
    EXPECT_TRUE(std::isfinite(h(50, 50)));
    EXPECT_TRUE(std::isfinite(t->max_height));
    EXPECT_TRUE(std::isfinite(terrain_height_at(t, 100.0f, 100.0f)));
}

} // namespace
