// The earth-moving vehicle: its zeroed record and starting pose, the wheel motors, the blade level's
// travel, each blade mode on the ground, the ground lock, poses that give no blade line, and a smoke
// run driving and cutting on the headless ground.
#include "bike/dozer.h"

#include "core/globals.h"
#include "track/terrain.h"
#include "tests/bike/ground_fixture.h"
#include "track/terrain_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The fixture gives each test a new vehicle on the base fixture's terrain t, and points the global
// g_terrain at that terrain for the length of the test. Nothing steps the world by itself: a test
// calls dozer_step alone to see one pass of the blade, or one_tick for a full tick.
struct DozerTest : GroundTest {
    Dozer *d = nullptr;
    Terrain *saved_terrain = nullptr;

    void SetUp() override
    {
        GroundTest::SetUp();
        saved_terrain = g_terrain;
        g_terrain = t;
        // A second tile, so that painting with tile 0 shows.
        TileInfo tile;
        // The loaders are null only while the tile's defaults are filled in. The saved pair goes
        // back at once, so later code finds the global as it was.
        TileTextureLoaders none{nullptr, nullptr}, saved = g_tile_loaders;
        g_tile_loaders = none;
        tile_info_defaults(&tile);
        g_tile_loaders = saved;
        terrain_store_tile(t, 1, &tile, 0);
        t->tile_count = 2;
        // Every cell starts as tile 1, so a cell that reads 0 later was painted by the blade.
        // painted_cells counts on this.
        for (size_t c = 0; c < terrain_tilemap_bytes(t->detail_level); c++)
            t->tilemap[c] = 1;
        d = dozer_create();
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. If the creation failed, d is null here, which
        // dozer_destroy has to accept.
        dozer_destroy(d);
        g_terrain = saved_terrain;
        GroundTest::TearDown();
    }

    // Reset and stood on the flat ground at the middle of the terrain, heading -z.
    void place()
    {
        // dozer_move adds an offset to the current position, so the reset must come first. Without
        // it a second call would put the vehicle at 512, not 256.
        dozer_reset(d);
        dozer_move(d, 256, 0, 256);
    }
    std::vector<float> heights() const { return std::vector<float>(t->heights, t->heights + t->size * t->size); }
    int painted_cells() const
    {
        int n = 0;
        for (size_t c = 0; c < terrain_tilemap_bytes(t->detail_level); c++)
            n += t->tilemap[c] == 0;
        return n;
    }
    // The speed the hinge motor is asked for, not the speed at which the wheel turns.
    static float motor(const Dozer *d, int n) { return (float)dJointGetHingeParam(d->wheel_joints[n], dParamVel); }
    // The contacts made for a tick must last through dWorldStep and be emptied after it, or they
    // would still act in the next tick.
    void one_tick()
    {
        dozer_step(d);
        dozer_update_blade(d);
        dWorldStep(g_physics.world, g_sim_step);
        dJointGroupEmpty(g_physics.contacts);
    }
};

TEST_F(DozerTest, TheRecordStartsZeroedAtTheStartingPose)
{
    EXPECT_EQ(d->turn_speed, 0.0f);
    EXPECT_EQ(d->blade_level, 0.0f);
    EXPECT_EQ(d->blade_target, 0.0f);
    EXPECT_EQ(d->blade_rate, 0.0f);
    EXPECT_EQ(d->blade_mode, 0);
    EXPECT_EQ(dozer_chassis_body(d), d->chassis);
    const dReal *c = dBodyGetPosition(d->chassis);
    EXPECT_EQ(c[1], 2.0);
    dMass m;
    dBodyGetMass(d->chassis, &m);
    EXPECT_DOUBLE_EQ(m.mass, 7.8125);
    // Four rows of wheels from z = -5 to 5, 10/3 apart. n / 2 picks the row and an odd n the +x
    // side, so wheel 5 stands at x = 5, z = 1.67.
    const float zs[4] = {-5, -5 + 10.0f / 3, 5 - 10.0f / 3, 5};
    for (int n = 0; n < DOZER_WHEELS; n++) {
        const dReal *p = dBodyGetPosition(d->wheels[n]);
        EXPECT_EQ(p[0], n % 2 ? 5.0 : -5.0) << n;
        EXPECT_EQ(p[1], 1.0) << n;
        EXPECT_NEAR(p[2], zs[n / 2], 1e-6) << n;
        dBodyGetMass(d->wheels[n], &m);
        EXPECT_DOUBLE_EQ(m.mass, 1.25);
        dVector3 a;
        dJointGetHingeAnchor(d->wheel_joints[n], a);
        EXPECT_NEAR(a[2], p[2], 1e-9);
        EXPECT_EQ(motor(d, n), 0.0f);
        // The motor has its force even at speed 0, so a standing vehicle's wheels are braked and
        // do not roll freely.
        EXPECT_EQ(dJointGetHingeParam(d->wheel_joints[n], dParamFMax), DOZER_MOTOR_FORCE);
    }
    dozer_destroy(nullptr);
}

