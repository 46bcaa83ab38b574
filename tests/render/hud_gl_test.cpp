// The HUD and the overlay over a 20-rider race on the real driver: drawn over the chase view without
// GL errors, they change the picture where the tachometer, the pit board, the track map and the
// results board stand and leave its middle alone, and drawing them leaves every body of every rider
// as it was. KV_HUD_PNG=<path> saves the frame with the HUD, to look at.
#include "game/standings.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/render_stats.h"
#include "render/hud.h"
#include "tests/render/race_rig.h"
#include "tests/render/race_views.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int k_width = 640, k_height = 480;
const int k_riders = 20, k_viewed = 9;

std::vector<uint8_t> frame_pixels()
{
    std::vector<uint8_t> px((size_t)k_width * k_height * 3);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The share of pixels that differ between two frames in a rectangle of window pixels (y from the
// bottom edge).
double changed(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x0, int y0, int x1, int y1)
{
    int n = 0, total = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++, total++)
            n += memcmp(&a[((size_t)y * k_width + x) * 3], &b[((size_t)y * k_width + x) * 3], 3) != 0;
    return total ? (double)n / total : 0.0;
}

} // namespace

TEST(HudGl, DrawsOverTheRaceAndLeavesTheRaceAlone)
{
    WexlWindow *window = race_views_open(k_width, k_height, 3);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(g_hud_tach_texture, 0u) << "the builder's tachometer picture";
    ASSERT_NE(g_hud_shifter_texture, 0u);
    ASSERT_NE(g_hud_pitboard_texture, 0u);
    RaceRig rig;
    ASSERT_TRUE(rig.start("valley", k_riders));
    rig.run_past_the_drop(8);
    g_view_slot = k_viewed;
    race_views_reset(g_riders[k_viewed]);
    for (int t = 0; t < 64; t++)
        rig.tick();
    ASSERT_GT(g_race.running_order_count, 1);
    ASSERT_NE(g_track_map_texture, 0u) << "the sample track has a map";

    // The board as it stands once the results are final, the overlay's column and some messages.
    Bike *leader = g_riders[g_race.running_order[0].slot];
    leader->finished = 1;
    results_final = 1;
    results_order_count = g_race.running_order_count;
    memcpy(results_order, g_race.running_order, sizeof results_order);
    g_draw_fps = g_draw_time = 1;
    g_render_stats.shown = 1;
    g_frame_time_max = 1.0 / 60;
    print_message("Rider 12 joined");
    print_message("Rider 31 left the race");
    const std::vector<dReal> before = rig.bodies();

    race_view_draw(VIEW_CHASE);
    const std::vector<uint8_t> bare = frame_pixels();
    race_view_swap();
    race_view_draw(VIEW_CHASE);
    race_view_hud(VIEW_CHASE);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    const std::vector<uint8_t> hud = frame_pixels();
    if (const char *path = getenv("KV_HUD_PNG")) {
        EXPECT_TRUE(image_write_png_rgb_flipped(path, hud.data(), k_width, k_height));
    }
    race_view_swap();

    // Window pixels per view unit: the view's half height spans half the window.
    const float px = (float)k_height / 2.0f / g_view_extents.half_height, H = g_view_extents.half_height;
    const int tach = (int)(2.0f * 0.233402512737f * H * px), board = (int)(0.622717903981f * H * px);
    const int map = (int)(0.466805025473f * H * px);
    EXPECT_GT(changed(bare, hud, k_width - tach, 0, k_width, tach), 0.5) << "tachometer";
    EXPECT_GT(changed(bare, hud, 0, (int)(board * 0.2f), (int)(board * 0.9f), (int)(board * 0.75f)), 0.5)
        << "pit board";
    EXPECT_GT(changed(bare, hud, k_width - map, k_height - map, k_width, k_height), 0.5) << "track map";
    const int line = k_height / 50;
    EXPECT_GT(changed(bare, hud, 4, k_height - line * 10, line * 19, k_height - line * 2), 0.1) << "results board";
    EXPECT_LT(changed(bare, hud, k_width / 2 - 60, k_height / 2 - 40, k_width / 2 + 60, k_height / 2 + 40), 0.02)
        << "the middle of the picture is the race's";

    const std::vector<dReal> after = rig.bodies();
    EXPECT_EQ(memcmp(before.data(), after.data(), before.size() * sizeof(dReal)), 0) << "drawing changed the race";
    leader->finished = 0;
    results_final = 0;
    results_order_count = 0;
    g_draw_fps = g_draw_time = 0;
    g_render_stats.shown = 0;
    rig.stop();
    race_views_close(window);
}
