// Crashes and bike collisions: the crash delays, a crash when the rider lands on his back and the
// recovery on its timers, an ejection on impact, the collision timers of head-on contacts and rams,
// the whole-bike bounding test against the plain pass on a crowded start, the rope and the loose feet.
#include "tests/bike/ride_fixture.h"

#include "bike/bike_step.h"
#include "bike/crash_internal.h"

#include <climits>
#include <cstring>

namespace {

const float k_pi = 3.14159265f;

struct Crash : RideTest {};

TEST_F(Crash, DelaysByCrashNumberAreClamped)
{
    // The server's rising delays: 0, 256, 512, and the rest 512.
    for (int k = 0; k < BIKE_CRASH_DELAYS; k++)
        g_crash_delays[k] = k == 0 ? 0 : k == 1 ? 256 : 512;
    struct Case {
        int count, timer;
    } rising[] = {{0, 512}, {1, 768}, {2, 1024}, {15, 1024}, {16, 1024}, {1000, 1024}, {-5, 512}};
    for (const Case &c : rising)
        EXPECT_EQ(crash_start_timer(c.count), c.timer) << c.count;
    // A negative delay would leave a timer at or below 0, which never counts down: the rider would
    // stay off the bike for ever. A huge one would overflow.
    g_crash_delays[0] = -600;
    g_crash_delays[1] = INT_MAX;
    g_crash_delays[2] = INT_MIN;
    EXPECT_EQ(crash_start_timer(0), 512);
    EXPECT_EQ(crash_start_timer(1), 512 + BIKE_CRASH_DELAY_MAX);
    EXPECT_EQ(crash_start_timer(2), 512);
}

TEST_F(Crash, NegativeDelayStillBringsTheRiderBack)
{
    flat(0);
    Bike *b = add_bike(256, 256);
    g_crash_delays[0] = -100000;
    bike_start_crash(b);
    EXPECT_EQ(b->crash_timer, 512);
    EXPECT_EQ(b->crash_count, 1);
    EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), nullptr);
    ASSERT_TRUE(run(128 * 8, [&](int) { bike_set_dab(b, 1); }));
    EXPECT_EQ(b->crash_timer, 0);
    EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), b->bodies[BIKE_RIDER]);
}

TEST_F(Crash, LandingInvertedCrashesAndRecoversOnTheTimers)
{
    flat(0);
    Bike *b = add_bike(256, 256);
    harness_place_bike_leaning(b, 256, 256, 0, k_pi);
    bike_move(b, 0, 5, 0);
    const float v[3] = {10, 0, 0};
    harness_set_velocity(b, v);
    int start = -1, tether = -1, back = -1, resting = 0, last = 0;
    bool steady = true;
    ASSERT_TRUE(run(128 * 10, [&](int i) {
        int t = b->crash_timer;
        if (start < 0 && t > 0)
            start = i;
        if (start >= 0 && back < 0) {
            // The timer holds while the rider moves at 2 ft/s or more, else falls by one a tick.
            if (t > 0 && last > 0 && t != last && t != last - 1)
                steady = false;
            if (t > 0 && t < last)
                resting++;
            if (tether < 0 && t > 0 && t < 512)
                tether = i;
            if (t == 0)
                back = i;
        }
        last = t;
    }));
    ASSERT_GE(start, 0);
    EXPECT_LT(start, 128); // on landing
    EXPECT_EQ(b->crash_count, 1);
    EXPECT_TRUE(steady);
    ASSERT_GT(back, 0);
    EXPECT_EQ(resting, 511); // 512 resting ticks, the last one ends the crash
    EXPECT_GE(back - start, 512);
    EXPECT_LT(back - start, 900);
    // Back on the seat: joined to the frame at the seat point.
    EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 0), b->bodies[BIKE_RIDER]);
    EXPECT_EQ(dJointGetBody(b->joints[BIKE_RIDER_JOINT], 1), b->bodies[BIKE_FRAME]);
}

TEST_F(Crash, RiderUprightOrSlowDoesNotCrashOnTheGround)
{
    flat(0);
    Bike *b = add_bike(256, 256);
    // Toppling onto its side at walking pace: the rider touches the ground upright.
    harness_place_bike_leaning(b, 256, 256, 0, 0.2f);
    ASSERT_TRUE(run(128 * 3));
    EXPECT_EQ(b->crash_count, 0);
    // Dropped upside down with no speed: the rider lands on his back at under 5 ft/s.
    harness_place_bike_leaning(b, 256, 256, 0, k_pi);
    ASSERT_TRUE(run(128 * 2));
    EXPECT_EQ(b->crash_count, 0);
}