TEST_F(DozerTest, ResetAndMove)
{
    // Spoil the mode, the rate, a velocity and the position first, so that the reset has something
    // to undo.
    d->blade_mode = 3;
    d->blade_rate = 4;
    dBodySetLinearVel(d->wheels[3], 1, 2, 3);
    dozer_move(d, 10, 0, 0);
    dozer_reset(d);
    // A reset raises the blade to 0.5, unlike a newly created record, where level and target are
    // 0.
    EXPECT_EQ(d->blade_level, 0.5f);
    EXPECT_EQ(d->blade_target, 0.5f);
    EXPECT_EQ(d->blade_rate, 0.0f);
    EXPECT_EQ(d->blade_mode, 0);
    EXPECT_EQ(dBodyGetPosition(d->wheels[3])[0], 5.0);
    EXPECT_EQ(dBodyGetLinearVel(d->wheels[3])[2], 0.0);
    dozer_move(d, 1, 2, 3);
    for (int n = 0; n < DOZER_WHEELS; n++)
        EXPECT_EQ(dBodyGetPosition(d->wheels[n])[1], 3.0);
    EXPECT_EQ(dBodyGetPosition(d->chassis)[2], 3.0);
}

TEST_F(DozerTest, SteeringSetsTheMotorsOfEachSide)
{
    // The left wheels get speed - turn and the right ones speed + turn: turn 1 at speed 3 gives 2
    // and 4, and turn 1 standing gives -1 and 1, a turn on the spot.
    struct Case {
        float turn, speed, left, right;
    } cases[] = {{1, 0, -1, 1}, {1, 3, 2, 4}, {0, -2, -2, -2}, {-0.5f, 1, 1.5f, 0.5f}};
    for (const Case &c : cases) {
        dozer_set_turn_speed(d, c.turn);
        dozer_steer(d, c.speed);
        for (int n = 0; n < DOZER_WHEELS; n++)
            EXPECT_EQ(motor(d, n), n % 2 ? c.right : c.left) << c.turn << " " << c.speed << " wheel " << n;
    }
}

