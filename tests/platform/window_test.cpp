// Window parts that need no display: the fullscreen choice, window records and display requests.
#include "platform/window_internal.h"

#include <gtest/gtest.h>

namespace {

TEST(FullscreenChoice, PicksTheSmallestModeThatHoldsTheRequest)
{
    const DisplayMode three[] = {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {0, 0, 0}};
    const DisplayMode depths[] = {{1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {0, 0, 0}};
    const DisplayMode odd[] = {{1280, 720, 32}, {1000, 1000, 32}, {1100, 900, 32}, {0, 0, 0}};
    const DisplayMode none[] = {{0, 0, 0}};
    struct Case {
        const DisplayMode *modes;
        int w, h;
        int want_w, want_h;
        int desktop; // the pick is the desktop size
    } cases[] = {
        {three, 800, 600, 800, 600, 0},
        {three, 900, 600, 1024, 768, 0},
        {three, 2000, 2000, 1920, 1080, 1}, // none large enough: the desktop
        {three, 1, 1, 640, 480, 0},
        {three, 0, 0, 1920, 1080, 1},       // 0 x 0 asks for the desktop
        {three, 800, 0, 1920, 1080, 1},
        {depths, 700, 500, 800, 600, 0},    // equal sizes: the first wins, depth not compared
        {odd, 1000, 700, 1280, 720, 0},     // all three exceed by 300: the first
        {odd, 1050, 800, 1100, 900, 0},     // the only one both wide and high enough
        {none, 640, 480, 1920, 1080, 1},
        {nullptr, 640, 480, 1920, 1080, 1}, // no list at all
    };
    for (const Case &c : cases) {
        int w = -1, h = -1;
        int desktop = wexl_choose_fullscreen_size(c.modes, c.w, c.h, 1920, 1080, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
        EXPECT_EQ(desktop, c.desktop) << c.w << "x" << c.h;
    }
    // When the best mode is the desktop's own size it counts as the desktop.
    int w, h;
    EXPECT_EQ(wexl_choose_fullscreen_size(three, 1000, 700, 1024, 768, &w, &h), 1);
    EXPECT_EQ(w, 1024);
}

TEST(WindowRecord, HoldsTitleSizeAndFlags)
{
    WexlWindow *w = window_record_create("Kelvarro", 640, 480, 16 | WEXL_FULLSCREEN);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->title, "Kelvarro");
    EXPECT_EQ((const void *)w->title, (const void *)(w + 1));
    EXPECT_EQ(w->client_width, 640);
    EXPECT_EQ(w->client_height, 480);
    EXPECT_EQ(w->color_bits, 16);
    EXPECT_TRUE(w->mode_flags & WINDOW_MODE_FULLSCREEN);
    EXPECT_FALSE(w->mode_flags & WINDOW_MODE_THREADED);
    // A record without a system window draws no frames and swaps nothing.
    EXPECT_EQ(wexl_begin_frame(w), nullptr);
    EXPECT_EQ(wexl_end_frame(w), 0);
    EXPECT_EQ(wexl_window_handle(w), nullptr);
    EXPECT_EQ(wexl_axis_names(w)[0], nullptr);
    // A request is only noted; it is applied by the next pump of a real window.
    EXPECT_EQ(wexl_request_display_mode(w, 800, 600, WEXL_FULLSCREEN), 1);
    EXPECT_EQ(w->request_pending, 1);
    EXPECT_EQ(w->request_width, 800);
    window_record_free(w);
    wexl_close_window(nullptr);
    wexl_close_gl_window(nullptr);
}

}  // namespace