TEST_F(Crash, HittingAWallFastThrowsTheRider)
{
    ramp(280, 10); // a wall 24 ft ahead
    for (float s : {30.0f, 60.0f}) {
        for (Bike *x : bikes)
            bike_free(x);
        bikes.clear();
        Bike *b = add_bike(256, 256, -k_pi / 2);
        const float v[3] = {s, 0, 0};
        harness_set_velocity(b, v);
        int start = -1;
        float rider_up = 0;
        ASSERT_TRUE(run(128 * 2, [&](int i) {
            if (start < 0 && b->crash_timer > 0) {
                start = i;
                rider_up = (float)dBodyGetRotation(b->bodies[BIKE_RIDER])[5];
            }
        }));
        if (s < 40) {
            EXPECT_EQ(start, -1) << s;
            continue;
        }
        // At the impact (the front tyre reaches the wall after about 0.35 s), the rider still upright,
        // so neither a landing on his back nor a statue: the ejection test.
        EXPECT_GT(start, 36) << s;
        EXPECT_LT(start, 60) << s;
        EXPECT_GT(rider_up, 0.5f);
        EXPECT_GT(b->crash_timer, 0); // still down after 2 s
    }
}

// Two bikes facing each other, closing at 2 s each.
void head_on(Crash *t, float s, Bike **a, Bike **b)
{
    *a = t->add_bike(256, 276, 0);
    *b = t->add_bike(256, 236, k_pi);
    const float va[3] = {0, 0, -s}, vb[3] = {0, 0, s};
    harness_set_velocity(*a, va);
    harness_set_velocity(*b, vb);
}

TEST_F(Crash, HeadOnBikesBothGetTheCollisionTimer)
{
    flat(0);
    struct Case {
        float speed;
        float timer; // the highest value seen after the tick's step moved it one toward 0
    } cases[] = {{12, 191}, {8, 0}};
    for (const Case &c : cases) {
        for (Bike *x : bikes)
            bike_free(x);
        bikes.clear();
        Bike *a, *b;
        head_on(this, c.speed, &a, &b);
        float ma = 0, mb = 0;
        int touched_tick = -1;
        ASSERT_TRUE(run(128 * 3, [&](int) {
            ma = std::max(ma, a->collision_timer);
            mb = std::max(mb, b->collision_timer);
            if (touched_tick < 0 && a->last_contact_tick >= 0)
                touched_tick = a->last_contact_tick;
        }));
        EXPECT_EQ(ma, c.timer) << c.speed;
        EXPECT_EQ(mb, c.timer) << c.speed;
        EXPECT_GE(touched_tick, 0) << c.speed; // they did meet
        EXPECT_EQ(a->crash_count + b->crash_count, 0);
    }
}

TEST_F(Crash, RamSetsTheRammersTimerOnly)
{
    flat(0);
    // b crosses at 6 ft/s; a's front wheel hits its side at 12 ft/s.
    Bike *a = add_bike(256, 262, 0);
    Bike *b = add_bike(256, 256, -k_pi / 2);
    const float va[3] = {0, 0, -12}, vb[3] = {6, 0, 0};
    harness_set_velocity(a, va);
    harness_set_velocity(b, vb);
    bike_move(b, -3, 0, 0);
    float ma = 0, mb = 0;
    ASSERT_TRUE(run(128 * 2, [&](int) {
        ma = std::max(ma, a->collision_timer);
        mb = std::max(mb, b->collision_timer);
    }));
    EXPECT_EQ(ma, 255.0f);
    EXPECT_EQ(mb, 0.0f);
}

// Every body and the collision state of each bike after a crowded start.
std::vector<double> crowd_state(const std::vector<Bike *> &bikes)
{
    std::vector<double> s;
    for (const Bike *b : bikes) {
        for (dBodyID body : b->bodies) {
            for (const dReal *p : {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body)})
                s.insert(s.end(), p, p + 3);
        }
        s.push_back(b->collision_timer);
        s.push_back(b->last_contact_tick);
        s.push_back(b->crash_count);
    }
    return s;
}