TEST_F(DozerTest, TheBladeLevelTravelsTowardsItsTarget)
{
    const float dt = 0.0078125f;
    // With no rate, a level above its target drops to it in one update, while one below rises only
    // with the distance driven: at 10 ft/s from 0.2 the gain is 0.5 * (10 / 128 * 0.5 / 7), about
    // 0.0028. The large rates must stop at the bounds 1 and -1.
    struct Case {
        const char *what;
        float level, target, rate, speed;
        float after;
    } cases[] = {
        {"reset, standing", 0.5f, 0.5f, 0, 0, 0.5f},
        {"reset, moving", 0.5f, 0.5f, 0, 10, 0.5f},
        {"above the target drops to it", 0.8f, 0.5f, 0, 0, 0.5f},
        {"below the target stands still", 0.2f, 0.5f, 0, 0, 0.2f},
        {"below the target rises while moving", 0.2f, 0.5f, 0, 10, 0.2f + 0.5f * (10 * dt * 0.5f / 7)},
        {"a negative target lowers it while moving", 0, -0.5f, 0, 7, 0.5f * (7 * dt * -0.5f / 7)},
        {"a rate of 200 reaches the top", 0.5f, 0.5f, 200, 0, 1},
        {"a rate of -200 reaches the bottom", 0.5f, 0.5f, -200, 0, -1},
    };
    for (const Case &c : cases) {
        dozer_reset(d);
        d->blade_level = c.level;
        dozer_set_blade_target(d, c.target);
        dozer_set_blade_rate(d, c.rate);
        // Forward is -z. The velocity is set straight on the chassis and the world is not stepped,
        // so the update sees exactly this speed.
        dBodySetLinearVel(d->chassis, 0, 0, -c.speed);
        dozer_update_blade(d);
        EXPECT_FLOAT_EQ(d->blade_level, c.after) << c.what;
    }
    // Carries on from the last case, with the level at -1 and the rate still -200.
    dozer_update_blade(d);
    EXPECT_EQ(d->blade_level, -1.0f) << "the rate holds the level at its bound";
}

TEST_F(DozerTest, PushCutAndFillOnFlatGround)
{
    struct Case {
        int mode;
        float level;
        bool lowers, raises;
    } cases[] = {
        {DOZER_MODE_CUT, -0.5f, true, false},
        {7, -0.5f, true, false}, // an unknown mode cuts
        {DOZER_MODE_PUSH, -0.5f, true, true},
        {DOZER_MODE_FILL, 0.5f, false, true},
        {DOZER_MODE_FILL, -0.5f, false, false}, // the blade under the ground fills nothing
    };
    for (const Case &c : cases) {
        flat(0);
        for (size_t n = 0; n < terrain_tilemap_bytes(t->detail_level); n++)
            t->tilemap[n] = 1;
        // Cases share one terrain, so the heights, tiles and this flag are all put back, or one
        // case's work would count for the next.
        t->ground_modified = 0;
        place();
        dozer_set_blade_mode(d, c.mode);
        d->blade_level = c.level;
        int restart = t->lod_restart;
        dozer_step(d);
        dJointGroupEmpty(g_physics.contacts);
        // Both start at the flat height 0, so untouched ground leaves them there.
        float lo = 0, hi = 0;
        for (float v : heights()) {
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
        }
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        EXPECT_EQ(lo < -0.1f, c.lowers);
        EXPECT_EQ(hi > 0.1f, c.raises);
        bool worked = c.lowers || c.raises;
        EXPECT_EQ(painted_cells() > 0, worked);
        EXPECT_EQ(t->ground_modified, worked ? 1 : 0);
        EXPECT_EQ(t->lod_restart != restart, worked);
        // The work lies in front of the vehicle, under the blade.
        if (c.lowers) {
            // At level -0.5 the blade's direction has slope 1 to 0.5, so 7 ft along it reaches 7 /
            // sqrt(1.25) = 6.26 ft ahead, to about z = 249.74.
            EXPECT_LT(terrain_height_at(t, 256, 256 - 7 * 0.894f), -1.0f);
        }
    }
}

TEST_F(DozerTest, SmoothingLeavesFlatGroundAndFlattensASpike)
{
    flat(0);
    place();
    dozer_set_blade_mode(d, DOZER_MODE_SMOOTH);
    dozer_step(d);
    EXPECT_EQ(heights(), std::vector<float>((size_t)t->size * t->size, 0.0f));
    EXPECT_EQ(painted_cells(), 0);
    // A spike on the blade's edge line (256, 256 - 7 n with the level 0.5, n = 1/sqrt(1.25)).
    int i = 128, k = (int)std::lround((256 - 7 / std::sqrt(1.25f)) / 2);
    // Samples are 2 ft apart, so k is 125 and the spike stands at z = 250. Spread over 441
    // samples, 44.1 gives a mean of 0.1, inside the bounds checked below.
    h(i, k) = 44.1f;
    d->blade_level = 0.5f;
    // Only samples within half a foot of the edge are smoothed: move the edge onto the spike.
    float edge_z = 256 - 7 / std::sqrt(1.25f);
    dozer_move(d, 0, 0, (float)k * 2 - edge_z);
    dozer_step(d);
    EXPECT_GT(h(i, k), 0.0f);
    EXPECT_LT(h(i, k), 0.5f) << "about the mean of its 441 samples";
}

