// Races on the builder's sample tracks through the headless race harness: the track and bike folders
// are started once for the test binary (and the track stays loaded from test to test, as a player's
// second race on the same track finds it); each test starts from the offline defaults of the race.
#pragma once
#include "bike/bike_startup.h"
#include "bike/packed_state.h"
#include "bike/physics.h"
#include "bike/race_link.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/race_harness_internal.h"
#include "game/race_hooks.h"
#include "game/race_start.h"
#include "game/race_tick.h"
#include "game/settings.h"
#include "game/standings.h"
#include "track/objects.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <gtest/gtest.h>

#include <vector>

// The folders' start-up and shut-down around the whole binary.
struct RaceFolders : ::testing::Environment {
    void SetUp() override
    {
        ASSERT_TRUE(track_startup(0));
        ASSERT_TRUE(bike_startup());
    }
    void TearDown() override
    {
        race_harness_end();
        bike_shutdown();
        track_shutdown();
    }
};

struct RaceTrackTest : ::testing::Test {
    std::vector<int> lineup = std::vector<int>(RIDER_SLOTS, 0);

    void SetUp() override
    {
        net_link_reset();
        g_run_options = run_options_defaults();
        g_race_hooks = RaceHooks{nullptr, nullptr, nullptr, nullptr};
        ASSERT_TRUE(race_harness_choose_track("practice"));
    }
    void TearDown() override
    {
        race_free_riders();
        net_link_reset();
        g_time_trial = 0;
    }
    // A race of the lineup on the chosen track from race tick seed.
    bool start(int seed = 0, int timed_length = 0, int laps = 3)
    {
        return race_harness_start(lineup.data(), timed_length, laps, seed);
    }
    static int riders()
    {
        int n = 0;
        for (Bike *b : g_riders)
            n += b != nullptr;
        return n;
    }
};
