// Fonts without GL: glyphs cut by marker pixels, text widths, the escape handling of the quad layout,
// the software painter and number plates.
#include "core/core.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/number_plate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned char k_marker[4] = {255, 0, 255, 255};
const unsigned char k_clear[4] = {255, 255, 255, 0};

// A font picture with rows of cells: markers at each row's top-left in column 0 and at each cell start
// in the row's top line; every cell below its top line is filled with ink.
struct FontPicture {
    int width, height;
    std::vector<unsigned char> pixels;
    FontPicture(int w, int h) : width(w), height(h), pixels((size_t)font_chain_bytes(w, h))
    {
        for (int i = 0; i < w * h; i++)
            memcpy(&pixels[(size_t)i * 4], k_clear, 4);
    }
    unsigned char *at(int x, int y) { return &pixels[((size_t)y * width + x) * 4]; }
    void mark(int x, int y) { memcpy(at(x, y), k_marker, 4); }
    // One row of cells of the given widths starting at top, height rows tall; ink per cell.
    void row(int top, int rows, const std::vector<int> &cells, const unsigned char ink[4])
    {
        mark(0, top);
        int x = 0;
        for (int w : cells) {
            mark(x, top);
            for (int y = top + 1; y < top + rows && y < height; y++)
                for (int i = x; i < x + w && i < width; i++)
                    memcpy(at(i, y), ink, 4);
            x += w;
        }
    }
    // Hands a malloc'd copy to the font.
    void layout(Font *font, const char *charset)
    {
        unsigned char *copy = (unsigned char *)malloc(pixels.size());
        memcpy(copy, pixels.data(), pixels.size());
        font_layout(font, copy, width, height, charset);
    }
};

void expect_glyph(const Font &f, char c, int x0, int y0, int x1, int y1, int w, int h)
{
    const float *g = f.glyphs[(unsigned char)c];
    SCOPED_TRACE(std::string("glyph ") + c);
    EXPECT_FLOAT_EQ(g[0], (float)x0 / w);
    EXPECT_FLOAT_EQ(g[1], (float)y0 / h);
    EXPECT_FLOAT_EQ(g[2], (float)x1 / w);
    EXPECT_FLOAT_EQ(g[3], (float)y1 / h);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)c], (float)(x1 - x0) / (float)(y1 - y0));
}

TEST(FontLayout, CellsFromMarkersAcrossRowsAndBackToTheTop)
{
    const unsigned char ink[4] = {255, 255, 255, 200};
    FontPicture pic(16, 10);
    pic.row(0, 4, {5, 4, 7}, ink);  // A B C
    pic.row(4, 6, {7, 9}, ink);     // D E, the last row runs to the bottom edge
    Font f;
    pic.layout(&f, "ABCDE-F");
    expect_glyph(f, 'A', 0, 0, 5, 4, 16, 10);
    expect_glyph(f, 'B', 5, 0, 9, 4, 16, 10);
    expect_glyph(f, 'C', 9, 0, 16, 4, 16, 10);
    expect_glyph(f, 'D', 0, 4, 7, 10, 16, 10);
    expect_glyph(f, 'E', 7, 4, 16, 10, 16, 10);
    // After the bottom edge the cells start over at the top.
    expect_glyph(f, '-', 0, 0, 5, 4, 16, 10);
    expect_glyph(f, 'F', 5, 0, 9, 4, 16, 10);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)' '], f.advances[(unsigned char)'-']);
    // Characters outside the charset: empty glyph, advance 2/3.
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'Z'], 2.0f / 3.0f);
    EXPECT_EQ(f.glyphs[(unsigned char)'Z'][2], 0.0f);
    // Every marker became transparent white, the ink stayed.
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 16; x++)
            EXPECT_NE(memcmp(f.pixels + (y * 16 + x) * 4, k_marker, 4), 0) << x << "," << y;
    EXPECT_EQ(memcmp(f.pixels, k_clear, 4), 0);
    EXPECT_EQ(memcmp(f.pixels + (4 * 16 + 7) * 4, k_clear, 4), 0);
    EXPECT_EQ(memcmp(f.pixels + (5 * 16 + 7) * 4, ink, 4), 0);
    free(f.pixels);
}

