// The cameras' geometry and control: the yaw-pitch basis against the quaternion matrix, the smoothed
// ground, the first-person eye, the trackside cameras' aim, cuts and field of view, the free camera's
// flight, the camera choice by gate and the keyframe path.
#include "bike/assembly.h"
#include "bike/bike_startup.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/settings.h"
#include "render/broadcast.h"
#include "render/camera_keyframes.h"
#include "render/cameras.h"
#include "render/rider_pose.h"
#include "tests/bike/ground_fixture.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const float k_pi = 3.14159265358979f;

void expect_matrix_near(const float a[9], const float b[9], float tol)
{
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

// The quaternion of a turn by pitch about the x axis followed by yaw about the y axis: the keyframe
// "addkey" records for a camera of that yaw and pitch (whose matrix is a half turn about y away from
// it).
void yaw_pitch_quaternion(float pitch, float yaw, float q[4])
{
    const float cy = cosf(yaw * 0.5f), sy = sinf(yaw * 0.5f), cp = cosf(pitch * 0.5f), sp = sinf(pitch * 0.5f);
    q[0] = cy * cp;  // w
    q[1] = cy * sp;  // x
    q[2] = sy * cp;  // y
    q[3] = -sy * sp; // z
}

struct BroadcastTest : ::testing::Test {
    void SetUp() override
    {
        broadcast_reset();
        settings_reset();
        grow_array_free(&g_track_cameras);
        grow_array_init(&g_track_cameras, sizeof(TrackCamera));
        for (int &c : g_gate_cameras)
            c = -1;
    }
    void TearDown() override
    {
        grow_array_free(&g_track_cameras);
        camera_keyframes_clear();
        broadcast_reset();
    }
    TrackCamera *add_camera(float x, float y, float z, float autofov)
    {
        TrackCamera c{};
        c.x = x;
        c.y = y;
        c.z = z;
        c.fov = 60;
        c.autofovsize = autofov;
        grow_array_append(&g_track_cameras, &c);
        return (TrackCamera *)grow_array_at(&g_track_cameras, g_track_cameras.count - 1);
    }
};

} // namespace

TEST(Cameras, YawPitchBasisIsARotationLookingWhereTheAnglesSay)
{
    for (float yaw : {0.0f, 0.8f, -2.5f, 3.1f})
        for (float pitch : {0.0f, 0.4f, -1.2f, 1.5707f}) {
            float R[9];
            yaw_pitch_basis(R, pitch, yaw);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++) {
                    const float d = R[i] * R[j] + R[3 + i] * R[3 + j] + R[6 + i] * R[6 + j];
                    EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-6f);
                }
            const float det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                              R[2] * (R[3] * R[7] - R[4] * R[6]);
            EXPECT_NEAR(det, 1.0f, 1e-6f);
            // The view direction is minus the third column.
            EXPECT_NEAR(-R[2], sinf(yaw) * cosf(pitch), 1e-6f);
            EXPECT_NEAR(-R[5], sinf(pitch), 1e-6f);
            EXPECT_NEAR(-R[8], cosf(yaw) * cosf(pitch), 1e-6f);
            // A keyframe of the same yaw and pitch gives the same camera through its quaternion.
            float q[4], Q[9];
            yaw_pitch_quaternion(pitch, yaw, q);
            quaternion_matrix(Q, q[0], q[1], q[2], q[3]);
            for (int c = 0; c < 3; c++) {
                Q[c] = -Q[c];
                Q[6 + c] = -Q[6 + c];
            }
            expect_matrix_near(Q, R, 2e-6f);
        }
}

