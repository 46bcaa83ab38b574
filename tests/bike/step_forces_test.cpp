// The physics step's force formulas one at a time on a bike standing in the world: the fork and
// shock by their travel, speed and direction, the brakes with antilock and the stop-wheelies release,
// the engine's wheelie cut, and the joint-reaction correction on the frame. The riding scenarios are
// too coarse to notice a damping rate taken for the wrong direction or an antilock that never lets go.
#include "tests/bike/ride_fixture.h"

#include "bike/bike_step.h"
#include "bike/bike_step_internal.h"
#include "bike/wheel_contact.h"

#include "core/globals.h"

namespace {

struct StepForces : RideTest {
    Bike *b = nullptr;
    void SetUp() override
    {
        RideTest::SetUp();
        flat(0);
        b = add_bike(256, 256);
        ASSERT_NE(b, nullptr);
    }
    static void contact(WheelContact &c, bool down, float slip_speed)
    {
        c.state.depth = down ? 0.1f : 0.0f;
        c.state.point_velocity[0] = slip_speed;
        c.state.point_velocity[1] = 0;
        c.state.point_velocity[2] = 0;
    }
};

TEST_F(StepForces, ForkSpringAirDampingAndRamp)
{
    b->info.fork_travel = 8;
    b->fork_oil_level = 2;
    b->fork_preload = 0.5f;
    b->fork_spring_rate = 20;
    b->fork_rebound = 3;
    b->fork_compression = 1;
    // Half compressed: spring (0.5 + 4) x 20 = 90 plus the air ((8 + 2) / 6)^1.4 x 82.46 - 82.46.
    const float mid = fork_force(b, -4, 0);
    EXPECT_NEAR(mid, 176.13168f, 2e-3f);
    // Damping works against the motion, by the rebound rate while extending and the compression rate
    // while compressing.
    EXPECT_NEAR(fork_force(b, -4, 2) - mid, -2 * 3, 1e-3f);
    EXPECT_NEAR(fork_force(b, -4, -2) - mid, 2 * 1, 1e-3f);
    // The last 1/32 of the travel ramps the force in from nothing at full extension.
    EXPECT_NEAR(fork_force(b, -0.125f, 0), 6.98252f, 1e-3f);
    EXPECT_EQ(fork_force(b, 0, 0), 0.0f);
    EXPECT_EQ(fork_force(b, 0.5f, -3), 0.0f); // beyond full extension
}

TEST_F(StepForces, ShockProgressionDampingAndRamp)
{
    b->info.swingarm_travel = 0.5f;
    b->info.shock_ratio = 2;
    b->info.shock_ratio_end = 3;
    b->shock_preload = 0.1f;
    b->shock_spring_rate = 10;
    b->shock_rebound = 4;
    b->shock_compression = 2;
    // Half way: q 0.5, ratio 3, shock travel 2 x 0.5 + 0.5 x 1 x 0.5 = 1.25; 3 x (1.35 x 10).
    const float mid = shock_torque(b, -0.25f, 0);
    EXPECT_NEAR(mid, 40.5f, 1e-3f);
    // Damping through the ratio twice: 3 x 3 x the rate of the direction.
    EXPECT_NEAR(shock_torque(b, -0.25f, 1) - mid, -9 * 4, 1e-3f);
    EXPECT_NEAR(shock_torque(b, -0.25f, -1) - mid, 9 * 2, 1e-3f);
    // Half way into the ramp at full extension: q 1/64, ratio 2.03125, travel 0.0314941.
    EXPECT_NEAR(shock_torque(b, -0.0078125f, 0), 2.03125f * (0.03149414f + 0.1f) * 10 * 0.5f, 1e-4f);
    EXPECT_EQ(shock_torque(b, 0, 0), 0.0f);
}

TEST_F(StepForces, BrakesAntilockAndStopWheelieRelease)
{
    b->brake_torque = 100;
    b->rear_brake_torque = 60;
    b->front_brake = 1;
    b->rear_brake = 0.5f;
    const int front_abs = BIKE_OPTION_FRONT_ANTILOCK, rear_abs = BIKE_OPTION_REAR_ANTILOCK,
              release = BIKE_OPTION_WHEELIE_BRAKE_RELEASE;
    struct Case {
        int options;
        bool front_down;
        float front_slip;
        bool rear_down;
        float rear_slip;
        float front, rear;
    } cases[] = {
        {0, true, 3, true, 3, 100, 30},               // no antilock: sliding wheels keep their brakes
        {front_abs, true, 3, true, 3, 0, 30},         // a front sliding at 3 ft/s lets go
        {front_abs, true, 2, true, 0, 100, 30},       // 2 ft/s is not yet sliding
        {front_abs, false, 3, true, 0, 100, 30},      // a wheel in the air does not slide
        {rear_abs, true, 3, true, 3, 100, 0},
        {rear_abs, true, 0, false, 3, 100, 30},
        {front_abs | rear_abs, true, 5, true, 5, 0, 0},
        {release, true, 0, false, 0, 0, 30},          // on the front wheel alone: front brake off
        {release, true, 0, true, 0, 100, 30},
        {release, false, 0, false, 0, 100, 30},
    };
    for (const Case &c : cases) {
        b->options = (uint8_t)c.options;
        contact(b->front_contact, c.front_down, c.front_slip);
        contact(b->rear_contact, c.rear_down, c.rear_slip);
        step_brakes(b);
        EXPECT_FLOAT_EQ((float)dJointGetHingeParam(b->joints[BIKE_FRONT_AXLE], dParamFMax), c.front)
            << c.options << " " << c.front_down << " " << c.front_slip;
        EXPECT_FLOAT_EQ((float)dJointGetHingeParam(b->joints[BIKE_REAR_AXLE], dParamFMax), c.rear)
            << c.options << " " << c.rear_down << " " << c.rear_slip;
        EXPECT_EQ(dJointGetHingeParam(b->joints[BIKE_FRONT_AXLE], dParamVel), 0);
    }
}

TEST_F(StepForces, WheelieCutTakesOnlyPositiveTorqueWithTheNoseUp)
{
    for (float &t : b->info.full_torque)
        t = 40;
    for (float &t : b->info.closed_torque)
        t = -10;
    b->engine_speed = 0;
    const int cut = BIKE_OPTION_WHEELIE_TORQUE_CUT;
    struct Case {
        int options;
        bool front_down, rear_down;
        float pitch_rate, throttle, torque;
    } cases[] = {
        {cut, false, true, 0, 1, 0},          // wheelie, nose not dropping: no drive
        {cut, false, true, -0.03f, 1, 0},     // dropping slower than 1/32 rad/s counts as not
        {cut, false, true, 0.5f, 1, 0},
        {cut, false, true, -0.05f, 1, 40},    // the nose coming down: full drive
        {cut, true, true, 0, 1, 40},
        {cut, false, false, 0, 1, 40},        // in the air
        {0, false, true, 0, 1, 40},           // the option off
        {cut, false, true, 0, 0, -10},        // engine braking passes
    };
    for (const Case &c : cases) {
        b->options = (uint8_t)c.options;
        b->throttle = c.throttle;
        contact(b->front_contact, c.front_down, 0);
        contact(b->rear_contact, c.rear_down, 0);
        // The frame stands at its rest pose, so its own x axis is the world's.
        dBodySetAngularVel(b->bodies[BIKE_FRAME], c.pitch_rate, 0, 0);
        EXPECT_FLOAT_EQ(bike_engine_torque(b), c.torque)
            << c.options << " " << c.front_down << c.rear_down << " " << c.pitch_rate << " " << c.throttle;
    }
}

TEST_F(StepForces, JointReactionsComeOffTheFrame)
{
    for (dJointFeedback &f : b->joint_feedback)
        f = dJointFeedback{};
    dJointFeedback &fb = b->joint_feedback[BIKE_FORK_SLIDER];
    fb.f1[0] = 3;
    fb.f2[1] = -5;
    fb.t1[2] = 2;
    dBodyID b1 = dJointGetBody(b->joints[BIKE_FORK_SLIDER], 0), b2 = dJointGetBody(b->joints[BIKE_FORK_SLIDER], 1);
    const dReal *o = dBodyGetPosition(b->bodies[BIKE_FRAME]);
    const dReal *p1 = dBodyGetPosition(b1), *p2 = dBodyGetPosition(b2);
    // -(t1 + (p1 - o) x f1 + (p2 - o) x f2) with f1 = (3, 0, 0), f2 = (0, -5, 0), t1 = (0, 0, 2).
    const double r1[3] = {p1[0] - o[0], p1[1] - o[1], p1[2] - o[2]};
    const double r2[3] = {p2[0] - o[0], p2[1] - o[1], p2[2] - o[2]};
    const double want_t[3] = {-(0 + 0 - r2[2] * -5), -(0 + r1[2] * 3 + 0), -(2 - r1[1] * 3 + r2[0] * -5)};

    struct Case {
        int tick, crash_timer;
        bool applied;
    } cases[] = {{5, 0, true}, {1, 0, false}, {5, 40, false}};
    for (const Case &c : cases) {
        g_tick = c.tick;
        b->crash_timer = c.crash_timer;
        dBodySetForce(b->bodies[BIKE_FRAME], 0, 0, 0);
        dBodySetTorque(b->bodies[BIKE_FRAME], 0, 0, 0);
        apply_joint_reactions(b);
        const dReal *F = dBodyGetForce(b->bodies[BIKE_FRAME]), *T = dBodyGetTorque(b->bodies[BIKE_FRAME]);
        const double s = c.applied ? 1 : 0;
        EXPECT_NEAR(F[0], -3 * s, 1e-9) << c.tick << " " << c.crash_timer;
        EXPECT_NEAR(F[1], 5 * s, 1e-9);
        EXPECT_NEAR(F[2], 0, 1e-9);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(T[k], want_t[k] * s, 1e-4) << k;
    }
    b->crash_timer = 0;
}

} // namespace
