// The software ground compositor: fast spans against portable spans bit for bit, the blend rule,
// bilinear clamping at picture edges, the shading multiply, the rasteriser's edge rules, composed
// blocks (tile cells against hand-computed texels, decals in every corner order, clipping, levels,
// outside values) and the refusals.
#include "core/globals.h"
#include "tests/track/terrain_fixture.h"
#include "track/ground_compose_internal.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct Rng {
    uint32_t s = 12345;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
    uint8_t byte() { return (uint8_t)(next() >> 24); }
};

// An RGBA chain of w x h with random colours; alpha mostly 0 or 255, sometimes in between.
std::vector<uint8_t> random_chain(Rng &rng, int w, int h)
{
    size_t texels = 0;
    for (int a = w, b = h;; a = a > 1 ? a / 2 : 1, b = b > 1 ? b / 2 : 1) {
        texels += (size_t)a * b;
        if (a == 1 && b == 1)
            break;
    }
    std::vector<uint8_t> p(texels * 4);
    for (size_t i = 0; i < texels; i++) {
        for (int c = 0; c < 3; c++)
            p[i * 4 + c] = rng.byte();
        int kind = rng.range(0, 3);
        p[i * 4 + 3] = kind == 0 ? 0 : kind == 1 ? 255 : rng.byte();
    }
    return p;
}

// A position in 16.16 around a side of n texels, now and then one far outside or at the int limits.
int random_position(Rng &rng, int n)
{
    int kind = rng.range(0, 19);
    if (kind == 0)
        return std::numeric_limits<int>::max() - rng.range(0, 1000);
    if (kind == 1)
        return std::numeric_limits<int>::min() + rng.range(0, 1000);
    return rng.range(-2 * 65536, (n + 2) * 65536);
}

int random_step(Rng &rng)
{
    switch (rng.range(0, 5)) {
    case 0:
        return 0;
    case 1:
        return rng.range(-200000, 200000);
    case 2:
        return rng.range(1, 65536);
    case 3:
        return rng.range(-40000000, 40000000);
    default:
        return rng.range(-70000, 70000);
    }
}

typedef void (*BlendSpan)(uint8_t *, int, const uint8_t *, int, int, int, int, int, int);

TEST(GroundSpans, FastBlendSpansMatchPortable)
{
    const int sides[] = {1, 2, 3, 4, 5, 8, 13};
    struct Kind {
        const char *name;
        BlendSpan portable, fast;
    } kinds[] = {{"nearest", ground_blend_span_nearest, mmx_blend_span_nearest},
                 {"bilinear", ground_blend_span_bilinear, mmx_blend_span_bilinear}};
    Rng rng;
    for (const Kind &kind : kinds) {
        for (int round = 0; round < 4000; round++) {
            int w = sides[rng.range(0, 6)], h = sides[rng.range(0, 6)];
            std::vector<uint8_t> image = random_chain(rng, w, h);
            int count = rng.range(1, 41);
            std::vector<uint8_t> a((size_t)count * 3);
            for (uint8_t &b : a)
                b = rng.byte();
            std::vector<uint8_t> b = a;
            int u = random_position(rng, w), v = random_position(rng, h);
            int du = random_step(rng), dv = random_step(rng);
            kind.portable(a.data(), count, image.data(), w, h, u, v, du, dv);
            kind.fast(b.data(), count, image.data(), w, h, u, v, du, dv);
            ASSERT_EQ(a, b) << kind.name << " w " << w << " h " << h << " count " << count << " u " << u << " v "
                            << v << " du " << du << " dv " << dv;
        }
    }
}

TEST(GroundSpans, FastShadeSpanMatchesPortable)
{
    Rng rng;
    const int sides[] = {2, 3, 5, 17, 33, 257};
    for (int round = 0; round < 3000; round++) {
        int S = sides[rng.range(0, 5)];
        std::vector<uint8_t> shading((size_t)S * S * 3);
        for (uint8_t &b : shading)
            b = rng.byte();
        int count = rng.range(0, 3) == 0 ? rng.range(200, 700) : rng.range(1, 37); // several passes, odd widths
        std::vector<uint8_t> a((size_t)count * 3);
        for (uint8_t &b : a)
            b = rng.byte();
        std::vector<uint8_t> b = a;
        int u = random_position(rng, S), v = random_position(rng, S), du = random_step(rng);
        ground_shade_span(a.data(), count, shading.data(), S, u, v, du);
        mmx_shade_span(b.data(), count, shading.data(), S, u, v, du);
        ASSERT_EQ(a, b) << "S " << S << " count " << count << " u " << u << " v " << v << " du " << du;
    }
    // Columns further apart than one vector pass holds: two rows of a wide grid are all that is read.
    const int S = 3000;
    std::vector<uint8_t> rows((size_t)S * 2 * 3);
    for (uint8_t &b : rows)
        b = rng.byte();
    std::vector<uint8_t> a(300 * 3, 200), b = a;
    ground_shade_span(a.data(), 300, rows.data(), S, 0, 0, 20 * 65536);
    mmx_shade_span(b.data(), 300, rows.data(), S, 0, 0, 20 * 65536);
    EXPECT_EQ(a, b);
}