TEST_F(GroundTest, SmoothedGroundIsTheMeanOverTheDisc)
{
    flat(12.5f);
    EXPECT_FLOAT_EQ(ground_height_disc(t, 100.3f, 77.7f, 10), 12.5f);
    EXPECT_FLOAT_EQ(ground_height_disc(t, -400, 9000, 10), 12.5f) << "outside the grid: the edge heights";
    // A height that rises along x: the disc's mean is the height at its centre, by symmetry.
    shape([](float x, float) { return 0.25f * x; });
    EXPECT_NEAR(ground_height_disc(t, 200, 200, 10), 50.0f, 1e-3f);
    // One raised grid point inside the disc lifts the mean by its share.
    flat(0);
    h(50, 50) = 100;
    const float lifted = ground_height_disc(t, 100, 100, 10);
    EXPECT_GT(lifted, 0.5f);
    EXPECT_LT(lifted, 5.0f);
    EXPECT_EQ(ground_height_disc(t, 160, 100, 10), 0.0f) << "out of the disc's reach";
    EXPECT_TRUE(std::isfinite(ground_height_disc(t, NAN, 3, 10)));
}

// The eye sits between its two points by "1st Person Height", and "1st Person Angle" pitches the view
// down by the angle.
TEST(Cameras, FirstPersonEyeAndAngle)
{
    settings_reset();
    BodyFrame body{};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(body.rotation, identity, sizeof identity);
    body.position[1] = 10;
    struct Case {
        double height, angle;
        float eye[3];
    } cases[] = {{0, 0, {0, 10.5f, -0.4f}}, {1, 0, {0, 11.058383f, -1.1933695f}}, {0.5, 40, {0, 10.7791915f, -0.79668475f}}};
    for (const Case &c : cases) {
        g_settings.first_person_height.value = c.height;
        g_settings.first_person_angle.value = c.angle;
        float eye[3], R[9];
        first_person_camera(&body, eye, R);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(eye[i], c.eye[i], 1e-5f);
        const float down = std::atan2(R[5], R[8]) * 57.29578f; // the view is minus the third column
        EXPECT_NEAR(down, (float)c.angle, 1e-4f);
    }
    settings_reset();
}

// With autofovsize 10 and the rider 100 ft away the field of view is 2 atan(0.1) = 11.42 degrees on a
// cut; without a cut it eases towards it; with autofovsize 0 it stays.
TEST_F(BroadcastTest, AutoFieldOfView)
{
    g_broadcast.follow = 1;
    const float controls[9] = {};
    const float target[3] = {100, 0, 0}, still[3] = {0, 0, 0};
    TrackCamera *cam = add_camera(0, 0, 0, 10);
    aim_trackside_camera(cam, controls, target, still, 1);
    EXPECT_NEAR(cam->fov, 11.421186f, 1e-4f);
    cam->fov = 60;
    aim_trackside_camera(cam, controls, target, still, 0);
    EXPECT_LT(cam->fov, 60.0f);
    EXPECT_GT(cam->fov, 11.42f);
    TrackCamera *fixed = add_camera(0, 0, 0, 0);
    aim_trackside_camera(fixed, controls, target, still, 1);
    EXPECT_EQ(fixed->fov, 60.0f);
}

// A cut faces the rider at once; afterwards the turn rate changes by at most pi/128 rad/s a tick, and a
// rider circling the camera is followed without lag once the rates have caught up.
TEST_F(BroadcastTest, ACutFacesTheRiderThenTurnsSmoothly)
{
    g_broadcast.follow = 1;
    const float controls[9] = {};
    TrackCamera *cam = add_camera(0, 0, 0, 0);
    cam->yaw = 2.0f;
    const float radius = 100, speed = 40; // ft/s round the camera
    auto rider_at = [&](int tick, float p[3], float v[3]) {
        const float a = (float)tick * (float)g_sim_step * speed / radius;
        p[0] = radius * sinf(a);
        p[1] = -10;
        p[2] = radius * cosf(a);
        v[0] = speed * cosf(a);
        v[1] = 0;
        v[2] = -speed * sinf(a);
    };
    float p[3], v[3];
    rider_at(0, p, v);
    aim_trackside_camera(cam, controls, p, v, 1);
    // Facing the rider exactly, up to the one tick of the rate it turns with.
    EXPECT_NEAR(cam->yaw, atan2f(p[0], p[2]) + (float)g_sim_step * cam->yaw_rate, 1e-5f);
    EXPECT_NEAR(cam->pitch, atan2f(p[1], radius) + (float)g_sim_step * cam->pitch_rate, 1e-5f);
    float last_yaw_rate = cam->yaw_rate, last_pitch_rate = cam->pitch_rate;
    for (int tick = 1; tick < 2000; tick++) {
        rider_at(tick, p, v);
        aim_trackside_camera(cam, controls, p, v, 0);
        EXPECT_LE(std::fabs(cam->yaw_rate - last_yaw_rate), k_pi / 128 + 1e-5f) << tick;
        EXPECT_LE(std::fabs(cam->pitch_rate - last_pitch_rate), k_pi / 128 + 1e-5f) << tick;
        last_yaw_rate = cam->yaw_rate;
        last_pitch_rate = cam->pitch_rate;
    }
    float err = cam->yaw - atan2f(p[0], p[2]);
    err = err > k_pi ? err - 2 * k_pi : err < -k_pi ? err + 2 * k_pi : err;
    EXPECT_NEAR(err, 0.0f, 0.01f) << "followed without lag";
    EXPECT_NEAR(cam->yaw_rate, speed / radius, 0.01f);
}

