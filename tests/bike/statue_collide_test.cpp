// Riders against statues through the statue grid: the ground pass first, the crash of a rider struck
// faster than 20 ft/s, the last-hit stamp, statues without a shape, camera-facing statues and a grid
// left stale by a change of the statue list.
#include "bike/statue_collide.h"

#include "bike/body_set.h"
#include "bike/shape_internal.h"
#include "track/objects.h"
#include "track/statue_grid.h"
#include "tests/bike/ride_fixture.h"
#include "tests/support/test_util.h"
#include "track/objects_internal.h"
#include "track/statue_grid_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct StatueCollideTest : RideTest {
    std::string folder;
    Bike *bike = nullptr;

    void SetUp() override
    {
        RideTest::SetUp();
        track_objects_init();
        statue_grid_init();
        folder = test_make_temp_dir("statues");
        bike = add_bike(100, 100);
        ASSERT_NE(bike, nullptr);
        g_tick = 500;
    }
    void TearDown() override
    {
        statue_grid_free();
        track_objects_free();
        RideTest::TearDown();
    }

    // A shape file with one sphere of radius r at (x, y, z) of the statue's frame.
    std::string sphere_file(const char *name, float x, float y, float z, float r)
    {
        std::string path = folder + "/" + name + ".shp";
        std::string text = "1\n" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                           std::to_string(r) + " 1 25000 2500\n";
        EXPECT_TRUE(test_write_text(path, text));
        return path;
    }
    // A statue whose sphere sits on the rider body, y measured from the ground under it.
    int statue_on_rider(const std::string &shape, float heading = 0)
    {
        const dReal *p = dBodyGetPosition(bike->bodies[BIKE_RIDER]);
        int i = statue_create((float)p[0], (float)p[1], (float)p[2], heading, nullptr, nullptr,
                              shape.empty() ? nullptr : shape.c_str());
        statue_grid_rebuild();
        return i;
    }
    Statue *statue(int i) { return (Statue *)grow_array_at(&g_statues, i); }
    void set_bike_velocity(float vz)
    {
        for (dBodyID b : bike->bodies)
            dBodySetLinearVel(b, 0, 0, vz);
    }
};

TEST_F(StatueCollideTest, AStatueStruckFasterThan20FtPerSecondCrashesTheRider)
{
    int s = statue_on_rider(sphere_file("ball", 0, 0, 0, 1.0f));
    struct Case {
        float speed;
        bool crash;
    } cases[] = {{19.9f, false}, {0, false}, {20.1f, true}, {-20.1f, true}};
    for (const Case &c : cases) {
        bike->crash_timer = 0;
        statue(s)->last_hit_tick = 0;
        set_bike_velocity(c.speed);
        track_collide_rider(bike);
        dJointGroupEmpty(g_physics.contacts);
        EXPECT_EQ(bike->crash_timer > 0, c.crash) << c.speed;
        EXPECT_EQ(statue(s)->last_hit_tick, 500) << c.speed;
    }
}

TEST_F(StatueCollideTest, TheStampStaysOnLaterTicksWithoutContact)
{
    int s = statue_on_rider(sphere_file("ball", 0, 0, 0, 1.0f));
    track_collide_rider(bike);
    dJointGroupEmpty(g_physics.contacts);
    EXPECT_EQ(statue(s)->last_hit_tick, 500);
    statue(s)->x += 30; // moved away without a rebuild: the grid still lists it, the test misses it
    g_tick = 600;
    track_collide_rider(bike);
    dJointGroupEmpty(g_physics.contacts);
    EXPECT_EQ(statue(s)->last_hit_tick, 500);
}

TEST_F(StatueCollideTest, TheGroundPassRunsFirst)
{
    bike_move(bike, 0, -0.05f, 0);
    bike->rear_contact.state.depth = 0;
    track_collide_rider(bike);
    dJointGroupEmpty(g_physics.contacts);
    EXPECT_GT(bike->rear_contact.state.depth, 0.0f);
}

TEST_F(StatueCollideTest, AStatueWithoutAShapeIsNeverCollided)
{
    int s = statue_on_rider("");
    ASSERT_EQ(statue(s)->shape, nullptr);
    set_bike_velocity(40);
    track_collide_rider(bike);
    dJointGroupEmpty(g_physics.contacts);
    EXPECT_EQ(statue(s)->last_hit_tick, 0);
    EXPECT_EQ(bike->crash_timer, 0);
}

// The sphere lies 3 ft along the statue's +x. Turned half round (heading pi), it lies on the other
// side; a camera-facing statue is collided unrotated whatever its stored orientation says.
TEST_F(StatueCollideTest, ACameraFacingStatueCollidesUnrotated)
{
    std::string shape = sphere_file("offset", 3, 0, 0, 1.0f);
    const dReal *p = dBodyGetPosition(bike->bodies[BIKE_RIDER]);
    const float half_turn[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    struct Case {
        const char *what;
        float facing;
        bool hit;
    } cases[] = {{"facing the camera", 8.0f, true}, {"turned half round", 0.0f, false}};
    for (const Case &c : cases) {
        track_objects_free();
        track_objects_init();
        int s = statue_create((float)p[0] - 3, (float)p[1], (float)p[2], 0, nullptr, nullptr, shape.c_str());
        memcpy(statue(s)->orientation, half_turn, sizeof half_turn);
        statue(s)->facing = c.facing;
        statue_grid_rebuild();
        track_collide_rider(bike);
        dJointGroupEmpty(g_physics.contacts);
        EXPECT_EQ(statue(s)->last_hit_tick == 500, c.hit) << c.what;
    }
}

// A rider on a cell border gathers several cells; the statues of each are collided, and a grid left
// behind by a smaller statue list is passed over without harm.
TEST_F(StatueCollideTest, SeveralCellsAndAStaleGrid)
{
    // W = 512: cell borders every 48 ft from 64; 112 is a border.
    bike_move(bike, 112 - (float)dBodyGetPosition(bike->bodies[BIKE_FRAME])[0], 0, 0);
    std::string ball = sphere_file("ball", 0, 0, 0, 1.0f);
    const dReal *p = dBodyGetPosition(bike->bodies[BIKE_RIDER]);
    int far = statue_create(400, 0, 400, 0, nullptr, nullptr, ball.c_str());
    int near = statue_create((float)p[0], (float)p[1], (float)p[2], 0, nullptr, nullptr, ball.c_str());
    statue_grid_rebuild();
    track_collide_rider(bike);
    dJointGroupEmpty(g_physics.contacts);
    EXPECT_EQ(statue(near)->last_hit_tick, 500);
    EXPECT_EQ(statue(far)->last_hit_tick, 0);
    track_objects_free();
    track_objects_init(); // the grid still lists statues 0 and 1
    track_collide_rider(bike);
    dJointGroupEmpty(g_physics.contacts);
    EXPECT_EQ(g_statues.count, 0);
    track_collide_rider(nullptr);
}

} // namespace
