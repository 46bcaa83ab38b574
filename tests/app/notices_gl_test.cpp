// The lines the loop draws over the view, drawn into a black frame and read back: "Paused" one line
// below the top while paused (not with "--hidden-pause"), "Warmup mode - collisions disabled" near the
// bottom while the local rider is viewed, connected, without a start place; both centred.
#include "app/app_internal.h"

#include "core/globals.h"
#include "game/race.h"
#include "game/shell.h"
#include "gfx/font.h"
#include "gfx/gl_funcs_internal.h"
#include "platform/wexl_window.h"
#include "render/projection.h"
#include "tests/track/track_gl_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int k_w = 640, k_h = 480;

struct Notices : testing::Test {
    static WexlWindow *window;
    static void SetUpTestSuite()
    {
        window = track_gl_window_open("Kelvarro notices test", k_w, k_h, nullptr);
        if (window)
            font_load_all();
    }
    static void TearDownTestSuite()
    {
        track_gl_window_close(window);
        window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(window, nullptr) << "no GL window (run under xvfb-run)";
        ASSERT_NE(g_font_main.texture, 0u) << "the data folder lacks font.png";
        app_loop_reset();
        net_link_reset();
    }
    void TearDown() override
    {
        g_paused = 0;
        net_link_reset();
        app_loop_reset();
    }
    // Where the white text fell: its rows counted from the top, and its mean column.
    struct Drawn {
        int top = k_h, bottom = -1;
        double mean_x = 0;
        bool any() const { return bottom >= 0; }
    };
    static Drawn draw()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_projection((float)k_w, (float)k_h, 90);
        loop_draw_notices();
        glFinish();
        std::vector<unsigned char> px((size_t)k_w * k_h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_w, k_h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        Drawn d;
        double sum_x = 0, n = 0;
        for (int y = 0; y < k_h; y++)
            for (int x = 0; x < k_w; x++) {
                const unsigned char *p = &px[((size_t)y * k_w + x) * 3];
                if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
                    int row = k_h - 1 - y;
                    d.top = row < d.top ? row : d.top;
                    d.bottom = row > d.bottom ? row : d.bottom;
                    sum_x += x;
                    n++;
                }
            }
        d.mean_x = n > 0 ? sum_x / n : 0;
        return d;
    }
};

WexlWindow *Notices::window;

TEST_F(Notices, PausedNearTheTopAndTheWarmUpLineNearTheBottom)
{
    const float line = k_h / 30.0f;
    struct Case {
        const char *what;
        int paused, pause_shown, viewed_local, connected, start_place;
        bool top, bottom;
    } cases[] = {
        {"paused", 1, 1, 0, 0, 0, true, false},
        {"paused with the line hidden", 1, 0, 0, 0, 0, false, false},
        {"racing", 0, 1, 1, 0, 0, false, false},
        {"warm-up, the local rider viewed", 0, 1, 1, 1, NO_RIDER, false, true},
        {"connected with a start place", 0, 1, 1, 1, 3, false, false},
        {"warm-up, another rider viewed", 0, 1, 0, 1, NO_RIDER, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_paused = c.paused;
        g_app.switches.pause_text_shown = c.pause_shown;
        g_app.viewed_local = c.viewed_local;
        g_net_link.connected = c.connected;
        g_net_link.start_place = c.start_place;
        Drawn d = draw();
        EXPECT_EQ(d.any(), c.top || c.bottom);
        if (!d.any())
            continue;
        // Within the text line the notice is on: line 1 or line 28 below the top line.
        const float first = c.top ? 1 * line : 28 * line;
        EXPECT_GE(d.top, (int)(first - 0.5f * line));
        EXPECT_LE(d.bottom, (int)(first + 1.5f * line));
        EXPECT_NEAR(d.mean_x, k_w / 2.0, k_w * 0.05);
    }
}

} // namespace