// Manual mode pans by the steering and shift controls, never beyond straight up or down.
TEST_F(BroadcastTest, ManualModePansByTheControls)
{
    float controls[9] = {};
    controls[0] = 1;  // full lock: 3 pi / 8 rad/s once the rate has caught up
    controls[4] = -1; // shift down: pitch down at pi / 4 rad/s
    TrackCamera *cam = add_camera(0, 0, 0, 0);
    const float none[3] = {};
    for (int i = 0; i < 1280; i++)
        aim_trackside_camera(cam, controls, none, none, 0);
    EXPECT_NEAR(cam->yaw_rate, 1.1780972f, 1e-5f);
    EXPECT_NEAR(cam->pitch, -k_pi / 2, 1e-6f) << "held at straight down";
    EXPECT_GE(cam->yaw, -k_pi);
    EXPECT_LE(cam->yaw, k_pi);
}

// Holding throttle accelerates the free camera by 20 ft/s a second up to 100 - 60/128 = 99.53 ft/s;
// released it comes to rest at 60 ft/s a second; it never dips below 2 ft over the smoothed ground.
TEST_F(GroundTest, FreeCameraFlight)
{
    broadcast_reset();
    settings_reset();
    flat(30);
    g_terrain = t;
    float controls[9] = {};
    controls[1] = 1;
    g_broadcast.free_camera.x = 100;
    g_broadcast.free_camera.y = 40;
    g_broadcast.free_camera.z = 100;
    g_broadcast.free_camera.pitch = -0.3f; // flying down into the ground
    for (int i = 0; i < 128 * 6; i++)
        update_broadcast_camera(nullptr, controls, 0);
    EXPECT_NEAR(g_broadcast.free_camera_speed, 100.0f - 60.0f / 128.0f, 1e-4f);
    EXPECT_FLOAT_EQ(g_broadcast.free_camera.y, 32.0f) << "2 ft above the ground";
    EXPECT_FLOAT_EQ(g_broadcast.free_camera.fov, (float)g_settings.fov.value);
    controls[1] = 0;
    int ticks = 0;
    while (g_broadcast.free_camera_speed > 0 && ticks < 1000) {
        update_broadcast_camera(nullptr, controls, 0);
        ticks++;
    }
    EXPECT_EQ(g_broadcast.free_camera_speed, 0.0f);
    EXPECT_NEAR(ticks, 212, 1) << "60 ft/s a second from 99.53";
    g_terrain = nullptr;
    broadcast_reset();
}

