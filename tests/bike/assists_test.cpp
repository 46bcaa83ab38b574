// The assists: the roll angle (with a frame standing on end), the steering command's dead bands, the
// pull toward a velocity, the lean scale, the lock and the dab-force scale with no lock, and the
// steering torque of the stability assist in its plain cases.
#include "tests/bike/ride_fixture.h"

#include "bike/assists.h"
#include "bike/assists_internal.h"

namespace {

const float k_pi = 3.14159265f;

struct Assists : RideTest {
    Bike *b = nullptr;
    void SetUp() override
    {
        RideTest::SetUp();
        flat(0);
        b = add_bike(256, 256);
    }
    // Sets the frame's rotation to a turn of angle about axis.
    void turn_frame(float x, float y, float z, float angle)
    {
        dMatrix3 r;
        dRFromAxisAndAngle(r, x, y, z, angle);
        dBodySetRotation(b->bodies[BIKE_FRAME], r);
    }
};

TEST_F(Assists, LeanAngleSignsAndAFrameOnEnd)
{
    struct Case {
        float ax, ay, az, angle, lean;
    } cases[] = {
        {0, 0, 1, 0, 0},
        {0, 0, 1, k_pi / 6, 0.5235988f},   // up axis toward -x: leaning left
        {0, 0, 1, -k_pi / 6, -0.5235988f},
        {0, 1, 0, 1.0f, 0},                // heading does not matter
        {0, 0, 1, k_pi / 2, k_pi / 2},     // flat on its side
    };
    for (const Case &c : cases) {
        turn_frame(c.ax, c.ay, c.az, c.angle);
        EXPECT_NEAR(lean(b), c.lean, 1e-5) << c.angle;
    }
    // Standing on its rear wheel (the forward axis vertical), and on its nose: a number, not NaN.
    for (float pitch : {k_pi / 2, -k_pi / 2}) {
        turn_frame(1, 0, 0, pitch);
        float l = lean(b);
        EXPECT_TRUE(std::isfinite(l)) << pitch;
        EXPECT_NEAR(l, 0, 1e-5) << pitch;
    }
}

TEST(SteeringCommand, DeadBandsAndBounds)
{
    struct Case {
        float error, rate, command;
    } cases[] = {
        {0.03f, 0, 0},                          // inside the first dead band
        {-0.03f, 0, 0},
        {1.0f, 0, 2.0f / 3.0f},                 // 8 x (0.25 - 1/32) = 1.75, halved 0.8748, bounded
        {-1.0f, 0, -2.0f / 3.0f},
        {0.1f, 0, (8 * (0.1f - 0.03125f) - 1.0f / 2400) * 0.5f},
        {0.1f, 0.55f, 0},                       // the rate cancels it: 0.55 - 0.55 within 1/2400
        {0, 0.5f, (-0.5f + 1.0f / 2400) * 0.5f}, // a moving bar is damped
    };
    for (const Case &c : cases)
        EXPECT_NEAR(steering_command_of(c.error, c.rate), c.command, 1e-6) << c.error << " " << c.rate;
}

TEST_F(Assists, PullTowardAVelocityIsHorizontalAndRamps)
{
    dBodyID frame = b->bodies[BIKE_FRAME];
    const float target[3] = {0, 0, 0};
    struct Case {
        float vx, vy, force_x;
    } cases[] = {
        {0.25f, 0, 0},         // below the first quarter ft/s: nothing
        {1.5f, 0, -100},       // full strength from 1.5 ft/s
        {10, 0, -100},
        {0.875f, 0, -50},      // half way: (0.875 - 0.25) x 0.8 = 0.5
        {0, 3, 0},             // a vertical difference counts in |d| but pushes nothing
    };
    for (const Case &c : cases) {
        dBodySetForce(frame, 0, 0, 0);
        dBodySetLinearVel(frame, c.vx, c.vy, 0);
        bike_pull_toward_point(frame, 100, target);
        const dReal *f = dBodyGetForce(frame);
        EXPECT_NEAR(f[0], c.force_x, 1e-3) << c.vx;
        EXPECT_EQ(f[1], 0) << c.vx;
    }
}

TEST_F(Assists, LeanScaleLockAndDabForceScale)
{
    b->max_dab_speed = 30;
    b->roll_limit_angle = 0.7853982f;
    EXPECT_EQ(lean_scale(b, 0, 4), 0);
    EXPECT_FLOAT_EQ(lean_scale(b, 900, 4), 6.2831855f);
    EXPECT_FLOAT_EQ(lean_scale(b, 225, 4), 0.7853982f * (1 - std::pow(1 - 0.25f, 4)));
    EXPECT_FLOAT_EQ(lean_scale(b, 562.5f, 4), 0.7853982f + (6.2831855f - 0.7853982f) * 0.5f);
    // A top dab speed of 15 ft/s leaves no band between 225 and its square: never a division by 0.
    b->max_dab_speed = 15;
    EXPECT_FLOAT_EQ(lean_scale(b, 226, 4), 6.2831855f);

    b->full_lock_speed = 10;
    b->restricted_lock_speed = 50;
    b->restricted_lock = 0.1f;
    EXPECT_FLOAT_EQ(steering_lock(b, 5, 1), 0.7853982f);  // full lock at walking pace
    EXPECT_FLOAT_EQ(steering_lock(b, 60, 1), 0.1f);       // restricted at speed
    EXPECT_FLOAT_EQ(steering_lock(b, 60, 0.5f), 0.2f);    // more lock on a slippery tile
    EXPECT_FLOAT_EQ(steering_lock(b, 60, 0.01f), 0.7853982f); // grip floor 0.125, capped at pi/4

    // The scale reaches 1 when the front slides or the bars turn 30 degrees toward the lean.
    EXPECT_FLOAT_EQ(dab_force_scale_of(20, 0.5f, 0.3f, 0, 0), 0);
    EXPECT_FLOAT_EQ(dab_force_scale_of(20, 0.5f, 0.3f, -1.0f, 0), 1);
    EXPECT_FLOAT_EQ(dab_force_scale_of(20, 0.5f, 0.3f, 0, 0.5236f), 1);
    EXPECT_FLOAT_EQ(dab_force_scale_of(20, 0.5f, -0.3f, 0, -0.5236f), 1);
    // With no lock the band has no width: 0 or 1, no NaN.
    for (float slip : {-1.0f, 0.0f, 1.0f})
        for (float speed : {0.0f, 10.0f, 30.0f}) {
            float s = dab_force_scale_of(speed, 0, 0.3f, slip, 0);
            EXPECT_TRUE(s == 0 || s == 1) << slip << " " << speed << " " << s;
        }
    EXPECT_EQ(dab_force_scale_of(20, 0, 0.3f, -1, 0), 1);
}

TEST_F(Assists, StabilityTorqueInThePlainCases)
{
    ASSERT_TRUE(run(64, [&](int) { bike_set_dab(b, 1); })); // settled, at rest
    dBodyID front = b->bodies[BIKE_FRONT_WHEEL];
    // At rest the front axle barely turns: the bars are only centred, and with the assist-mode bit
    // clear the rider's torque is dropped.
    b->options = (uint8_t)(b->options & ~BIKE_OPTION_ASSIST_MODE);
    b->steering = 1;
    dBodySetTorque(front, 0, 0, 0);
    float steer = (float)dJointGetHingeAngle(b->joints[BIKE_STEERING]);
    stability_assist(b);
    const dReal *t = dBodyGetTorque(front);
    float mag = (float)std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    EXPECT_NEAR(mag, std::fabs(1.5f * -50 * steer), 1e-3);
    EXPECT_EQ(b->landing_damping, b->land_damping_factor);
    // With the bit set the rider's direct torque is kept, bounded by the largest steering force.
    b->options = (uint8_t)(b->options | BIKE_OPTION_ASSIST_MODE);
    b->max_steering_force = 50;
    dBodySetTorque(front, 0, 0, 0);
    stability_assist(b);
    t = dBodyGetTorque(front);
    mag = (float)std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    EXPECT_NEAR(mag, 50, 1e-3);
    // Crashed: nothing, and the dab-force scale is 0.
    b->crash_timer = 10;
    b->dab_force_scale = 1;
    dBodySetTorque(front, 0, 0, 0);
    stability_assist(b);
    EXPECT_EQ(dBodyGetTorque(front)[1], 0);
    EXPECT_EQ(b->dab_force_scale, 0);
}

TEST_F(Assists, CollisionTimerReversesThenBoundsTheRollTerm)
{
    // Riding straight at 30 ft/s with a roll rate, direct steering with no input: the torque is
    // 1.5 x the damping and leveling term, which the collision timer turns round or bounds.
    const float v[3] = {0, 0, -30};
    harness_set_velocity(b, v);
    ASSERT_TRUE(run(8));
    b->steering = 0;
    b->max_steering_force = 1000;
    dBodyID frame = b->bodies[BIKE_FRAME], front = b->bodies[BIKE_FRONT_WHEEL];
    dVector3 spin;
    dBodyVectorToWorld(frame, 0, 0, 2, spin);
    dBodySetAngularVel(frame, spin[0], spin[1], spin[2]); // 2 rad/s roll
    auto torque_along_axis = [&](float timer) {
        b->collision_timer = timer;
        b->landing_damping = 1;
        dBodySetTorque(front, 0, 0, 0);
        stability_assist(b);
        const dReal *t = dBodyGetTorque(front);
        dVector3 a;
        float ax[3] = {b->info.fork_upper_pos[0] - b->info.fork_lower_pos[0],
                       b->info.fork_upper_pos[1] - b->info.fork_lower_pos[1],
                       b->info.fork_upper_pos[2] - b->info.fork_lower_pos[2]};
        dBodyVectorToWorld(frame, ax[0], ax[1], ax[2], a);
        double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        return (t[0] * a[0] + t[1] * a[1] + t[2] * a[2]) / n;
    };
    double plain = torque_along_axis(0);
    ASSERT_GT(std::fabs(plain), 150); // 1.5 x 60 x 2 plus the leveling
    EXPECT_NEAR(torque_along_axis(256), -plain, 1e-3 * std::fabs(plain));
    EXPECT_NEAR(torque_along_axis(224), -plain * 0.5, 1e-3 * std::fabs(plain));
    EXPECT_NEAR(std::fabs(torque_along_axis(96)), 150, 1e-3); // bounded to 100, times 1.5
}

} // namespace