// One texel (r, g, b, alpha) repeated over a 2 x 2 picture with its levels.
std::vector<uint8_t> uniform_chain(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha)
{
    std::vector<uint8_t> p;
    for (int a = w, c = h;; a = a > 1 ? a / 2 : 1, c = c > 1 ? c / 2 : 1) {
        for (int i = 0; i < a * c; i++)
            p.insert(p.end(), {r, g, b, alpha});
        if (a == 1 && c == 1)
            break;
    }
    return p;
}

TEST(GroundSpans, BlendRule)
{
    struct Case {
        uint8_t alpha;
        uint8_t expect[3];
    } cases[] = {
        {0, {10, 100, 250}},   // left alone
        {255, {200, 0, 77}},   // replaced exactly
        {128, {105, 49, 163}}, // (200*128 + 10*127)/255 = 105, (0*128 + 100*127)/255 = 49, (77*128 + 250*127)/255 = 163
        {1, {10, 99, 249}},    // (200 + 10*254)/255 = 10, (100*254)/255 = 99, (77 + 250*254)/255 = 249
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> image = uniform_chain(2, 2, 200, 0, 77, c.alpha);
        for (BlendSpan span : {ground_blend_span_nearest, mmx_blend_span_nearest, ground_blend_span_bilinear,
                               mmx_blend_span_bilinear}) {
            uint8_t px[6] = {10, 100, 250, 10, 100, 250};
            span(px, 2, image.data(), 2, 2, 65536, 65536, 1000, 0);
            EXPECT_EQ(0, memcmp(px, c.expect, 3)) << "alpha " << (int)c.alpha;
            EXPECT_EQ(0, memcmp(px + 3, c.expect, 3)) << "alpha " << (int)c.alpha;
        }
    }
}