TEST_F(DozerTest, TheGroundLockKeepsHeightsButTilesArePainted)
{
    t->ground_locked = 1;
    place();
    dozer_set_blade_mode(d, DOZER_MODE_PUSH);
    d->blade_level = -0.5f;
    std::vector<float> before = heights();
    dozer_step(d);
    EXPECT_EQ(heights(), before);
    // The flag follows changes of height, not of tiles, so it stays 0 although cells are painted.
    EXPECT_EQ(t->ground_modified, 0);
    EXPECT_GT(painted_cells(), 0);
}

TEST_F(DozerTest, PosesWithoutABladeLineWorkNothing)
{
    place();
    d->blade_level = -0.5f;
    dMatrix3 R;
    // A quarter turn about x takes the forward axis -z to +y, which leaves no heading on the
    // ground to lay the blade line along.
    dRFromAxisAndAngle(R, 1, 0, 0, M_PI / 2); // the chassis points straight up
    dBodySetRotation(d->chassis, R);
    std::vector<float> before = heights();
    dozer_step(d);
    EXPECT_EQ(heights(), before);
    dJointGroupEmpty(g_physics.contacts);
    // Far outside the terrain, and not finite: nothing is worked, nothing breaks.
    for (float far : {1.0e7f, -1.0e30f, NAN}) {
        // Placed anew each time, since the offsets would otherwise add up.
        place();
        dozer_move(d, far, 0, 0);
        dozer_step(d);
        dJointGroupEmpty(g_physics.contacts);
        EXPECT_EQ(heights(), before) << far;
    }
}

TEST_F(DozerTest, SmokeRunDrivesCutsAndTurns)
{
    place();
    dozer_set_blade_mode(d, DOZER_MODE_CUT);
    dozer_set_blade_target(d, -0.2f);
    dozer_set_blade_rate(d, -1);
    for (int tick = 0; tick < 512; tick++) {
        dozer_steer(d, 3);
        one_tick();
    }
    const dReal *p = dBodyGetPosition(d->chassis);
    ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
    EXPECT_LT(p[2], 256 - 5.0) << "it drove forward along -z";
    EXPECT_NEAR(p[0], 256, 1.0);
    EXPECT_LT(d->blade_level, 0.0f);
    EXPECT_EQ(t->ground_modified, 1);
    EXPECT_GT(painted_cells(), 4);
    EXPECT_LT(t->min_height, -0.5f);
    // On the spot: the heading turns, the centre stays.
    const dReal *R = dBodyGetRotation(d->chassis);
    // The heading comes from the x and z parts of the chassis's forward axis, the negated third
    // column of the rotation. Facing -z it lies near pi or -pi, where a small turn can flip its
    // sign.
    float heading0 = std::atan2(-(float)R[2], -(float)R[10]);
    // Copies, because p points at the body's live position and shows the new place after the next
    // steps.
    float x0 = (float)p[0], z0 = (float)p[2];
    dozer_set_blade_rate(d, 200); // blade up out of the ground
    dozer_set_turn_speed(d, 2);
    for (int tick = 0; tick < 256; tick++) {
        dozer_steer(d, 0);
        one_tick();
    }
    R = dBodyGetRotation(d->chassis);
    float heading1 = std::atan2(-(float)R[2], -(float)R[10]);
    // The remainder takes out whole turns: from 3.1 to -3.1 is a turn of 0.08, not 6.2.
    EXPECT_GT(std::fabs(std::remainder(heading1 - heading0, 2 * (float)M_PI)), 0.2f);
    EXPECT_NEAR((float)p[0], x0, 2.0f);
    EXPECT_NEAR((float)p[2], z0, 2.0f);
}

} // namespace