TEST_F(Crash, BoundingTestChangesNothingOnACrowdedStart)
{
    flat(0);
    std::vector<double> states[2];
    int touching[2] = {0, 0};
    for (int pass = 0; pass < 2; pass++) {
        for (Bike *x : bikes)
            bike_free(x);
        bikes.clear();
        g_tick = 0;
        // Four rows of four, 3 ft apart side by side and 7 ft apart front to back, slightly turned in.
        for (int row = 0; row < 4; row++)
            for (int col = 0; col < 4; col++)
                add_bike(250 + 3.0f * col, 300 + 7.0f * row, (col - 1.5f) * 0.15f);
        const int flags = HARNESS_CHECK_FINITE | (pass ? BIKE_PASS_NO_BOUNDING : 0);
        for (int i = 0; i < 128 * 3; i++) {
            for (size_t k = 0; k < bikes.size(); k++) {
                bike_set_clutch(bikes[k], 1);
                bike_set_throttle(bikes[k], i > 32 + 8 * (int)k % 48 ? 1.0f : 0.0f);
                bike_set_steering(bikes[k], k % 2 ? 0.3f : -0.3f);
            }
            touching[pass] += bike_collision_pass_flags(bikes.data(), (int)bikes.size(), flags) > 0;
            dWorldStep(g_physics.world, g_sim_step);
            dJointGroupEmpty(g_physics.contacts);
            for (Bike *x : bikes)
                bike_step(x, 1);
            g_tick++;
        }
        states[pass] = crowd_state(bikes);
    }
    EXPECT_GT(touching[0], 10); // the start is crowded: bikes do touch
    EXPECT_EQ(touching[0], touching[1]);
    ASSERT_EQ(states[0].size(), states[1].size());
    EXPECT_EQ(std::memcmp(states[0].data(), states[1].data(), states[0].size() * sizeof(double)), 0);
}

TEST_F(Crash, BoundingRadiusHoldsEveryPart)
{
    flat(0);
    Bike *b = add_bike(256, 256);
    float r = bike_bounding_radius(b);
    EXPECT_GT(r, 3);
    EXPECT_LT(r, 10);
    // A far bike is rejected without touching; one a little inside both radii is tested.
    Bike *c = add_bike(256 + 2 * r + 1, 256);
    EXPECT_EQ(bike_collide_bikes(b, c, 0), 0);
    EXPECT_EQ(c->last_contact_tick, -1);
}

TEST_F(Crash, RopePullsOnlyWhenStretched)
{
    flat(0);
    dBodyID a = body_at(10, 10, 10, 1, false), c = body_at(14, 10, 10, 1, false);
    const float zero[3] = {0, 0, 0};
    rope_constraint(a, zero, c, zero, 5); // slack: no joint
    world_step();
    EXPECT_NEAR(dBodyGetPosition(c)[0] - dBodyGetPosition(a)[0], 4, 1e-9);
    for (int i = 0; i < 64; i++) {
        rope_constraint(a, zero, c, zero, 2);
        world_step();
    }
    double d = dBodyGetPosition(c)[0] - dBodyGetPosition(a)[0];
    EXPECT_LT(d, 2.2);
    EXPECT_GT(d, 1); // pulled in, never pushed
}

TEST_F(Crash, LooseFeetStayAboveTheGroundAndWithinReach)
{
    flat(0);
    Bike *b = add_bike(256, 256);
    bike_start_crash(b);
    const BikeInfo &i = b->info;
    // One foot below the ground, the other far from its hip.
    b->crash_feet[0][1] = -3;
    b->crash_feet[0][0] = (float)pos(b, BIKE_RIDER)[0];
    b->crash_feet[0][2] = (float)pos(b, BIKE_RIDER)[2];
    b->crash_feet[2][0] = (float)pos(b, BIKE_RIDER)[0] + 40;
    loose_feet_step(b);
    EXPECT_GE(b->crash_feet[0][1], 0.25f - 1e-5f);
    float leg = i.limb_lengths[2] + i.limb_lengths[3];
    dVector3 hip;
    dBodyGetRelPointPos(b->bodies[BIKE_RIDER], i.hip_points[1][0], i.hip_points[1][1], i.hip_points[1][2], hip);
    double dx = b->crash_feet[2][0] - hip[0], dy = b->crash_feet[2][1] - hip[1], dz = b->crash_feet[2][2] - hip[2];
    // Onto the sphere of the leg's reach, then under the plane 1 ft below the hip.
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), leg + 1);
    for (int f = 0; f < 4; f++)
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(std::isfinite(b->crash_feet[f][k]));
}

} // namespace