TEST(GroundSpans, BilinearClampsToThePicture)
{
    // 2 x 2: red, green / blue, white, opaque. Far outside every corner the corner texel's weight is
    // 255/256 per axis (the clamp stops one 1/256 before the last texel).
    const uint8_t image[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    struct Case {
        int u, v;
        uint8_t expect[3];
    } cases[] = {
        {-10 * 65536, -10 * 65536, {255, 0, 0}},
        {32768, 32768, {255, 0, 0}},              // the first texel's centre
        {65536, 32768, {127, 127, 0}},            // half way to green along the row
        {10 * 65536, -10 * 65536, {0, 254, 0}},   // (255 * 255 * 256) >> 16 = 254 of green, 255 * 1 * 256 >> 16 = 0 red
        {-10 * 65536, 10 * 65536, {0, 0, 254}},
        {10 * 65536, 10 * 65536, {253, 254, 254}}, // 255 * 65026 >> 16 red, 255 * 65280 >> 16 green and blue
    };
    for (const Case &c : cases)
        for (BlendSpan span : {ground_blend_span_bilinear, mmx_blend_span_bilinear}) {
            uint8_t px[3] = {9, 9, 9};
            span(px, 1, image, 2, 2, c.u, c.v, 0, 0);
            EXPECT_EQ(0, memcmp(px, c.expect, 3))
                << c.u << "," << c.v << " -> " << (int)px[0] << " " << (int)px[1] << " " << (int)px[2];
        }

    // A level one texel wide (and one texel high) repeats its one column: the reads stay inside the
    // picture wherever the span starts or steps (the sanitizer run would catch a stray read).
    const std::vector<uint8_t> tall = {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255}; // 1 x 3, no more
    for (BlendSpan span : {ground_blend_span_bilinear, mmx_blend_span_bilinear}) {
        uint8_t px[3 * 8];
        memset(px, 7, sizeof px);
        span(px, 8, tall.data(), 1, 3, -5 * 65536, 0, 3 * 65536, 32768);
        // Half a texel back, v runs -0.5, 0, 0.5, 1, 1.5, 2, ... texels: clamped at 0, then blended, then
        // held at 2 - 1/256.
        const uint8_t expect[8] = {0, 0, 50, 100, 150, 199, 199, 199};
        for (int n = 0; n < 8; n++)
            EXPECT_EQ(px[n * 3], expect[n]) << "pixel " << n;
        uint8_t one[3] = {1, 2, 3};
        const uint8_t dot[4] = {40, 50, 60, 255};
        span(one, 1, dot, 1, 1, 123456789, -987654, 0, 0);
        EXPECT_EQ(one[0], 40);
        EXPECT_EQ(one[2], 60);
    }
}

TEST(GroundSpans, ShadingMultipliesAtDoubleScale)
{
    struct Case {
        uint8_t shade, pixel, expect;
    } cases[] = {
        {128, 77, 77},   // 1.0 leaves the pixel
        {128, 255, 255},
        {255, 100, 199}, // 100 * 255 / 128 = 199.2
        {255, 200, 255}, // saturates
        {64, 201, 100},  // half
        {0, 180, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> shading(3 * 3 * 3, c.shade);
        for (auto span : {ground_shade_span, mmx_shade_span}) {
            uint8_t px[9] = {c.pixel, c.pixel, c.pixel, c.pixel, c.pixel, c.pixel, c.pixel, c.pixel, c.pixel};
            span(px, 3, shading.data(), 3, 12345, 54321, 40000);
            for (uint8_t p : px)
                EXPECT_EQ(p, c.expect) << "shade " << (int)c.shade << " pixel " << (int)c.pixel;
        }
    }
}

// --- The rasteriser ---

// Covered pixels of a T x T picture after drawing an opaque white quad over black.
std::vector<int> coverage(int T, GroundVec2 top, GroundVec2 left, GroundVec2 bottom, GroundVec2 right)
{
    std::vector<uint8_t> pixels((size_t)T * T * 3, 0);
    std::vector<uint8_t> image = uniform_chain(2, 2, 255, 255, 255, 255);
    ground_raster_quad(pixels.data(), T, image.data(), 2, 2, top, left, bottom, right, left, {0.1f, 0.0f},
                       {0.0f, 0.1f});
    std::vector<int> mask((size_t)T * T);
    for (size_t n = 0; n < mask.size(); n++)
        mask[n] = pixels[n * 3] == 255;
    return mask;
}

TEST(GroundRaster, EdgeRulesOfAxisAlignedQuads)
{
    // Rectangles x0..x1 by y0..y1 on an 8 x 8 picture and the pixel rows and columns they cover: a
    // centre on the top or left edge is out, on the bottom or right edge in.
    struct Case {
        float x0, y0, x1, y1;
        int col0, col1, row0, row1; // col1 < col0 when nothing is drawn
    } cases[] = {
        {1.5f, 1.5f, 3.5f, 3.5f, 2, 3, 2, 3},
        {1.2f, 0.4f, 3.7f, 2.6f, 1, 3, 0, 2},
        {-5.0f, -5.0f, 2.5f, 100.0f, 0, 2, 0, 7},
        {7.6f, 0.0f, 20.0f, 8.0f, 1, 0, 0, 7},   // right of the picture
        {2.6f, 0.0f, 3.4f, 8.0f, 1, 0, 0, 7},    // between two centres
        {0.0f, 2.5f, 8.0f, 2.5f, 1, 0, 0, 7},    // no height
        {0.0f, -3.0f, 8.0f, 0.5f, 0, 7, 0, 0},   // ends on the first row's centres
    };
    for (const Case &c : cases) {
        // Corner order of an unrotated rectangle: top = top right, left = top left, bottom = bottom left.
        std::vector<int> mask = coverage(8, {c.x1, c.y0}, {c.x0, c.y0}, {c.x0, c.y1}, {c.x1, c.y1});
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                bool in = c.col1 >= c.col0 && x >= c.col0 && x <= c.col1 && y >= c.row0 && y <= c.row1;
                EXPECT_EQ(mask[y * 8 + x], in ? 1 : 0) << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1
                                                       << " at " << x << "," << y;
            }
    }
}

TEST(GroundRaster, BadCornersDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> pixels(8 * 8 * 3, 0);
    std::vector<uint8_t> image = uniform_chain(2, 2, 255, 255, 255, 255);
    ground_raster_quad(pixels.data(), 8, image.data(), 2, 2, {nan, 0}, {0, 0}, {0, 8}, {8, 8}, {0, 0}, {1, 0},
                       {0, 1});
    ground_raster_quad(pixels.data(), 8, image.data(), 2, 2, {8, -inf}, {0, 0}, {0, inf}, {8, 8}, {0, 0}, {1, 0},
                       {0, 1});
    // Steps too large for 16.16 saturate; the reads stay clamped.
    ground_raster_quad(pixels.data(), 8, image.data(), 2, 2, {8, 0}, {0, 0}, {0, 8}, {8, 8}, {0, 0}, {1e30f, 0},
                       {0, -1e30f});
    int lit = 0;
    for (size_t n = 0; n < pixels.size(); n += 3)
        lit += pixels[n] == 255;
    EXPECT_EQ(lit, 64);
}

// --- Composed blocks ---

// Tiles are 4 feet (spacing 2); the squares below start at tile (0, 0) unless said otherwise.
struct ComposeTest : TerrainTest {
    RunOptions saved_options;
    int saved_mmx = 0;
    std::vector<std::vector<uint8_t>> pictures;
    void SetUp() override
    {
        TerrainTest::SetUp();
        saved_options = g_run_options;
        saved_mmx = g_mmx;
        g_run_options.ground_texture_detail = 6;
        g_run_options.ground_mipmaps = 0;
        t->render_mode = 1;
        t->block_size = 32;
        memset(t->shading, 128, terrain_sample_count(t->detail_level) * 3);
        decal_bins_setup(t);
    }
    void TearDown() override
    {
        decal_bins_free(t);
        for (int n = 0; n < TERRAIN_MAX_TILES; n++)
            t->tile_images[n] = nullptr;
        g_run_options = saved_options;
        g_mmx = saved_mmx;
        TerrainTest::TearDown();
    }
    const uint8_t *keep(std::vector<uint8_t> p)
    {
        pictures.push_back(std::move(p));
        return pictures.back().data();
    }
    void set_tile(int tile, std::vector<uint8_t> chain, int w, int h)
    {
        t->tile_images[tile] = (unsigned char *)keep(std::move(chain));
        t->tile_image_width[tile] = w;
        t->tile_image_height[tile] = h;
    }
    void set_cell(int i, int k, int tile) { t->tilemap[i + terrain_tiles_side(t->detail_level) * k] = (uint8_t)tile; }
    int add_decal(float x, float z, float size, float aspect, float angle, std::vector<uint8_t> chain, int w, int h)
    {
        Decal d{};
        d.image = (unsigned char *)keep(std::move(chain));
        d.width = w;
        d.height = h;
        d.x = x;
        d.z = z;
        d.size = size;
        d.aspect = aspect;
        d.angle = angle;
        decal_update_trig(&d);
        EXPECT_TRUE(grow_array_append(&t->decals, &d));
        decal_bins_insert(t, t->decals.count - 1);
        return t->decals.count - 1;
    }
    const uint8_t *pixel(int x, int y) const { return t->block_buffer + ((size_t)y * t->block_size + x) * 3; }
    std::vector<uint8_t> picture() const
    {
        return std::vector<uint8_t>(t->block_buffer, t->block_buffer + (size_t)t->block_size * t->block_size * 3);
    }
};

// A chain of w x h whose texel (i, j) of level L is (i, j, marker + L), opaque.
std::vector<uint8_t> coded_chain(int w, int h, int marker)
{
    std::vector<uint8_t> p;
    for (int L = 0, a = w, b = h;; L++, a = a > 1 ? a / 2 : 1, b = b > 1 ? b / 2 : 1) {
        for (int j = 0; j < b; j++)
            for (int i = 0; i < a; i++)
                p.insert(p.end(), {(uint8_t)i, (uint8_t)j, (uint8_t)(marker + L), 255});
        if (a == 1 && b == 1)
            break;
    }
    return p;
}

TEST_F(ComposeTest, TileCellsAgainstHandComputedTexels)
{
    // A 2 x 2 square from tile (4, 6) at 32 pixels: 16 pixels per cell. Texel columns per pixel,
    // truncate(((p + 0.5) * du + w / 16) * 65536) stepped by truncate(du * 65536), worked out by hand:
    // du = 0.875 (a 16-texel level: the inner 7/8, texels 1..14, 4 and 11 twice) and du = 0.4375 (an
    // 8-texel picture magnified).
    const int level_map[16] = {1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 13, 14};
    const int magnified_map[16] = {0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 5, 6, 6, 7};
    set_tile(1, coded_chain(16, 16, 100), 16, 16); // level 0 used
    set_tile(2, coded_chain(64, 64, 200), 64, 64); // du 3.5 -> 1.75 -> 0.875: level 2
    set_tile(3, coded_chain(8, 8, 50), 8, 8);      // du 0.4375: level 0
    set_cell(4, 6, 1);
    set_cell(5, 6, 2);
    set_cell(4, 7, 3);
    set_cell(5, 7, 9); // a tile without a picture: black
    memset(t->block_buffer, 99, 32 * 32 * 3);
    t->composited_count = 0;
    for (int mmx : {0, 1}) {
        g_mmx = mmx;
        ASSERT_TRUE(ground_compose_block(t, 0, 4, 6, 2));
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                const uint8_t *p = pixel(x, y);
                int lx = x % 16, ly = y % 16;
                int r, g, b;
                if (x < 16 && y < 16)
                    r = level_map[lx], g = level_map[ly], b = 100;
                else if (y < 16)
                    r = level_map[lx], g = level_map[ly], b = 202;
                else if (x < 16)
                    r = magnified_map[lx], g = magnified_map[ly], b = 50;
                else
                    r = g = b = 0;
                ASSERT_EQ(p[0], r) << x << "," << y;
                ASSERT_EQ(p[1], g) << x << "," << y;
                ASSERT_EQ(p[2], b) << x << "," << y;
            }
    }
    EXPECT_EQ(t->composited_count, 8); // four cells per call, no decals listed
}

