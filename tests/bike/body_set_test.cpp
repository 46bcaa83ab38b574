// The bike's bodies as one set: reset, move, turn, switching out of the step, velocities kept across a
// step, extrapolation over the ground, the orientation helpers, the roll angle and the rider's feet.
#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/lean_angle.h"
#include "bike/vec3.h"
#include "tests/bike/ground_fixture.h"
#include "bike/body_set_internal.h"

#include <cmath>
#include <cstring>

namespace {

struct BodySetTest : GroundTest {
    Bike *bike = nullptr;
    void SetUp() override
    {
        GroundTest::SetUp();
        flat(0);
        g_terrain = t;
        bike = bike_create("crf450(2013)", 5, "12", nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(bike);
    }
    void TearDown() override
    {
        bike_free(bike);
        g_terrain = nullptr;
        GroundTest::TearDown();
    }
    V3 pos(int b)
    {
        const dReal *p = dBodyGetPosition(bike->bodies[b]);
        return V3{(float)p[0], (float)p[1], (float)p[2]};
    }
    // Gives every body a different, float-exact velocity.
    void stir()
    {
        for (int b = 0; b < BIKE_BODY_COUNT; b++) {
            dBodySetLinearVel(bike->bodies[b], 1.5 + b, -0.25 * b, 3.125);
            dBodySetAngularVel(bike->bodies[b], 0.5, b * 0.75, -2.0);
        }
    }
};

void expect_near3(V3 got, V3 want, float tol, const char *what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The quaternion of a turn by angle about the unit axis (x, y, z).
void quat(float x, float y, float z, float angle, float q[4])
{
    q[0] = std::cos(angle / 2);
    q[1] = x * std::sin(angle / 2);
    q[2] = y * std::sin(angle / 2);
    q[3] = z * std::sin(angle / 2);
}

} // namespace

TEST_F(BodySetTest, ResetClearsStateAndKeepsSetupAndIdentity)
{
    stir();
    bike_move(bike, 10, 2, -3);
    bike_rotate(bike, 0, 1, 0, 1.0f);
    bike->throttle = bike->lean = 0.5f;
    bike->gear = 3;
    bike->crash_timer = 40;
    bike->crash_count = 2;
    bike->last_contact_tick = 99;
    bike->grip_limit_tick = 5;
    bike->landing_damping = 3;
    bike->stop_marker = 2;
    bike->slip_head = 4;
    bike->slip_tail = 9;
    bike->slip_marks[7].x = 1;
    bike->reserved[3] = 1;
    bike->joint_feedback[2].f1[0] = 5;
    bike->crash_feet[0][0] = 7;
    bike->options = 0x21;
    ASSERT_TRUE(grow_array_append(&bike->gate_ticks, nullptr));
    ASSERT_TRUE(grow_array_append(&bike->line_recordings[1], nullptr));
    void *storage = bike->gate_ticks.data;

    bike_reset(bike);
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        float p[3];
        bike_model_position(&bike->info, b, p);
        expect_near3(pos(b), v3(p), 0, "model position");
        const dReal *r = dBodyGetRotation(bike->bodies[b]);
        EXPECT_EQ(r[0], 1);
        EXPECT_EQ(r[5], 1);
        EXPECT_EQ(r[10], 1);
        EXPECT_EQ(r[1], 0);
        EXPECT_EQ(dBodyGetLinearVel(bike->bodies[b])[0], 0);
        EXPECT_EQ(dBodyGetAngularVel(bike->bodies[b])[2], 0);
    }
    EXPECT_NEAR(dJointGetHinge2Angle1(bike->joints[BIKE_RIDER_JOINT]), 0, 1e-12);
    for (int k : {BIKE_STEERING, BIKE_SWINGARM_HINGE, BIKE_FRONT_AXLE})
        EXPECT_NEAR(dJointGetHingeAngle(bike->joints[k]), 0, 1e-9) << k;
    EXPECT_NEAR(dJointGetSliderPosition(bike->joints[BIKE_FORK_SLIDER]), 0, 1e-9);
    EXPECT_EQ(bike->throttle, 0);
    EXPECT_EQ(bike->lean, 0);
    EXPECT_EQ(bike->gear, 0);
    EXPECT_EQ(bike->crash_timer, 0);
    EXPECT_EQ(bike->crash_count, 0);
    EXPECT_EQ(bike->last_contact_tick, -1);
    EXPECT_EQ(bike->grip_limit_tick, -1000000);
    EXPECT_EQ(bike->landing_damping, 1);
    EXPECT_EQ(bike->stop_marker, 0);
    EXPECT_EQ(bike->slip_head, 0);
    EXPECT_EQ(bike->slip_tail, 0);
    EXPECT_EQ(bike->slip_marks[7].x, 0);
    EXPECT_EQ(bike->reserved[3], 0);
    EXPECT_EQ(bike->joint_feedback[2].f1[0], 0);
    EXPECT_EQ(bike->gate_ticks.count, 0);
    EXPECT_EQ(bike->gate_ticks.data, storage); // the storage stays
    EXPECT_EQ(bike->line_recordings[1].count, 0);
    // Left as they were.
    EXPECT_EQ(bike->crash_feet[0][0], 7);
    EXPECT_EQ(bike->options, 0x21);
    EXPECT_STREQ(bike->number, "12");
    EXPECT_EQ(bike->slot, 5);
}

TEST_F(BodySetTest, MoveAndTurnAboutTheWorldOrigin)
{
    bike_rotate(bike, 0, 1, 0, 1.5707963267948966f);
    // Facing -x: the frame's forward axis (-z) points along -x, and the frame at (0, 1.98, 3.6) has
    // turned about the origin, not about itself.
    const dReal *r = dBodyGetRotation(bike->bodies[BIKE_FRAME]);
    EXPECT_NEAR(-r[2], -1, 1e-6);
    EXPECT_NEAR(-r[10], 0, 1e-6);
    const BikeInfo &i = bike->info;
    expect_near3(pos(BIKE_FRAME), V3{i.frame_pos[2], i.frame_pos[1], 0}, 1e-5f, "frame");
    expect_near3(pos(BIKE_FRONT_WHEEL), V3{i.front_wheel.pos[2], i.front_wheel.pos[1], 0}, 1e-5f, "front");
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        EXPECT_EQ(std::memcmp(dBodyGetRotation(bike->bodies[b]), r, sizeof(dMatrix3)), 0) << b;

    V3 before[BIKE_BODY_COUNT];
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        before[b] = pos(b);
    bike_move(bike, 100, -2.5f, 0.25f);
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        expect_near3(pos(b), before[b] + V3{100, -2.5f, 0.25f}, 1e-5f, "moved");
    // Joints still read 0 after moving and turning the whole set.
    EXPECT_NEAR(dJointGetHingeAngle(bike->joints[BIKE_STEERING]), 0, 1e-6);
    EXPECT_NEAR(dJointGetSliderPosition(bike->joints[BIKE_FORK_SLIDER]), 0, 1e-6);
}

TEST_F(BodySetTest, SavedVelocitiesComeBackExactly)
{
    stir();
    bike_save_velocities(bike);
    for (int tick = 0; tick < 3; tick++)
        world_step(); // gravity and the joints change every velocity
    EXPECT_NE(dBodyGetLinearVel(bike->bodies[BIKE_FRAME])[1], 0.0);
    bike_restore_velocities(bike);
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *v = dBodyGetLinearVel(bike->bodies[b]), *w = dBodyGetAngularVel(bike->bodies[b]);
        EXPECT_EQ(v[0], 1.5 + b);
        EXPECT_EQ(v[1], -0.25 * b);
        EXPECT_EQ(v[2], 3.125);
        EXPECT_EQ(w[0], 0.5);
        EXPECT_EQ(w[1], b * 0.75);
        EXPECT_EQ(w[2], -2.0);
        EXPECT_EQ(bike->saved_velocities[b][0], 1.5f + b);
        EXPECT_EQ(bike->saved_velocities[BIKE_BODY_COUNT + b][1], b * 0.75f);
    }
}

