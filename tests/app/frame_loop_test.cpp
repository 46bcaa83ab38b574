// The frame loop's steps around the ticks: the view mode a pass allows, the engines' gain and the
// connected sound rules (on a fake network link), and the warp restart with its turned lineup.
#include "app/app_internal.h"

#include "bike/bike.h"
#include "game/lap_timing.h"
#include "game/shell.h"
#include "tests/game/race_track_fixture.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

struct FrameLoop : RaceTrackTest {
    void SetUp() override
    {
        RaceTrackTest::SetUp();
        settings_reset();
        shell_reset();
        app_loop_reset();
        g_menu_screen = MENU_NONE;
    }
    void TearDown() override
    {
        g_menu_screen = MENU_NONE;
        settings_reset();
        shell_reset();
        RaceTrackTest::TearDown();
    }
    // Slot 0 local, slots 1 and 2 computer riders, slot 0 viewed.
    void race()
    {
        lineup[0] = 1;
        lineup[1] = 2;
        lineup[2] = 2;
        ASSERT_TRUE(start());
        g_view_slot = 0;
        loop_take_viewed();
    }
};

TEST_F(FrameLoop, TheViewModeAPassAllows)
{
    race();
    struct Case {
        int view_slot; // 0 local, 1 a computer rider, 5 nobody
        bool loaded;
        int mode, allowed;
    } cases[] = {
        {0, true, 4, 0}, {0, true, 3, 3}, {0, true, 2, 2}, {0, true, 5, 0},
        {1, true, 4, 4}, {1, true, 3, 3}, {1, true, 5, 0},
        {5, true, 0, 4}, {5, true, 3, 4},
        {0, false, 0, 5}, {1, false, 4, 5},
    };
    const char *saved = g_track_path;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.view_slot << " " << c.loaded << " " << c.mode);
        g_view_slot = c.view_slot;
        g_track_path = c.loaded ? saved : nullptr;
        loop_take_viewed();
        g_view_mode = c.mode;
        loop_adjust_view_mode();
        EXPECT_EQ(g_view_mode, c.allowed);
    }
    g_track_path = saved;
}

TEST_F(FrameLoop, TheEnginesGain)
{
    race();
    g_settings.volume.value = 8;
    struct Case {
        int view_slot, paused, mode, menu;
        float gain;
    } cases[] = {
        {0, 0, 0, MENU_NONE, 0.8f},
        {0, 1, 0, MENU_NONE, 0.0f},  // paused
        {1, 0, 2, MENU_NONE, 0.0f},  // the editor
        {0, 0, 3, MENU_MAIN, 0.0f},  // a menu over the local rider
        {1, 0, 4, MENU_MAIN, 0.2f},  // a menu over a race being watched
    };
    for (const Case &c : cases) {
        g_view_slot = c.view_slot;
        loop_take_viewed();
        g_paused = c.paused;
        g_view_mode = c.mode;
        g_menu_screen = c.menu;
        EXPECT_FLOAT_EQ(engine_gain(), c.gain) << c.view_slot << " " << c.mode;
    }
}

TEST_F(FrameLoop, ConnectedRidersFallSilentByTheNetworkRules)
{
    race();
    // Offline every slot has the gain.
    for (int slot = 0; slot < 3; slot++)
        EXPECT_FLOAT_EQ(engine_slot_gain(slot, 0.5f), 0.5f);
    // The fake link: connected, the local rider in slot 0 with a start place, slots 1 and 2 received.
    g_net_link.connected = 1;
    g_net_link.local_slot = 0;
    g_net_link.start_place = 0;
    g_race.kinds[1] = g_race.kinds[2] = RIDER_REPLAYED;
    g_tick = 1000;
    g_net_link.last_state_tick[1] = 1000 - 127; // less than a second old
    g_net_link.last_state_tick[2] = 1000 - 128; // a second old
    EXPECT_FLOAT_EQ(engine_slot_gain(0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(engine_slot_gain(1, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(engine_slot_gain(2, 0.5f), 0.0f);
    // In warm-up (no start place) a local rider other than the viewed one is silent.
    g_net_link.start_place = NO_RIDER;
    g_race.kinds[2] = RIDER_LOCAL;
    EXPECT_FLOAT_EQ(engine_slot_gain(2, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(engine_slot_gain(0, 0.5f), 0.5f); // the viewed one
    net_link_reset();
}

TEST_F(FrameLoop, WarpTurnsTheLineupOnceTheLeaderHasRiddenTheFinalLap)
{
    race();
    g_app.switches.warp = 1;
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        g_app.lineup[slot] = lineup[slot];
    g_settings.laps.value = 2;
    ASSERT_EQ(g_race.final_lap, 3);
    Bike *leader = g_riders[g_race.running_order[0].slot];
    ASSERT_TRUE(leader);
    int p = 0;
    while (laps_of_positions(p) < 3)
        p++;
    // One position short of the final lap: the race goes on.
    leader->gates_passed = p - 1;
    int tick = g_tick;
    loop_after_ticks();
    EXPECT_EQ(g_tick, tick);
    EXPECT_EQ(g_race.final_lap, 3);
    leader->gates_passed = p;
    loop_after_ticks();
    // A new race from the settings, every code one slot on.
    EXPECT_EQ(g_race.final_lap, 2);
    EXPECT_EQ(g_app.lineup[0], 0);
    EXPECT_EQ(g_app.lineup[1], 1);
    EXPECT_EQ(g_app.lineup[3], 2);
    EXPECT_EQ(g_race.kinds[1], RIDER_LOCAL);
    EXPECT_TRUE(g_riders[3]);
    EXPECT_FALSE(g_riders[0]);
}

} // namespace