TEST_F(ComposeTest, ShadingSampledBilinearly)
{
    // Tiles of colour 100 over a 2 x 2 square at tile (3, 5); one shading sample of 255 among 128s at
    // height sample (7, 11), the centre of the square's first cell. 1/8 of a height cell per pixel.
    std::vector<uint8_t> grey = uniform_chain(4, 4, 100, 100, 100, 255);
    set_tile(1, grey, 4, 4);
    for (int k = 5; k < 7; k++)
        for (int i = 3; i < 5; i++)
            set_cell(i, k, 1);
    uint8_t *s = t->shading + ((size_t)11 * t->size + 7) * 3;
    s[0] = s[1] = s[2] = 255;
    struct Case {
        int x, y, expect;
    } cases[] = {
        {8, 8, 199},   // on the sample: 100 * 255 / 128
        {12, 8, 149},  // half way right: (255 + 128) / 2 weights, 100 * 383 * 32768 >> 23
        {4, 4, 124},   // half way both ways: 100 * (3 * 128 + 255) * 16384 >> 23
        {8, 16, 100},  // the next sample down is 128 again
        {0, 0, 100},
        {31, 31, 100},
    };
    for (int mmx : {0, 1}) {
        g_mmx = mmx;
        ASSERT_TRUE(ground_compose_block(t, 0, 3, 5, 2));
        for (const Case &c : cases)
            for (int ch = 0; ch < 3; ch++)
                EXPECT_EQ(pixel(c.x, c.y)[ch], c.expect) << "mmx " << mmx << " at " << c.x << "," << c.y;
    }
}