// In follow mode the rider's next gate chooses the camera; a gate without a camera keeps the current
// one and the free camera is never left by a cut. The dab control's upward edge toggles follow mode.
TEST_F(GroundTest, CameraChoiceByGate)
{
    broadcast_reset();
    flat(0);
    g_terrain = t;
    track_objects_init();
    int32_t sequence[4] = {0, 1, 2, 3};
    g_track_timing.lap_sequence = sequence;
    g_track_timing.first_lap_count = 1;
    g_track_timing.normal_lap_count = 3;
    grow_array_free(&g_track_cameras);
    grow_array_init(&g_track_cameras, sizeof(TrackCamera));
    TrackCamera c{};
    c.fov = 50;
    for (int i = 0; i < 3; i++) {
        c.x = 10.0f * i;
        grow_array_append(&g_track_cameras, &c);
    }
    for (int &g : g_gate_cameras)
        g = -1;
    g_gate_cameras[0] = 0;
    g_gate_cameras[1] = 1;
    g_gate_cameras[3] = 2; // gate 2 has no camera
    Bike *bike = bike_create("crf450(2013)", 0, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    float controls[9] = {};
    controls[6] = 1; // dab: follow on
    update_broadcast_camera(bike, controls, 0);
    EXPECT_EQ(g_broadcast.follow, 1);
    update_broadcast_camera(bike, controls, 0);
    EXPECT_EQ(g_broadcast.follow, 1) << "held, not toggled again";
    EXPECT_EQ(g_broadcast.current_camera, -1) << "the free camera is not left by a cut";
    g_broadcast.current_camera = 0;
    struct Step {
        int passed, camera;
    } steps[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 1}, {5, 1}, {6, 2}};
    for (const Step &s : steps) {
        bike->gates_passed = s.passed;
        update_broadcast_camera(bike, controls, 0);
        EXPECT_EQ(g_broadcast.current_camera, s.camera) << s.passed;
    }
    bike_free(bike);
    g_track_timing.lap_sequence = nullptr;
    g_track_timing.first_lap_count = g_track_timing.normal_lap_count = 0;
    track_objects_free();
    grow_array_free(&g_track_cameras);
    g_terrain = nullptr;
    broadcast_reset();
}

// The keyframe path holds the first keyframe before it and the last after it, interpolates between
// two by the fraction of their ticks (a float: halfway is halfway) and takes the quaternion the short
// way round; equal ticks give the first of the pair.
TEST(Cameras, KeyframePath)
{
    camera_keyframes_clear();
    float p[3], R[9], fov;
    EXPECT_EQ(keyframe_camera(0, p, R, &fov), 0);
    CameraKeyframe a{0, 0, 0, 0, 0, 0, 1, 60, 100}, b{10, 20, -30, 0, 0, 0, 1, 90, 200};
    // b's quaternion is a's negated: the same turn, which the short way round keeps still.
    b.qw = -1;
    ASSERT_EQ(camera_keyframe_add(&b), 1);
    ASSERT_EQ(camera_keyframe_add(&a), 1);
    EXPECT_EQ(((CameraKeyframe *)grow_array_at(&g_camera_keyframes, 0))->tick, 100) << "sorted by tick";
    struct Case {
        int tick;
        float x, fov;
    } cases[] = {{0, 0, 60}, {100, 0, 60}, {150, 5, 75}, {175, 7.5f, 82.5f}, {200, 10, 90}, {5000, 10, 90}};
    for (const Case &c : cases) {
        ASSERT_EQ(keyframe_camera(c.tick, p, R, &fov), 1);
        EXPECT_FLOAT_EQ(p[0], c.x) << c.tick;
        EXPECT_FLOAT_EQ(fov, c.fov) << c.tick;
        // The identity quaternion with the half turn: looking along +z (yaw 0, pitch 0).
        float expect[9];
        yaw_pitch_basis(expect, 0, 0);
        expect_matrix_near(R, expect, 1e-6f);
    }
    // Equal ticks interpolate with t = 0.
    CameraKeyframe c = b;
    c.x = 99;
    ASSERT_EQ(camera_keyframe_add(&c), 1);
    ASSERT_EQ(keyframe_camera(199, p, R, &fov), 1);
    EXPECT_NEAR(p[0], 9.9f, 1e-5f);
    camera_keyframes_clear();
}
