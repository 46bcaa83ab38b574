// The bike folder's start-up and shut-down: the physics world it makes and destroys, the crash delays
// it clears, and the calls that refuse, saying why, when a step was missed.
#include "bike/assembly.h"
#include "bike/bike_startup.h"
#include "bike/collision_pass.h"
#include "bike/crash.h"
#include "bike/physics.h"
#include "bike/tick_harness_internal.h"
#include "core/core.h"
#include "core/globals.h"
#include "track/track_startup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string newest_message()
{
    // `next` is the slot to be written next, so the newest message lies one behind it. Adding the
    // ring size before subtracting keeps the index from going negative: with `next` at 0 it gives
    // the last slot.
    return g_message_ring.slots[(g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS];
}

TEST(BikeStartup, MakesTheWorldAfterTheTrackAndDestroysItAgain)
{
    // Must come before track_startup below, since the refusal depends on the track not being up.
    EXPECT_EQ(bike_startup(), 0) << "the bikes ride on the track's terrain";
    EXPECT_EQ(newest_message(), "bike_startup: track_startup has not run");
    EXPECT_EQ(g_physics.world, nullptr);

    ASSERT_EQ(track_startup(0), 1);
    // A leftover delay planted on purpose: without it the zero check below could pass even if
    // bike_startup cleared nothing.
    g_crash_delays[3] = 77;
    ASSERT_EQ(bike_startup(), 1);
    EXPECT_TRUE(bike_started());
    ASSERT_NE(g_physics.world, nullptr);
    EXPECT_NE(g_physics.contacts, nullptr);
    dVector3 gravity;
    dWorldGetGravity(g_physics.world, gravity);
    EXPECT_EQ(gravity[0], 0.0);
    // -32 is exact in both float and double, so an exact comparison holds whichever dReal is.
    EXPECT_EQ(gravity[1], -32.0);
    EXPECT_EQ(gravity[2], 0.0);
    EXPECT_EQ(g_crash_delays[3], 0);
    EXPECT_EQ(bike_startup(), 0);
    EXPECT_EQ(newest_message(), "bike_startup: the bike folder is started already");

    // Taken down in the reverse order of starting, the bikes before the track they depend on.
    bike_shutdown();
    EXPECT_FALSE(bike_started());
    EXPECT_EQ(g_physics.world, nullptr);
    EXPECT_EQ(g_physics.contacts, nullptr);
    bike_shutdown(); // nothing the second time
    track_shutdown();
}

TEST(BikeStartup, CallsThatNeedTheWorldRefuseWithoutIt)
{
    // With the track up, bike_startup is the only start-up step missed.
    ASSERT_EQ(track_startup(0), 1);
    EXPECT_EQ(bike_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(newest_message(), "bike_create: bike_startup has not run");
    Bike *none[1] = {nullptr};
    EXPECT_EQ(bike_collision_pass(none, 1), 0);
    EXPECT_EQ(newest_message(), "bike_collision_pass: bike_startup has not run");
    // The counter is global, so it is compared with its value before the call, not with a fixed
    // number.
    const int tick = g_tick;
    EXPECT_EQ(harness_tick(none, 1, 0), 0);
    EXPECT_EQ(newest_message(), "harness_tick: bike_startup has not run");
    EXPECT_EQ(g_tick, tick) << "no tick was run";
    track_shutdown();
}

} // namespace