TEST_F(ComposeTest, DecalsInEveryCornerOrder)
{
    // A 1.7 : 1 opaque decal of length 5 feet over the 8-foot square (4 pixels a foot), turned through
    // every eighth of a turn and a little either side: the pixels whose centres lie inside it are
    // white, the others black. Centres within 0.02 pixels of an edge are not judged.
    std::vector<uint8_t> white = uniform_chain(4, 4, 255, 255, 255, 255);
    const float cx = 4.1f, cz = 3.9f, size = 5.0f, aspect = 1.7f;
    const float pi = 3.14159265f;
    for (int step = 0; step < 16; step++)
        for (float offset : {0.0f, 0.002f, -0.002f, 0.3f}) {
            float angle = step * pi / 8 + offset;
            decal_bins_free(t);
            decal_bins_setup(t);
            add_decal(cx, cz, size, aspect, angle, white, 4, 4);
            const Decal *d = (const Decal *)grow_array_at(&t->decals, 0);
            ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
            int judged = 0;
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++) {
                    double px = (x + 0.5) / 4.0 - cx, pz = (y + 0.5) / 4.0 - cz;
                    double along_u = px * d->cos_angle - pz * d->sin_angle; // the decal's width axis
                    double along_v = px * d->sin_angle + pz * d->cos_angle; // its length axis
                    double mu = aspect * size / 2 - std::fabs(along_u), mv = size / 2 - std::fabs(along_v);
                    if (std::fabs(mu) < 0.005 || std::fabs(mv) < 0.005)
                        continue;
                    judged++;
                    int expect = mu > 0 && mv > 0 ? 255 : 0;
                    ASSERT_EQ(pixel(x, y)[0], expect) << "angle " << angle << " at " << x << "," << y;
                }
            EXPECT_GT(judged, 1000);
        }
}

// However many decals lie over a block, it composes the first TERRAIN_BLOCK_DECALS of them by index,
// so its cost stays bounded; the limit is told once. With 300 opaque decals over the whole square, the
// picture is the 256th one's.
TEST_F(ComposeTest, ABlockComposesAtMostItsDecalLimit)
{
    for (int i = 0; i < TERRAIN_BLOCK_DECALS + 44; i++)
        add_decal(4, 4, 16, 1, 0, uniform_chain(4, 4, (uint8_t)(i & 255), (uint8_t)(i >> 8), 7, 255), 4, 4);
    int mark = g_message_ring.next;
    t->composited_count = 0;
    for (int pass = 0; pass < 2; pass++)
        ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
    EXPECT_EQ(t->composited_count, 2 * (4 + TERRAIN_BLOCK_DECALS));
    EXPECT_EQ(pixel(10, 20)[0], (uint8_t)((TERRAIN_BLOCK_DECALS - 1) & 255));
    EXPECT_EQ(pixel(10, 20)[1], (uint8_t)((TERRAIN_BLOCK_DECALS - 1) >> 8));
    EXPECT_EQ(g_message_ring.next - mark, 1);
    EXPECT_STREQ(g_message_ring.slots[mark], "A ground block lies under 300 decals: it shows the first 256");
}

TEST_F(ComposeTest, DecalsSharingAnEdgeCoverEachPixelOnce)
{
    // Two half-transparent decals side by side (and one pair on a pixel centre tie): once gives 128,
    // twice would give 191.
    std::vector<uint8_t> glass = uniform_chain(4, 4, 255, 255, 255, 128);
    for (float angle : {0.0f, 1.5707964f, 0.3f, 1.1f, 2.0f, 4.0f}) {
        for (float shift : {0.0f, 0.125f}) {
            decal_bins_free(t);
            decal_bins_setup(t);
            float ux = std::cos(angle), uz = -std::sin(angle);
            float x = 4.0f + shift, z = 4.0f;
            add_decal(x - ux * 1.5f, z - uz * 1.5f, 3.0f, 1.0f, angle, glass, 4, 4);
            add_decal(x + ux * 1.5f, z + uz * 1.5f, 3.0f, 1.0f, angle, glass, 4, 4);
            ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
            int once = 0;
            for (int y = 0; y < 32; y++)
                for (int x2 = 0; x2 < 32; x2++) {
                    int v = pixel(x2, y)[0];
                    ASSERT_TRUE(v == 0 || v == 128) << "angle " << angle << " at " << x2 << "," << y << ": " << v;
                    once += v == 128;
                }
            // The union is 6 x 3 feet = 18 square feet = 288 pixels, give or take its edges.
            EXPECT_NEAR(once, 288, 24) << "angle " << angle;
        }
    }
}

