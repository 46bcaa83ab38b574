// The builder's tracks loaded headless: a fresh file layer over the build's data folder, the track
// folder started with a terrain record of the test's own, render mode 1 (tile and decal pictures read
// as CPU pictures, so no GL is needed), and the track freed after each test.
#pragma once
#include "core/stream.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <gtest/gtest.h>

#include <memory>

struct TracksTest : ::testing::Test {
    std::unique_ptr<Terrain> owner{new Terrain()};
    void SetUp() override
    {
        vfs_reset_for_tests();
        ASSERT_TRUE(track_startup(0));
        terrain_reset(owner.get());
        g_terrain = owner.get();
        g_track_render_mode = 1;
    }
    void TearDown() override
    {
        track_free();
        track_shutdown();
    }
};
