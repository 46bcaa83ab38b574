// Text drawn through GL with the data folder's font: colours from escapes, the shadow, centring, and
// blank texts that leave the GL state alone.
#include "gfx/gfx_startup.h"
#include "gfx/font.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/number_plate.h"
#include "platform/wexl_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Draws text and a number plate with the real font and judges them by the pixels or texels read
// back. Set-up clears the window to white and scales the matrices so that one text unit is 64
// pixels, which lets a test turn a text position into a pixel by one multiplication and one
// addition. The frame is then copied, indexed from its lower left corner, and sorted into a few
// colour kinds that the tests count or locate. Window and font are shared by the suite, while
// matrices and background are set afresh for each test.
const int k_side = 256;
const float k_line = 64.0f; // pixels per line height
const int k_left = 8, k_bottom = 100;

struct TextGl : testing::Test {
    static WexlWindow *window;
    static void SetUpTestSuite()
    {
        window = wexl_open_gl_window("Kelvarro text test", k_side, k_side, 24, 8, 16, 0, 0);
        // Start-up and the font need a context, so nothing is loaded without one; SetUp then
        // reports the missing window for each test.
        if (!window)
            return;
        gfx_startup();
        font_load_all();
    }
    static void TearDownTestSuite()
    {
        if (window) {
            gfx_shutdown();
            wexl_close_gl_window(window);
        }
        window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(window, nullptr) << "no GL window (run under xvfb-run)";
        ASSERT_NE(g_font_main.texture, 0u) << "the data folder lacks font.png";
        glViewport(0, 0, k_side, k_side);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, k_side, 0, k_side, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The scale is given last and so acts first: text position (0.5, 0.5) becomes (32, 32) and
        // then pixel (40, 132).
        glTranslatef((float)k_left, (float)k_bottom, 0);
        glScalef(k_line, k_line, 1);
    }
    std::vector<unsigned char> read_back()
    {
        glFinish();
        std::vector<unsigned char> px((size_t)k_side * k_side * 3);
        // Rows are packed without padding, as the index arithmetic in at() expects.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_side, k_side, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    static const unsigned char *at(const std::vector<unsigned char> &px, int x, int y)
    {
        return &px[((size_t)y * k_side + x) * 3];
    }
};

WexlWindow *TextGl::window;

enum Kind { WHITE, RED, BLUE, GREY, OTHER };

// White is tested first with a strict limit; the others allow 40 steps per channel, so grey is 88
// to 168. Blends at glyph edges, such as a pink (255, 120, 120), fall through to OTHER and count
// as no ink.
Kind kind(const unsigned char *p)
{
    auto near = [](int v, int t) { return std::abs(v - t) <= 40; };
    if (p[0] > 240 && p[1] > 240 && p[2] > 240)
        return WHITE;
    if (near(p[0], 255) && near(p[1], 0) && near(p[2], 0))
        return RED;
    if (near(p[0], 0) && near(p[1], 0) && near(p[2], 255))
        return BLUE;
    if (near(p[0], 128) && near(p[1], 128) && near(p[2], 128))
        return GREY;
    return OTHER;
}

TEST_F(TextGl, ShadowedTextReadsBackInItsColours)
{
    const char *text = "\x1b[1;31mHHH\x1b[0mHHH";
    text_draw_shadowed(0, 0, 1, 1, text);
    const std::vector<unsigned char> px = read_back();
    const float adv = g_font_main.advances[(unsigned char)'H'] * k_line;
    // Six advances for six letters: the escape sequences must add no width.
    EXPECT_NEAR(text_width(text) * k_line, 6 * adv, 1e-3);
    // The crossbar of each H, at the middle of its cell and half a line up: bright red for the first
    // three, the caller's blue after the reset.
    const int bar_y = k_bottom + (int)(0.5f * k_line);
    for (int k = 0; k < 6; k++) {
        int x = k_left + (int)((k + 0.5f) * adv);
        int hits = 0;
        // Looks at seven rows around the expected height and asks for two, so the crossbar may sit
        // a little higher or lower or have soft edges.
        for (int dy = -3; dy <= 3; dy++)
            hits += kind(at(px, x, bar_y + dy)) == (k < 3 ? RED : BLUE);
        EXPECT_GE(hits, 2) << "H " << k;
    }
    // Right of the last stem on the crossbar's row: ink, then the shadow (black at half alpha over
    // white), then the paper.
    int last_ink = -1;
    for (int x = 0; x < k_side; x++)
        if (kind(at(px, x, bar_y)) == BLUE)
            last_ink = x;
    ASSERT_GT(last_ink, 0);
    // Two pixels right and two down of the ink is still inside the shadow; twelve to the right is
    // past it.
    EXPECT_EQ(kind(at(px, last_ink + 2, bar_y - 2)), GREY);
    EXPECT_EQ(kind(at(px, last_ink + 12, bar_y)), WHITE);
    // Nothing red beyond the third cell, nothing blue before it.
    for (int y = k_bottom; y < k_bottom + (int)k_line; y++)
        for (int x = 0; x < k_side; x++) {
            Kind c = kind(at(px, x, y));
            if (c == RED) {
                // One pixel of slack on either side allows for a glyph edge that falls between
                // pixels.
                ASSERT_LT(x, k_left + 3 * adv + 1) << x << "," << y;
            }
            if (c == BLUE) {
                ASSERT_GT(x, k_left + 3 * adv - 1) << x << "," << y;
            }
        }
}

TEST_F(TextGl, PlainTextHasNoShadowAndCentringCentres)
{
    // Drops the 8-pixel left margin of SetUp, so the span given below, 256 / 64 = 4 units, covers
    // the whole window and its middle is pixel 128.
    glLoadIdentity();
    glTranslatef(0, (float)k_bottom, 0);
    glScalef(k_line, k_line, 1);
    text_draw_centered(0, 0, 1, 1, 0, k_side / k_line, "HHH");
    const std::vector<unsigned char> px = read_back();
    // These start values are out of order on purpose: with no blue pixel found, last stays below
    // first and the assertion fails.
    int first = k_side, last = -1, grey = 0;
    for (int y = k_bottom; y < k_bottom + (int)k_line; y++)
        for (int x = 0; x < k_side; x++) {
            Kind c = kind(at(px, x, y));
            grey += c == GREY;
            if (c == BLUE) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    ASSERT_GT(last, first);
    EXPECT_NEAR((first + last) / 2.0, k_side / 2.0, 4.0);
    EXPECT_LT(grey, 40); // anti-aliased edges only
}

TEST_F(TextGl, BlankTextChangesNoState)
{
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    text_draw(1, 0, 0, 1, " \t\r\n ");
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // A visible letter does switch both on, which shows that the two checks above could have
    // failed.
    text_draw(1, 0, 0, 1, "x");
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(TextGl, NumberPlateTexture)
{
    const unsigned char bg[3] = {255, 255, 255}, fg[3] = {0, 0, 160};
    unsigned id = texture_make_number_plate("17", 128, 128, bg, fg);
    ASSERT_NE(id, 0u);
    glBindTexture(GL_TEXTURE_2D, id);
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 128);
    std::vector<unsigned char> texels(128 * 128 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    int ink = 0;
    // Counts texels in the plate's ink colour that are nearly opaque; the alpha test keeps out the
    // transparent surround.
    for (size_t i = 0; i < texels.size(); i += 4)
        ink += texels[i + 3] > 200 && texels[i + 2] == 160 && texels[i] == 0;
    EXPECT_GT(ink, 500);
    // Byte 3 is the alpha of the first texel, a corner of the plate.
    EXPECT_EQ(texels[3], 0); // the transparent ring
    glDeleteTextures(1, &id);
}

} // namespace