TEST_F(BodySetTest, DisabledBikeSitsOutTheStep)
{
    bike_disable(bike);
    for (dBodyID body : bike->bodies)
        EXPECT_FALSE(dBodyIsEnabled(body));
    V3 before = pos(BIKE_FRAME);
    world_step();
    expect_near3(pos(BIKE_FRAME), before, 0, "disabled frame");
    bike_enable(bike);
    for (dBodyID body : bike->bodies)
        EXPECT_TRUE(dBodyIsEnabled(body));
    world_step();
    EXPECT_LT(pos(BIKE_FRAME).y, before.y);
}

TEST_F(BodySetTest, ExtrapolateAlongTheFrameVelocityAboveTheGround)
{
    const BikeInfo &i = bike->info;
    // 0 ticks: back at prev_positions (the rear tyre ring's bottom is at 1.04 - 0.75, above ground 0).
    bike_move(bike, 5, 5, 5);
    bike_extrapolate(bike, 0);
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        expect_near3(pos(b), v3(bike->prev_positions[b]), 0, "0 ticks");

    // 64 ticks at (8, 0, -4) ft/s: half a second ahead.
    dBodySetLinearVel(bike->bodies[BIKE_FRAME], 8, 0, -4);
    bike_extrapolate(bike, 64);
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        expect_near3(pos(b), v3(bike->prev_positions[b]) + V3{4, 0, -2}, 1e-5f, "64 ticks");
    EXPECT_EQ(dBodyGetLinearVel(bike->bodies[BIKE_FRAME])[0], 8); // velocities are not touched

    // Ground raised to 1 ft: the lowest point of the rear ring (y 0.29) is lifted to it.
    flat(1);
    bike_extrapolate(bike, 0);
    const float lift = 1 - (i.rear_wheel.pos[1] - i.rear_wheel.ring_radius);
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        expect_near3(pos(b), v3(bike->prev_positions[b]) + V3{0, lift, 0}, 1e-5f, "lifted");
    // Falling fast into the ground is lifted the same way.
    dBodySetLinearVel(bike->bodies[BIKE_FRAME], 0, -100, 0);
    bike_extrapolate(bike, 128);
    EXPECT_NEAR(pos(BIKE_REAR_WHEEL).y - i.rear_wheel.ring_radius, 1, 1e-4);
}