TEST_F(ComposeTest, AxisAlignedDecalOnPixelCentres)
{
    // Edges at 12.5 and 20.5 pixels both ways: columns and rows 13..20.
    add_decal(16.5f / 4, 16.5f / 4, 2.0f, 1.0f, 0.0f, uniform_chain(4, 4, 255, 255, 255, 255), 4, 4);
    ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            int expect = x >= 13 && x <= 20 && y >= 13 && y <= 20 ? 255 : 0;
            ASSERT_EQ(pixel(x, y)[0], expect) << x << "," << y;
        }
}

TEST_F(ComposeTest, DecalLevelAndFilter)
{
    // Level L of the decal is the uniform colour 10 * L (opaque). 64 texels over 8 pixels: steps of 8,
    // 4, 2, 1 texels a pixel, so level 3 at one texel a pixel. 64 texels over 40 pixels across but 10
    // along: two halvings for the length, level 2.
    std::vector<uint8_t> levels;
    for (int L = 0, s = 64; s >= 1; L++, s /= 2)
        for (int n = 0; n < s * s; n++)
            levels.insert(levels.end(), {(uint8_t)(10 * L), 0, 0, 255});
    add_decal(2.0f, 2.0f, 2.0f, 1.0f, 0.0f, levels, 64, 64); // 8 pixels
    add_decal(6.0f, 6.0f, 10.0f / 4, 4.0f, 0.0f, levels, 64, 64); // 40 by 10 pixels: across 1.6, along 6.4
    ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
    EXPECT_EQ(pixel(8, 8)[0], 30);
    EXPECT_EQ(pixel(24, 24)[0], 20);

    // Magnified: a 2 x 1 picture of 0 and 200 over 16 pixels is blended between its two texels.
    decal_bins_free(t);
    decal_bins_setup(t);
    std::vector<uint8_t> ramp = {0, 0, 0, 255, 200, 200, 200, 255, 100, 100, 100, 255};
    add_decal(4.0f, 4.0f, 4.0f, 1.0f, 0.0f, ramp, 2, 1);
    ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
    // Pixel x at u = (x - 8 + 0.5) / 8 texels; moved back half a texel: fx = (u - 0.5) * 256.
    EXPECT_EQ(pixel(8, 16)[0], 0);    // before the first centre: clamped
    EXPECT_EQ(pixel(15, 16)[0], 87);  // u = 0.9375: fx = 112, (200 * 112 * 256) >> 16 = 87
    EXPECT_EQ(pixel(23, 16)[0], 199); // past the last centre: clamped at 255/256 of it
}

TEST_F(ComposeTest, DecalsClippedAtTheSquare)
{
    // The square at tile (2, 2) (world 8..16 feet); decals crossing its corners and edges, one bigger
    // than it, one outside it but in the same bins. Nothing is written past the picture.
    std::vector<uint8_t> white = uniform_chain(8, 8, 255, 255, 255, 255);
    add_decal(8.0f, 8.0f, 4.0f, 1.0f, 0.7f, white, 8, 8);   // over the first corner
    add_decal(16.5f, 12.0f, 3.0f, 2.0f, 0.0f, white, 8, 8); // over the right edge
    add_decal(30.0f, 30.0f, 2.0f, 1.0f, 0.0f, white, 8, 8); // outside
    memset(t->block_buffer, 0xA5, 2 * 32 * 32 * 3);
    ASSERT_TRUE(ground_compose_block(t, 0, 2, 2, 2));
    for (size_t n = 32 * 32 * 3; n < 2 * 32 * 32 * 3; n++)
        ASSERT_EQ(t->block_buffer[n], 0xA5) << n;
    EXPECT_EQ(pixel(0, 0)[0], 255);
    EXPECT_EQ(pixel(31, 16)[0], 255); // the right-edge decal spans 13.5..19.5 feet: pixels 22..31 here
    EXPECT_EQ(pixel(22, 16)[0], 255);
    EXPECT_EQ(pixel(21, 16)[0], 0);
    EXPECT_EQ(pixel(31, 0)[0], 0);
    EXPECT_EQ(pixel(31, 31)[0], 0);

    // A decal far bigger than the square paints all of it.
    add_decal(12.0f, 12.0f, 500.0f, 1.0f, 0.2f, white, 8, 8);
    ASSERT_TRUE(ground_compose_block(t, 0, 2, 2, 2));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(pixel(x, y)[0], 255);
}

