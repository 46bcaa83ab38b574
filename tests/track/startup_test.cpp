// The track folder's start-up and shut-down: what track_startup sets up, the "--nommx" switch, what
// track_shutdown gives back, and the calls that refuse, saying why, when a step was missed.
#include "core/globals.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"
#include "track/ground_compose_internal.h"
#include "track/objects.h"
#include "track/shape_file.h"
#include "track/statue_grid.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_startup.h"
#include "track/shape_file_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string newest_message()
{
    return g_message_ring.slots[(g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS];
}

TEST(TrackStartup, SetsUpTheTerrainTheSpanRoutinesAndTheMergeBuffers)
{
    LogCapture log;
    g_terrain = nullptr;
    ASSERT_EQ(track_startup(0), 1);
    EXPECT_TRUE(track_started());
    EXPECT_EQ(g_terrain, &g_terrain_record);
    EXPECT_EQ(g_terrain->ring_centre_x, TERRAIN_RING_NOWHERE) << "the record starts reset";
    EXPECT_EQ(g_statue_merge[0].element_size, 4);
    EXPECT_EQ(g_statue_merge[1].element_size, 4);
    const int fast = __builtin_cpu_supports("mmx") ? 1 : 0;
    EXPECT_EQ(g_mmx, fast);
    EXPECT_EQ(log.has("This CPU does not have MMX!"), !fast);

    EXPECT_EQ(track_startup(0), 0) << "a second start-up is refused";
    EXPECT_EQ(newest_message(), "track_startup: the track folder is started already");
    EXPECT_TRUE(track_started());
    track_shutdown();
    EXPECT_FALSE(track_started());

    // "--nommx": the portable routines, and the log says the fast ones were passed over.
    ASSERT_EQ(track_startup(TRACK_STARTUP_NO_MMX), 1);
    EXPECT_EQ(g_mmx, 0);
    EXPECT_EQ(log.has("Ignoring MMX"), fast == 1);
    track_shutdown();
    track_shutdown(); // a second shut-down does nothing
}

TEST(TrackStartup, ShutdownGivesBackTheTrackTheListsAndTheShapeCache)
{
    const std::string dir = test_make_temp_dir("startup");
    const std::string shape = dir + "/one.shp";
    ASSERT_TRUE(test_write_text(shape, "1\n0 0 0 2 1 1 1\n"));
    ASSERT_EQ(track_startup(0), 1);
    ASSERT_TRUE(terrain_set_dimensions(g_terrain, 7, 2.0f));
    terrain_allocate_grids(g_terrain);
    statue_create(10, 0, 10, 0, nullptr, nullptr, shape.c_str());
    ASSERT_NE(g_statues.data, nullptr);
    ASSERT_EQ(shape_load(shape.c_str())->radius, 2.0f);
    g_track_path = "somewhere";

    track_shutdown();
    EXPECT_EQ(g_terrain, nullptr);
    EXPECT_EQ(g_track_path, nullptr);
    EXPECT_EQ(g_terrain_record.heights, nullptr);
    EXPECT_EQ(g_statues.data, nullptr) << "the statues and their shape copies";
    EXPECT_EQ(g_billboards.data, nullptr);
    EXPECT_EQ(g_statue_merge[0].data, nullptr);
    EXPECT_EQ(g_track_count, 0);
    // The cache was emptied: the file is read again.
    ASSERT_TRUE(test_write_text(shape, "1\n0 0 0 3 1 1 1\n"));
    CollisionShape *again = shape_load(shape.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->radius, 3.0f);
    shape_cache_free();
}

TEST(TrackStartup, CallsThatNeedAMissedStepRefuse)
{
    static int s_fake_window;
    struct Case {
        const char *what;
        bool started;
        bool window; // a game window is open, its GL never detected
        const char *message;
    } cases[] = {
        {"no start-up", false, false, "track_load: track_startup has not run"},
        {"a window without gfx_startup", true, true,
         "track_load: the game window's GL was not detected (gfx_startup has not run)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.started) {
            ASSERT_EQ(track_startup(0), 1);
        }
        if (c.window)
            g_window = reinterpret_cast<WexlWindow *>(&s_fake_window);
        g_track_path = "practice";
        EXPECT_EQ(track_load(), 0);
        EXPECT_EQ(newest_message(), c.message);
        EXPECT_EQ(g_track_path, nullptr) << "the next race start loads again";
        EXPECT_EQ(g_terrain_record.heights, nullptr) << "nothing was read";
        g_window = nullptr;
        track_shutdown();
    }
    // The statue pass of a rider before the start-up: no statues, and the log says why.
    EXPECT_EQ(statue_grid_gather(100, 100)->count, 0);
    EXPECT_EQ(newest_message(), "statue_grid_gather: track_startup has not run");
}

} // namespace