TEST(BodyRotation, QuaternionMatrixMatchesOde)
{
    const float turns[][4] = {{1, 0, 0, 0.3f}, {0, 1, 0, -2.0f}, {0, 0, 1, 3.0f}, {0.6f, 0, 0.8f, 1.1f}};
    for (const auto &t : turns) {
        float q[4], m[9];
        quat(t[0], t[1], t[2], t[3], q);
        quat_to_matrix(q, m);
        dQuaternion dq = {q[0], q[1], q[2], q[3]};
        dMatrix3 r;
        dRfromQ(r, dq);
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++)
                EXPECT_NEAR(m[3 * row + col], r[4 * row + col], 1e-6) << row << "," << col;
    }
}

TEST(BodyRotation, AngularVelocityOfOneStep)
{
    const float same[4] = {0.9f, 0.1f, 0.3f, std::sqrt(1 - 0.81f - 0.01f - 0.09f)};
    float w[3];
    angular_velocity_between(same, same, w);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 0);

    // A turn of angle about an axis in one step of 1/128 s is axis * angle * 128, from any start.
    const float cases[][4] = {{0, 1, 0, 0.01f}, {1, 0, 0, -0.02f}, {0, 0, 1, 0.05f},
                              {0.6f, 0.8f, 0, 0.03f}, {0, 0.6f, -0.8f, -0.04f}};
    const float starts[][4] = {{0, 1, 0, 0}, {0.6f, 0, 0.8f, 0.7f}};
    for (const auto &s : starts)
        for (const auto &c : cases) {
            float q1[4], dq[4], q2[4];
            quat(s[0], s[1], s[2], s[3], q1);
            quat(c[0], c[1], c[2], c[3], dq);
            // q2 = dq * q1: the turn applied in world coordinates after q1.
            q2[0] = dq[0] * q1[0] - dq[1] * q1[1] - dq[2] * q1[2] - dq[3] * q1[3];
            q2[1] = dq[0] * q1[1] + dq[1] * q1[0] + dq[2] * q1[3] - dq[3] * q1[2];
            q2[2] = dq[0] * q1[2] - dq[1] * q1[3] + dq[2] * q1[0] + dq[3] * q1[1];
            q2[3] = dq[0] * q1[3] + dq[1] * q1[2] - dq[2] * q1[1] + dq[3] * q1[0];
            angular_velocity_between(q1, q2, w);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(w[k], c[k] * c[3] * 128, 2e-3) << "axis " << c[0] << c[1] << c[2] << " k " << k;
        }
    float q[4];
    quat(0, 1, 0, 0, q);
    float q2[4];
    quat(0, 1, 0, 0.01f, q2);
    angular_velocity_between(q, q2, w);
    EXPECT_NEAR(w[1], 1.28f, 1e-3);
}