// Decals across the edges between the blocks of N = 7 (x = 256 ft and z = 256 ft): the blocks on either
// side and a square of the same scale straddling the edge compose every pixel alike, bit for bit, in the
// portable and the fast spans and at every block size, so no seam shows where two blocks meet. The
// decals include axis-aligned ones on quarter feet, whose texel boundaries fall on pixel centres.
TEST_F(ComposeTest, DecalAcrossABlockEdgeComposesAlikeOnBothSides)
{
    const struct {
        float x, z, size, aspect, angle;
        int w;
    } decals[] = {
        {255.25f, 40.0f, 10.0f, 1.0f, 0.0f, 64},   {256.75f, 90.0f, 14.0f, 1.0f, 0.0f, 128},
        {256.0f, 140.0f, 30.0f, 1.0f, 0.0f, 8},    {255.1f, 200.2f, 33.0f, 1.3f, 0.37f, 8},
        {257.9f, 300.4f, 21.0f, 0.7f, 1.1f, 64},   {253.0f, 360.0f, 9.0f, 1.0f, 0.2f, 256},
        {259.5f, 440.0f, 60.0f, 2.0f, -0.6f, 32},  {100.25f, 255.75f, 12.0f, 1.0f, 0.0f, 64},
        {180.0f, 256.5f, 25.0f, 0.8f, 2.3f, 16},   {420.3f, 257.1f, 40.0f, 1.0f, -1.2f, 128},
    };
    for (const auto &d : decals)
        add_decal(d.x, d.z, d.size, d.aspect, d.angle, coded_chain(d.w, d.w, 10), d.w, d.w);
    auto compose = [&](int x, int z, int size) {
        EXPECT_TRUE(ground_compose_block(t, 0, x, z, size));
        return picture();
    };
    for (int T : {64, 128, 256})
        for (int mmx : {0, 1}) {
            SCOPED_TRACE(T);
            SCOPED_TRACE(mmx);
            g_mmx = mmx;
            t->block_size = T;
            const auto at = [T](const std::vector<uint8_t> &p, int x, int y) { return &p[((size_t)y * T + x) * 3]; };
            // The edge at x = 256 ft in both rows of blocks, then the edge at z = 256 ft in both columns.
            for (int across : {0, 1})
                for (int lane : {0, 64}) {
                    const int h = T / 2;
                    std::vector<uint8_t> first = across ? compose(lane, 0, 64) : compose(0, lane, 64);
                    std::vector<uint8_t> second = across ? compose(lane, 64, 64) : compose(64, lane, 64);
                    std::vector<uint8_t> middle = across ? compose(lane, 32, 64) : compose(32, lane, 64);
                    int differ = 0, painted = 0;
                    for (int y = 0; y < T; y++)
                        for (int x = 0; x < T; x++) {
                            const int m = across ? y : x; // along the crossing
                            const std::vector<uint8_t> &side = m < h ? first : second;
                            const uint8_t *want = across ? at(side, x, m < h ? y + h : y - h)
                                                         : at(side, m < h ? x + h : x - h, y);
                            const uint8_t *got = at(middle, x, y);
                            differ += memcmp(got, want, 3) != 0;
                            painted += (m == h || m == h - 1) && (got[0] || got[1] || got[2]);
                        }
                    EXPECT_EQ(differ, 0) << (across ? "z" : "x") << " edge, lane " << lane;
                    EXPECT_GT(painted, 0) << "decals lie on the edge";
                }
        }
}

TEST_F(ComposeTest, OutsideDecalValuesAreSkipped)
{
    // Values a damaged track could bring: each such decal is skipped, the good one still drawn.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> white = uniform_chain(4, 4, 255, 255, 255, 255);
    add_decal(4.0f, 4.0f, 1.0f, 1.0f, 0.0f, white, 4, 4); // the good one
    struct Bad {
        float x, z, size, aspect, angle;
        int w, h;
    } bad[] = {
        {nan, 4, 2, 1, 0, 4, 4}, {4, 4, inf, 1, 0, 4, 4}, {4, 4, 2, 0, 0, 4, 4},     {4, 4, -2, 1, 0, 4, 4},
        {4, 4, 2, 1, nan, 4, 4}, {4, 4, 2, -1, 0, 4, 4},  {4, 4, 1e38f, 1e38f, 0, 4, 4}, {4, 4, 1e-30f, 1, 0, 4, 4},
        {4, 4, 2, 1, 0, 0, 4},   {4, 4, 2, 1, 0, 4, -3},  {4, 4, 2, 1, 0, 100000, 4},
    };
    for (const Bad &b : bad) {
        Decal d{};
        d.image = (unsigned char *)keep(uniform_chain(4, 4, 0, 255, 0, 255));
        d.width = b.w;
        d.height = b.h;
        d.x = b.x;
        d.z = b.z;
        d.size = b.size;
        d.aspect = b.aspect;
        d.angle = b.angle;
        decal_update_trig(&d);
        ASSERT_TRUE(grow_array_append(&t->decals, &d));
        // Bins of the good decal's place, whatever this one's footprint says.
        int n = t->decals.count - 1;
        for (auto &row : t->decal_bins)
            for (GrowArray &bin : row)
                grow_array_append(&bin, &n);
    }
    Decal none{};
    none.x = none.z = 4.0f;
    none.size = none.aspect = 1.0f;
    decal_update_trig(&none);
    ASSERT_TRUE(grow_array_append(&t->decals, &none)); // no picture
    int last = t->decals.count - 1;
    ASSERT_TRUE(grow_array_append(&t->decal_bins[0][0], &last));
    ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const uint8_t *p = pixel(x, y);
            int expect = x >= 14 && x <= 17 && y >= 14 && y <= 17 ? 255 : 0;
            ASSERT_EQ(p[0], expect) << x << "," << y;
            ASSERT_EQ(p[1], expect) << x << "," << y; // the green ones never drew
        }
}

