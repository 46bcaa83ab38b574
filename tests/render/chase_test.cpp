// The chase camera: where it sits behind the bike by speed, rigid, over the ground, in orbit, and when
// the heading has no horizontal part.
#include "game/settings.h"
#include "render/cameras.h"
#include "render/chase_camera.h"
#include "render/rider_pose.h"
#include "tests/bike/ground_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A frame body at (100, 10, 100) heading along -z (identity rotation) with velocity v.
BodyFrame frame_with(float vx, float vz)
{
    BodyFrame f{};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(f.rotation, identity, sizeof identity);
    f.position[0] = 100;
    f.position[1] = 10;
    f.position[2] = 100;
    f.velocity[0] = vx;
    f.velocity[2] = vz;
    return f;
}

// The horizontal direction from the target to the camera.
void offset_of(const BodyFrame &f, int orbit, float d[2], float P[3], float R[9])
{
    chase_camera_place(&f, orbit, P, R);
    float t[3];
    body_frame_point(&f, g_chase_target, t);
    const float dx = P[0] - t[0], dz = P[2] - t[2], len = std::sqrt(dx * dx + dz * dz);
    d[0] = dx / len;
    d[1] = dz / len;
}

struct ChaseTest : GroundTest {
    void SetUp() override
    {
        GroundTest::SetUp();
        settings_reset();
        flat(0);
        g_terrain = t;
        g_chase_orbit = ChaseOrbit{0, 10, 5};
    }
    void TearDown() override
    {
        g_terrain = nullptr;
        settings_reset();
        GroundTest::TearDown();
    }
};

} // namespace

// Below 10 ft/s the camera sits straight behind the heading, from 30 ft/s behind the direction of
// travel; between the two the heading and the velocity mix (the velocity's whole length counts, so the
// travel soon dominates). Here the bike heads along -z and slides along +x.
TEST_F(ChaseTest, FollowBySpeed)
{
    struct Case {
        float speed;
        float dx, dz; // expected offset direction
    } cases[] = {
        {0, 0, 1}, {5, 0, 1}, {10, 0, 1},
        {20, -0.9987523f, 0.0499376f}, // f = 0.5: a = (0, -1) + ((20, 0) - (0, -1)) * 0.5 = (10, -0.5)
        {30, -1, 0}, {60, -1, 0},
    };
    for (const Case &c : cases) {
        float d[2], P[3], R[9];
        offset_of(frame_with(c.speed, 0), 0, d, P, R);
        EXPECT_NEAR(d[0], c.dx, 1e-5f) << c.speed;
        EXPECT_NEAR(d[1], c.dz, 1e-5f) << c.speed;
        // Distance and height from the settings, the camera looking at the target.
        float t[3];
        const BodyFrame f = frame_with(c.speed, 0);
        body_frame_point(&f, g_chase_target, t);
        EXPECT_NEAR(std::hypot(P[0] - t[0], P[2] - t[2]), (float)g_settings.third_person_distance.value, 1e-4f);
        EXPECT_NEAR(P[1] - t[1], (float)g_settings.third_person_height.value, 1e-4f);
        const float b[3] = {P[0] - t[0], P[1] - t[1], P[2] - t[2]}, bl = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(R[3 * i + 2], b[i] / bl, 1e-5f) << "backward axis";
        EXPECT_NEAR(R[1 * 3 + 0], 0.0f, 1e-6f) << "right axis level";
    }
}

// With "Rigid 3rd person camera" the camera stays behind the heading at any speed, riding backwards
// included.
TEST_F(ChaseTest, RigidStaysBehindTheHeading)
{
    g_settings.rigid_camera.index = 1;
    for (float vz : {0.0f, 45.0f, -45.0f}) {
        float d[2], P[3], R[9];
        offset_of(frame_with(20, vz), 0, d, P, R);
        EXPECT_NEAR(d[0], 0.0f, 1e-6f);
        EXPECT_NEAR(d[1], 1.0f, 1e-6f);
    }
}

// The camera never drops below 5 ft above the mean ground over a 10 ft disc: on a hill behind the bike
// it rises over the target's height plus the setting.
TEST_F(ChaseTest, StaysFiveFeetOverTheGround)
{
    shape([](float, float z) { return z > 105 ? 40.0f : 0.0f; });
    float d[2], P[3], R[9];
    offset_of(frame_with(0, 0), 0, d, P, R);
    EXPECT_FLOAT_EQ(P[1], ground_height_disc(t, P[0], P[2], 10) + 5);
    EXPECT_GT(P[1], 10 + 2.52f + 5);
}

// The orbit turns pi/512 a tick (pi/4 a second at full lock), stays within -pi..pi, comes no closer
// than 0.25 ft and rises and falls with the shift channel.
TEST_F(ChaseTest, OrbitSteps)
{
    float ch[9] = {};
    ch[0] = 1;
    for (int i = 0; i < 128; i++)
        chase_orbit_control(ch);
    EXPECT_NEAR(g_chase_orbit.angle, 3.14159265f / 4, 1e-4f);
    for (int i = 0; i < 1024; i++)
        chase_orbit_control(ch);
    EXPECT_LE(g_chase_orbit.angle, 3.14159265f);
    EXPECT_GE(g_chase_orbit.angle, -3.14159265f);
    ch[0] = 0;
    ch[1] = 1; // throttle: nearer at 2 ft a second
    for (int i = 0; i < 128; i++)
        chase_orbit_control(ch);
    EXPECT_FLOAT_EQ(g_chase_orbit.distance, 8.0f);
    for (int i = 0; i < 2000; i++)
        chase_orbit_control(ch);
    EXPECT_FLOAT_EQ(g_chase_orbit.distance, 0.25f);
    ch[1] = 0;
    ch[2] = 1;
    ch[4] = 1;
    for (int i = 0; i < 64; i++)
        chase_orbit_control(ch);
    EXPECT_FLOAT_EQ(g_chase_orbit.distance, 1.25f);
    EXPECT_FLOAT_EQ(g_chase_orbit.height, 5.5f);
    // The orbit places the camera at its angle round the target.
    g_chase_orbit = ChaseOrbit{1.0f, 12, 3};
    float d[2], P[3], R[9];
    offset_of(frame_with(50, 0), 1, d, P, R);
    EXPECT_NEAR(d[0], sinf(1.0f), 1e-5f);
    EXPECT_NEAR(d[1], cosf(1.0f), 1e-5f);
}

// A bike pointing straight up, slower than 10 ft/s, has no heading to sit behind: the camera keeps the
// direction it had.
TEST_F(ChaseTest, KeepsItsDirectionWhenTheHeadingIsVertical)
{
    float d[2], P[3], R[9];
    BodyFrame moving = frame_with(30, 30); // behind the travel: (-1, -1) / sqrt 2
    offset_of(moving, 0, d, P, R);
    BodyFrame up = frame_with(0, 0);
    const float nose_up[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0}; // the body's -z axis along world +y
    memcpy(up.rotation, nose_up, sizeof nose_up);
    float e[2];
    offset_of(up, 0, e, P, R);
    EXPECT_NEAR(e[0], d[0], 1e-6f);
    EXPECT_NEAR(e[1], d[1], 1e-6f);
    for (float v : R)
        EXPECT_TRUE(std::isfinite(v));
}