TEST(BodyRotation, AxisAngleOfAVectorOnTheAxisIsZero)
{
    const float axis[3] = {0, 1, 0}, v[3] = {0, 2, 0}, dv[3] = {0, 1, 0}, none[3] = {0, 0, 0};
    float out[3];
    rotation_axis_angle(axis, v, dv, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    rotation_axis_angle(none, v, dv, out);
    EXPECT_EQ(out[1], 0);
    // A quarter turn about z carries x to y.
    const float z[3] = {0, 0, 2}, x[3] = {1, 0, 0}, to_y[3] = {-1, 1, 0};
    rotation_axis_angle(z, x, to_y, out);
    EXPECT_NEAR(out[2], 1.5707963f, 1e-6);
}

TEST(LeanAngle, RollOfAFrame)
{
    const struct {
        float ax, ay, az, angle;
        float want;
    } cases[] = {
        {0, 0, 1, 0.0f, 0.0f},   // upright
        {0, 0, 1, 0.3f, 0.3f},   // rolled about +z (the bike's backward axis): leaning left
        {0, 0, 1, -0.5f, -0.5f}, // leaning right
        {0, 1, 0, 2.0f, 0.0f},   // heading changes nothing
    };
    for (const auto &c : cases) {
        dMatrix3 r;
        dRFromAxisAndAngle(r, c.ax, c.ay, c.az, c.angle);
        const float m[9] = {(float)r[0], (float)r[1], (float)r[2], (float)r[4], (float)r[5],
                            (float)r[6], (float)r[8], (float)r[9], (float)r[10]};
        EXPECT_NEAR(bike_lean_angle_of(m), c.want, 1e-6) << c.angle;
    }
    // The frame standing on its rear wheel (forward axis straight up), rolled by 0.4 about that axis:
    // still a number, and the roll of its side axis against the horizon.
    dMatrix3 up, roll, r;
    dRFromAxisAndAngle(up, 1, 0, 0, 1.5707963267948966);
    dRFromAxisAndAngle(roll, 0, 1, 0, 0.4);
    dMultiply0_333(r, roll, up);
    const float m[9] = {(float)r[0], (float)r[1], (float)r[2], (float)r[4], (float)r[5],
                        (float)r[6], (float)r[8], (float)r[9], (float)r[10]};
    EXPECT_TRUE(std::isfinite(bike_lean_angle_of(m)));
    const float nan_m[9] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    EXPECT_EQ(bike_lean_angle_of(nan_m), 0.0f);
}

TEST_F(BodySetTest, FeetOnThePegsDabbingAndAfterACrash)
{
    const BikeInfo &i = bike->info;
    float l[3], r[3], wl = -1, wr = -1;
    rider_feet_positions(bike, l, &wl, r, &wr);
    expect_near3(v3(l), v3(i.frame_pos) + v3(i.peg_points[0]), 1e-6f, "left peg");
    expect_near3(v3(r), v3(i.frame_pos) + v3(i.peg_points[1]), 1e-6f, "right peg");
    EXPECT_EQ(wl, 0);
    EXPECT_EQ(wr, 0);

    // Fully dabbing, upright and still: both feet 0.125 above the ground, half a hip width outside.
    bike->dab_blend = 1;
    rider_feet_positions(bike, l, &wl, r, &wr);
    const float hip_l = i.rider_pos[0] + i.hip_points[0][0], hip_r = i.rider_pos[0] + i.hip_points[1][0];
    const float half = (hip_r - hip_l) * 0.5f;
    expect_near3(v3(l), V3{hip_l - half, 0.125f, i.rider_pos[2] + i.hip_points[0][2]}, 1e-5f, "left dab");
    expect_near3(v3(r), V3{hip_r + half, 0.125f, i.rider_pos[2] + i.hip_points[1][2]}, 1e-5f, "right dab");
    EXPECT_EQ(wl, 1);
    EXPECT_EQ(wr, 1);
    // Without the weight outputs.
    rider_feet_positions(bike, l, nullptr, r, nullptr);

    // Leaning hard left, only the left foot goes down.
    bike->dab_blend = 0.5f;
    bike_rotate(bike, 0, 0, 1, 0.6f);
    rider_feet_positions(bike, l, &wl, r, &wr);
    EXPECT_GT(wl, 0);
    EXPECT_EQ(wr, 0);
    bike_reset(bike);

    // A crash: for crash_timer >= 128 the feet are exactly at the loose positions.
    const float loose_l[3] = {1.25f, 0.5f, -3}, loose_r[3] = {-2, 0.75f, 4.5f};
    memcpy(bike->crash_feet[0], loose_l, sizeof loose_l);
    memcpy(bike->crash_feet[2], loose_r, sizeof loose_r);
    for (int timer : {128, 300}) {
        bike->crash_timer = timer;
        rider_feet_positions(bike, l, &wl, r, &wr);
        EXPECT_EQ(memcmp(l, loose_l, sizeof l), 0) << timer;
        EXPECT_EQ(memcmp(r, loose_r, sizeof r), 0) << timer;
        EXPECT_EQ(wl, 1);
        EXPECT_EQ(wr, 1);
    }
    // Near the end of the crash they are almost back on the (raised) pegs.
    bike->crash_timer = 1;
    rider_feet_positions(bike, l, &wl, r, &wr);
    const float t = 1.0f / 128;
    V3 peg = v3(i.frame_pos) + v3(i.peg_points[0]) + V3{0, 1.75f * 2 * t, 1.3333334f * t};
    expect_near3(v3(l), peg + (v3(loose_l) - peg) * t, 1e-5f, "end of crash");
}