TEST_F(ComposeTest, FastAndPortableBlocksAgree)
{
    // Random tiles, shading and decals of every kind (magnified, minified, rotated, half transparent,
    // one texel wide, over the edges) in the 128-pixel block of a 64-tile square and in a small ring cell.
    Rng rng;
    for (int n = 0; n < 4; n++) {
        int s = 8 << (n * 2);
        set_tile(n, random_chain(rng, s, s), s, s);
    }
    for (size_t n = 0; n < terrain_tilemap_bytes(t->detail_level); n++)
        t->tilemap[n] = (uint8_t)rng.range(0, 5);
    for (size_t n = 0; n < terrain_sample_count(t->detail_level) * 3; n++)
        t->shading[n] = (uint8_t)rng.range(60, 255);
    const int sides[] = {1, 2, 4, 16, 64};
    for (int n = 0; n < 60; n++) {
        int w = sides[rng.range(0, 4)], h = sides[rng.range(0, 4)];
        float x = (float)rng.range(-20, 280), z = (float)rng.range(-20, 280);
        float size = (float)rng.range(1, 400) / 8.0f, aspect = (float)rng.range(1, 40) / 10.0f;
        add_decal(x, z, size, aspect, (float)rng.range(0, 628) / 100.0f, random_chain(rng, w, h), w, h);
    }
    struct Square {
        int T, x, z, size;
    } squares[] = {{128, 0, 0, 64}, {128, 64, 0, 64}, {64, 10, 20, 4}, {128, 30, 33, 1}, {32, 0, 0, 64}};
    for (const Square &q : squares) {
        t->block_size = q.T;
        g_mmx = 0;
        ASSERT_TRUE(ground_compose_block(t, 0, q.x, q.z, q.size));
        std::vector<uint8_t> portable = picture();
        g_mmx = 1;
        ASSERT_TRUE(ground_compose_block(t, 0, q.x, q.z, q.size));
        ASSERT_EQ(portable, picture()) << "T " << q.T << " square " << q.x << "," << q.z << " size " << q.size;
    }
}

TEST_F(ComposeTest, Levels)
{
    // With mipmaps each level is the 2 x 2 sum >> 2 of the one before, down to 1 x 1; without, nothing
    // is written behind the picture.
    t->block_size = 8;
    Rng rng;
    set_tile(1, random_chain(rng, 16, 16), 16, 16);
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < 2; i++)
            set_cell(i, k, 1);
    memset(t->block_buffer, 0x5A, 1024);
    ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
    EXPECT_EQ(t->block_buffer[8 * 8 * 3], 0x5A);

    g_run_options.ground_mipmaps = 1;
    ASSERT_TRUE(ground_compose_block(t, 0, 0, 0, 2));
    EXPECT_EQ(ground_block_level_count(8), 4);
    const uint8_t *level = t->block_buffer;
    for (int s = 8; s > 1; s /= 2) {
        const uint8_t *next = level + s * s * 3;
        for (int y = 0; y < s / 2; y++)
            for (int x = 0; x < s / 2; x++)
                for (int c = 0; c < 3; c++) {
                    int sum = level[((2 * y) * s + 2 * x) * 3 + c] + level[((2 * y) * s + 2 * x + 1) * 3 + c] +
                              level[((2 * y + 1) * s + 2 * x) * 3 + c] + level[((2 * y + 1) * s + 2 * x + 1) * 3 + c];
                    ASSERT_EQ(next[(y * (s / 2) + x) * 3 + c], sum >> 2) << "side " << s;
                }
        level = next;
    }
    EXPECT_EQ(level[3], 0x5A); // nothing after the 1 x 1 level
    EXPECT_EQ(ground_build_block_levels(t->block_buffer, 8, 0), 1);
    EXPECT_EQ(ground_build_block_levels(t->block_buffer, 8, 1), 4);
    // No GL context here: the upload sends nothing.
    EXPECT_EQ(ground_upload_block(5, t->block_buffer, 8, 4), 0);
}

TEST_F(ComposeTest, Refusals)
{
    struct Case {
        int T, x, z, size;
    } cases[] = {{0, 0, 0, 2}, {512, 0, 0, 2}, {-4, 0, 0, 2}, {32, -1, 0, 2}, {32, 0, 127, 2},
                 {32, 127, 0, 2}, {32, 0, 0, 0}, {32, 0, 0, 129}, {32, 2147483647, 0, 2}};
    memset(t->block_buffer, 0x33, 64);
    int count = t->composited_count;
    for (const Case &c : cases) {
        t->block_size = c.T;
        EXPECT_EQ(ground_compose_block(t, 0, c.x, c.z, c.size), 0) << c.T << " " << c.x << " " << c.z << " " << c.size;
    }
    EXPECT_EQ(t->block_buffer[0], 0x33);
    EXPECT_EQ(t->composited_count, count);
    t->block_size = 32;
    EXPECT_EQ(ground_compose_block(t, 0, 126, 126, 2), 1); // the last square of the tilemap
}

TEST(GroundSpans, ProcessorTest)
{
    int saved = g_mmx;
    g_mmx = 0;
    cpu_detect_mmx();
#if defined(__x86_64__)
    EXPECT_EQ(g_mmx, 1);
#endif
    g_mmx = saved;
}

} // namespace