TEST(FontLayout, MissingPictureLeavesAnEmptyFontWithAMessage)
{
    Font f;
    font_load(&f, "@no-such-font.png", "0123456789");
    EXPECT_EQ(f.pixels, nullptr);
    EXPECT_EQ(f.texture, 0u);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'0'], 2.0f / 3.0f);
    const char *last = g_message_ring.slots[(g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS];
    EXPECT_STREQ(last, "Can't open font '@no-such-font.png'");
}

// A main font with known advances: 'a' 0.5, 'b' 0.25, 'c' 0.75, '-' (and so the space) 0.25.
struct TextFixture : testing::Test {
    void SetUp() override
    {
        font_clear(&g_font_main);
        g_font_main.advances[(unsigned char)'a'] = 0.5f;
        g_font_main.advances[(unsigned char)'b'] = 0.25f;
        g_font_main.advances[(unsigned char)'c'] = 0.75f;
        g_font_main.advances[(unsigned char)'-'] = 0.25f;
        g_font_main.advances[(unsigned char)' '] = 0.25f;
        for (int i = 0; i < 4; i++)
            g_font_main.glyphs[(unsigned char)'a'][i] = 0.125f * (i + 1);
    }
    void TearDown() override { font_clear(&g_font_main); }
};

TEST_F(TextFixture, WidthsWithTabsLineBreaksAndEscapes)
{
    struct Case {
        const char *text;
        float width;
    } cases[] = {
        {"ab", 0.75f},
        {"ab\tc", 2.0f + 0.75f},   // tab to 8 spaces (2.0), then c
        {"\t\t", 4.0f},            // each tab strictly beyond the last stop
        {"aaaa\tb", 4.0f + 0.25f}, // "aaaa" ends on the stop at 2.0: the tab goes on to 4.0
        {"abc\n", 0.0f},
        {"ab\nc", 0.75f},
        {"abc\ra", 0.5f},
        {"\x1b[1;31ma\x1b[0mb", 0.75f},
        {"a\x1b[", 0.5f}, // ends inside an escape sequence
        {"Z", 2.0f / 3.0f},
        {"a b", 1.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(text_width(c.text), c.width) << c.text;
}

struct Captured {
    std::vector<float> colours;   // one RGBA per quad
    std::vector<float> lefts;     // x of each quad's first vertex
    std::vector<float> bottoms;   // y of each quad's lower edge
    std::vector<uint32_t> indices;
    std::vector<int> batches;
};

void capture(int n, const float *v, const float *, const uint32_t *idx, const float *col, void *user)
{
    Captured *c = (Captured *)user;
    c->batches.push_back(n);
    for (int i = 0; i < n; i++) {
        c->colours.insert(c->colours.end(), col + i * 16, col + i * 16 + 4);
        c->lefts.push_back(v[i * 12]);
        c->bottoms.push_back(v[i * 12 + 7]);
    }
    c->indices.insert(c->indices.end(), idx, idx + n * 6);
}

Captured emit(const char *text, int flags, float r = 0.1f, float g = 0.2f, float b = 0.3f, float a = 0.8f)
{
    Captured c;
    text_emit_quads(r, g, b, a, text, flags, capture, &c);
    return c;
}

void expect_colour(const Captured &c, int quad, float r, float g, float b, float a)
{
    SCOPED_TRACE("quad " + std::to_string(quad));
    ASSERT_LT((size_t)quad * 4 + 3, c.colours.size());
    EXPECT_FLOAT_EQ(c.colours[quad * 4 + 0], r);
    EXPECT_FLOAT_EQ(c.colours[quad * 4 + 1], g);
    EXPECT_FLOAT_EQ(c.colours[quad * 4 + 2], b);
    EXPECT_FLOAT_EQ(c.colours[quad * 4 + 3], a);
}

TEST_F(TextFixture, EscapeTable)
{
    // Bright red, then back to the caller's colour with ESC[0m and with ESC[m.
    Captured c = emit("\x1b[1;31ma\x1b[0ma\x1b[32ma\x1b[ma", TEXT_CALLER_COLOUR);
    ASSERT_EQ(c.colours.size(), 16u);
    expect_colour(c, 0, 1, 0, 0, 0.8f);
    expect_colour(c, 1, 0.1f, 0.2f, 0.3f, 0.8f);
    expect_colour(c, 2, 0, 0.75f, 0, 0.8f);
    expect_colour(c, 3, 0.1f, 0.2f, 0.3f, 0.8f);

    // Bold on the caller's colour lifts each channel by 0.25, capped at 1; 22 ends it.
    c = emit("\x1b[1ma\x1b[22ma", TEXT_CALLER_COLOUR, 0.9f, 0.5f, 0.5f, 1.0f);
    expect_colour(c, 0, 1.0f, 0.75f, 0.75f, 1.0f);
    expect_colour(c, 1, 0.9f, 0.5f, 0.5f, 1.0f);

    // The shadow pass: foreground codes leave the shadow black, background codes colour it.
    const int shadow = TEXT_CALLER_COLOUR | TEXT_SHADOW;
    c = emit("\x1b[31ma\x1b[41ma\x1b[1;47ma", shadow, 0, 0, 0, 0.4f);
    expect_colour(c, 0, 0, 0, 0, 0.4f);
    expect_colour(c, 1, 0.75f, 0, 0, 0.4f);
    expect_colour(c, 2, 1, 1, 1, 0.4f);
    // A reset inside the shadow pass keeps it a shadow pass.
    c = emit("\x1b[41ma\x1b[0m\x1b[32ma", shadow, 0, 0, 0, 0.4f);
    expect_colour(c, 0, 0.75f, 0, 0, 0.4f);
    expect_colour(c, 1, 0, 0, 0, 0.4f);

    // Palette flags without the caller's colour; escapes skipped with flag 64.
    c = emit("a", 9);
    expect_colour(c, 0, 1, 0, 0, 0.8f);
    c = emit("\x1b[32ma", TEXT_CALLER_COLOUR | TEXT_NO_ESCAPES);
    expect_colour(c, 0, 0.1f, 0.2f, 0.3f, 0.8f);
    // Other final bytes and unknown codes change nothing.
    c = emit("\x1b[31Ka\x1b[99ma\x1b(Ba", TEXT_CALLER_COLOUR);
    ASSERT_EQ(c.colours.size(), 12u);
    for (int q = 0; q < 3; q++)
        expect_colour(c, q, 0.1f, 0.2f, 0.3f, 0.8f);
}

TEST_F(TextFixture, QuadsAdvanceOverBlanksTabsAndLines)
{
    Captured c = emit("  a\tb\nc\rab", TEXT_CALLER_COLOUR);
    ASSERT_EQ(c.lefts.size(), 5u);
    EXPECT_FLOAT_EQ(c.lefts[0], 0.5f);  // two blanks of 0.25
    EXPECT_FLOAT_EQ(c.lefts[1], 2.0f);  // the tab stop
    EXPECT_FLOAT_EQ(c.lefts[2], 0.0f);  // next line
    EXPECT_FLOAT_EQ(c.bottoms[2], -1.0f);
    EXPECT_FLOAT_EQ(c.lefts[3], 0.0f);  // carriage return
    EXPECT_FLOAT_EQ(c.lefts[4], 0.5f);
    EXPECT_FLOAT_EQ(c.bottoms[4], -1.0f);
    // Two triangles (2, 1, 0) and (2, 3, 1) per quad.
    const uint32_t first[12] = {2, 1, 0, 2, 3, 1, 6, 5, 4, 6, 7, 5};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(c.indices[i], first[i]);

    // Batches of 256 quads, each indexed from 0.
    std::string many(300, 'a');
    c = emit(many.c_str(), TEXT_CALLER_COLOUR);
    ASSERT_EQ(c.batches, (std::vector<int>{256, 44}));
    EXPECT_EQ(c.indices[256 * 6], 2u);
    EXPECT_FLOAT_EQ(c.lefts[299], 299 * 0.5f);
}

// Digit fonts for the painter: normal digits 20 px wide, condensed ones 10 px, both 30 px tall, ink
// black and opaque. The charset maps '0'..'9' to the cells in order.
struct PlateFixture : testing::Test {
    void SetUp() override
    {
        const unsigned char black[4] = {0, 0, 0, 255};
        FontPicture normal(200, 30), condensed(100, 30);
        normal.row(0, 30, std::vector<int>(10, 20), black);
        condensed.row(0, 30, std::vector<int>(10, 10), black);
        normal.layout(&g_font_numbers, "0123456789");
        condensed.layout(&g_font_numbers_condensed, "0123456789");
    }
    void TearDown() override
    {
        free(g_font_numbers.pixels);
        free(g_font_numbers_condensed.pixels);
        font_clear(&g_font_numbers);
        font_clear(&g_font_numbers_condensed);
    }
    // The columns of the image row where alpha is above 0.
    static std::pair<int, int> ink_columns(const unsigned char *px, int w, int y)
    {
        int first = -1, last = -1;
        for (int x = 0; x < w; x++)
            if (px[(y * w + x) * 4 + 3] > 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }
};

TEST_F(PlateFixture, NumbersAreCentredAndLongOnesCondensed)
{
    const int w = 64, h = 64;
    struct Case {
        const char *text;
        int first, last; // inked columns on a digit row
    } cases[] = {
        {"7", 22, 41},      // 20 px centred: 32 - 10
        {"123", 2, 61},     // 60 px < 72: normal digits
        {"1234", 12, 51},   // 80 px > 9/8 x 64 = 72: condensed, 40 px
        {"\x1b[1m12", 12, 51},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> img((size_t)w * h * 4, 255);
        for (int i = 0; i < w * h; i++)
            img[i * 4 + 3] = 0;
        text_render_to_image(img.data(), w, h, 1, 1, 1, 1, c.text);
        auto cols = ink_columns(img.data(), w, 32);
        EXPECT_EQ(cols.first, c.first) << c.text;
        EXPECT_EQ(cols.second, c.last) << c.text;
        // The cell's top line (a marker row, now clear) is row 17, the ink starts below it.
        EXPECT_EQ(img[(17 * w + 32) * 4 + 3], 0) << c.text;
        EXPECT_EQ(img[(18 * w + 32) * 4 + 3], 255) << c.text;
        EXPECT_EQ(img[(18 * w + 32) * 4 + 0], 0) << c.text;
    }
    // Without condensed digits a long number keeps the normal ones and is clipped.
    free(g_font_numbers_condensed.pixels);
    font_clear(&g_font_numbers_condensed);
    std::vector<unsigned char> img((size_t)w * h * 4, 0);
    text_render_to_image(img.data(), w, h, 1, 1, 1, 1, "1234");
    auto cols = ink_columns(img.data(), w, 32);
    EXPECT_EQ(cols.first, 0);
    EXPECT_EQ(cols.second, 63);
}

TEST_F(PlateFixture, PartialAlphaBlendsAndTints)
{
    // One half-covered digit: alpha 128, ink (0, 0, 0), tint (1, 0.5, 0), strength 1.
    unsigned char *px = g_font_numbers.pixels;
    for (int i = 0; i < g_font_numbers.width * g_font_numbers.height; i++)
        if (px[i * 4 + 3] == 255) {
            px[i * 4 + 0] = 255;
            px[i * 4 + 3] = 128;
        }
    std::vector<unsigned char> img(24 * 40 * 4);
    for (size_t i = 0; i < img.size(); i += 4) {
        img[i] = 0;
        img[i + 1] = 100;
        img[i + 2] = 200;
        img[i + 3] = 0;
    }
    text_render_to_image(img.data(), 24, 40, 1.0f, 0.5f, 0.0f, 1.0f, "0");
    const unsigned char *d = &img[(20 * 24 + 8) * 4];
    const float t = 128 / 255.0f;
    EXPECT_EQ(d[0], (int)(255 * (1.0f * t)));
    EXPECT_EQ(d[1], (int)(255 * (100 / 255.0f * (1 - t))));
    EXPECT_EQ(d[2], (int)(255 * (200 / 255.0f * (1 - t))));
    EXPECT_EQ(d[3], (int)(255 * t * t));
}

TEST_F(PlateFixture, PlatePaintsBackgroundForegroundAndAClearRing)
{
    const unsigned char bg[3] = {200, 10, 20}, fg[3] = {5, 60, 250};
    unsigned char *chain = number_plate_paint("42", 64, 64, bg, fg);
    ASSERT_NE(chain, nullptr);
    const unsigned char *paper = chain + (5 * 64 + 5) * 4;   // untouched: background, transparent
    const unsigned char *digit = chain + (32 * 64 + 20) * 4; // inside the "4"
    EXPECT_EQ(paper[0], 200);
    EXPECT_EQ(paper[1], 10);
    EXPECT_EQ(paper[2], 20);
    EXPECT_EQ(paper[3], 0);
    EXPECT_EQ(digit[0], 5);
    EXPECT_EQ(digit[1], 60);
    EXPECT_EQ(digit[2], 250);
    EXPECT_EQ(digit[3], 255);
    // The ring on every level is transparent white.
    unsigned char *level = chain;
    for (int side = 64; side >= 1; side /= 2) {
        for (int i = 0; i < side; i++) {
            const int ring[4][2] = {{i, 0}, {i, side - 1}, {0, i}, {side - 1, i}};
            for (auto &p : ring)
                ASSERT_EQ(memcmp(level + (p[1] * side + p[0]) * 4, k_clear, 4), 0) << side << " " << p[0] << "," << p[1];
        }
        level += side * side * 4;
    }
    // Level 1 averages the level below: a texel inside the digit keeps the foreground.
    const unsigned char *inner = chain + 64 * 64 * 4 + (16 * 32 + 10) * 4;
    EXPECT_EQ(inner[2], 250);
    free(chain);
    EXPECT_EQ(number_plate_paint("1", 0, 64, bg, fg), nullptr);
}

bool power_of_two(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The fonts that the data builder rasterised, read back through the file layer.
TEST(GeneratedFonts, CellsOfTheDataFolderFonts)
{
    Font f;
    font_load(&f, "@font.png", k_font_main_charset);
    ASSERT_NE(f.pixels, nullptr) << "the data folder lacks font.png";
    EXPECT_TRUE(power_of_two(f.width) && power_of_two(f.height)) << f.width << "x" << f.height;
    for (const char *c = k_font_main_charset; *c; c++) {
        const float *g = f.glyphs[(unsigned char)*c];
        SCOPED_TRACE(std::string("glyph ") + *c);
        EXPECT_GT(g[2], g[0]);
        EXPECT_NEAR((g[3] - g[1]) * f.height, 64.0f, 1e-3); // every row is 64 pixels tall
        EXPECT_GT(f.advances[(unsigned char)*c], 0.05f);
        EXPECT_LT(f.advances[(unsigned char)*c], 1.2f);
    }
    EXPECT_GT(f.advances[(unsigned char)'W'], f.advances[(unsigned char)'i']);
    EXPECT_GT(f.advances[(unsigned char)'m'], f.advances[(unsigned char)'l']);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)' '], f.advances[(unsigned char)'-']);
    // The glyph of 'H' has ink; no marker pixel is left.
    const float *h = f.glyphs[(unsigned char)'H'];
    int ink = 0;
    for (int y = (int)(h[1] * f.height); y < (int)(h[3] * f.height); y++)
        for (int x = (int)(h[0] * f.width); x < (int)(h[2] * f.width); x++)
            ink += f.pixels[(y * f.width + x) * 4 + 3] > 128;
    EXPECT_GT(ink, 100);
    for (int i = 0; i < f.width * f.height; i++)
        ASSERT_NE(memcmp(f.pixels + i * 4, k_marker, 4), 0);
    free(f.pixels);

    font_load(&g_font_numbers, "@numbers.png", "0123456789");
    font_load(&g_font_numbers_condensed, "@numbers-condensed.png", "0123456789");
    ASSERT_NE(g_font_numbers.pixels, nullptr);
    ASSERT_NE(g_font_numbers_condensed.pixels, nullptr);
    for (int d = 0; d < 10; d++) {
        EXPECT_NEAR(g_font_numbers.glyphs['0' + d][2] - g_font_numbers.glyphs['0' + d][0], 0.1f, 1e-5);
        EXPECT_LT(g_font_numbers_condensed.advances['0' + d], g_font_numbers.advances['0' + d]);
    }
    // On a bike's 128 x 128 plate two digits keep the normal font and three switch to condensed:
    // both stay inside the plate.
    const unsigned char bg[3] = {255, 255, 255}, fg[3] = {0, 0, 0};
    for (const char *number : {"12", "123"}) {
        unsigned char *chain = number_plate_paint(number, 128, 128, bg, fg);
        int first = 128, last = -1;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                if (chain[(y * 128 + x) * 4 + 3] > 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        EXPECT_GT(first, 1) << number;
        EXPECT_LT(last, 126) << number;
        EXPECT_GT(last - first, 80) << number;
        free(chain);
    }
    free(g_font_numbers.pixels);
    free(g_font_numbers_condensed.pixels);
    font_clear(&g_font_numbers);
    font_clear(&g_font_numbers_condensed);
}

} // namespace
