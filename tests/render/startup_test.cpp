// The presentation's start-up sets its hooks (the track loader's loading screen and fog, the race
// start's engine sound and free camera) and the shut-down takes them back; headless, no title picture
// is asked for.
#include "game/race_hooks.h"
#include "render/broadcast.h"
#include "render/loading_screen.h"
#include "render/render_startup.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

TEST(RenderStartup, SetsAndTakesBackThePresentationHooks)
{
    ASSERT_EQ(render_startup(), 1);
    EXPECT_EQ(g_title_texture, 0u) << "no GL context";
    EXPECT_EQ(g_track_load_hooks.loading_screen, &render_loading_frame);
    EXPECT_NE(g_track_load_hooks.apply_fog, nullptr);
    ASSERT_NE(g_race_hooks.free_camera_reset, nullptr);
    EXPECT_NE(g_race_hooks.engine_sound_setup, nullptr);
    EXPECT_NE(g_race_hooks.engine_sound_free, nullptr);
    broadcast_reset();
    const float above[3] = {12, 34, 56};
    g_race_hooks.free_camera_reset(above);
    EXPECT_EQ(g_broadcast.free_camera.x, 12.0f);
    EXPECT_EQ(g_broadcast.free_camera.y, 34.0f);
    EXPECT_EQ(g_broadcast.free_camera.z, 56.0f);
    race_loading_screen("Loading"); // no window: logged only
    render_shutdown();
    EXPECT_EQ(g_track_load_hooks.loading_screen, nullptr);
    EXPECT_EQ(g_track_load_hooks.apply_fog, nullptr);
    EXPECT_EQ(g_race_hooks.free_camera_reset, nullptr);
    EXPECT_EQ(g_race_hooks.engine_sound_setup, nullptr);
    broadcast_reset();
}
