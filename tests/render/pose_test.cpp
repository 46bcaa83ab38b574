// The rider's pose from body snapshots: the two-bone solver, the bones' frames, the head's look and the
// pose's finite answers in the degenerate cases.
#include "bike/bike_info.h"
#include "render/rider_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const float k_deg = 57.29577951f;

// A body at position with rotation R (row-major) and velocity v.
BodyFrame frame_at(const float p[3], const float R[9], const float v[3])
{
    BodyFrame f;
    memcpy(f.position, p, sizeof f.position);
    memcpy(f.rotation, R, sizeof f.rotation);
    memcpy(f.velocity, v, sizeof f.velocity);
    return f;
}

// The rotation of an angle about a unit axis, row-major.
void axis_angle(const float a[3], float angle, float R[9])
{
    const float c = cosf(angle), s = sinf(angle), t = 1 - c;
    const float x = a[0], y = a[1], z = a[2];
    const float m[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
                        t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    memcpy(R, m, sizeof m);
}

const float k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float k_zero[3] = {0, 0, 0};

// A rider in the model's own pose: the rider body and the bars where the model puts them, feet on
// the pegs, the whole turned by R about the origin and moving at v.
RiderPoseInput model_pose(const BikeInfo *info, const float R[9], const float v[3], float throttle = 0)
{
    RiderPoseInput in;
    in.info = info;
    float rider[3], bars[3], p[3];
    BodyFrame turn = frame_at(k_zero, R, v);
    body_frame_vector(&turn, info->rider_pos, rider);
    body_frame_vector(&turn, info->fork_upper_pos, bars);
    in.rider = frame_at(rider, R, v);
    in.fork_upper = frame_at(bars, R, v);
    in.throttle = throttle;
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < 3; i++)
            p[i] = info->peg_points[side][i] + info->frame_pos[i];
        body_frame_vector(&turn, p, in.feet[side]);
        in.feet_blend[side] = 0;
    }
    return in;
}

float distance(const float a[3], const float b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

TEST(RiderPose, TwoBoneSolverTable)
{
    struct Case {
        float root[3], a, target[3], b, hint[3];
        float expect[3];
    } cases[] = {
        // Reachable: the joint above the line, on the hint's side.
        {{0, 0, 0}, 1, {1, 0, 0}, 1, {0, 5, 0}, {0.5f, 0.8660254f, 0}},
        {{0, 0, 0}, 1, {1, 0, 0}, 1, {0, -5, 0}, {0.5f, -0.8660254f, 0}},
        // Out of reach: stretched to 95 %, the hand falling short along the root-target line.
        {{0, 0, 0}, 1, {3, 0, 0}, 1, {0, 1, 0}, {0.95f, 0.3122499f, 0}},
        // Away from the origin, the hint not at right angles to the line.
        {{1, 2, 3}, 1, {2, 2, 3}, 1, {7, 2, 8}, {1.5f, 2, 3.8660254f}},
    };
    for (const Case &c : cases) {
        float out[3];
        solve_two_bone_ik(out, c.root, c.a, c.target, c.b, c.hint);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out[i], c.expect[i], 1e-5f) << i;
        EXPECT_NEAR(distance(out, c.root), c.a, 1e-5f);
    }
}

// The cases the formula has no answer for still give a joint at the first length from the root.
TEST(RiderPose, TwoBoneSolverDegenerateCasesStayFinite)
{
    struct Case {
        const char *what;
        float target[3], a, b, hint[3];
    } cases[] = {
        {"target on the root", {0, 0, 0}, 1.0f, 1.0f, {0, 1, 0}},
        {"target on the root, unequal lengths", {0, 0, 0}, 1.0f, 0.5f, {0, 1, 0}},
        {"target on the root and the hint too", {0, 0, 0}, 1.0f, 1.0f, {0, 0, 0}},
        {"target nearer than the lengths' difference", {0.1f, 0, 0}, 1.0f, 0.3f, {0, 1, 0}},
        {"hint on the root-target line", {1, 0, 0}, 1.0f, 1.0f, {2, 0, 0}},
        {"hint on the root", {1, 0, 0}, 1.0f, 1.0f, {0, 0, 0}},
    };
    const float root[3] = {0, 0, 0};
    for (const Case &c : cases) {
        float out[3];
        solve_two_bone_ik(out, root, c.a, c.target, c.b, c.hint);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << c.what;
        EXPECT_NEAR(distance(out, root), c.a, 1e-4f) << c.what;
    }
}

// Every bone's rows are an orthonormal right-handed frame, for the model pose turned every way, and
// the limbs keep their lengths.
TEST(RiderPose, BonesAreRotationsAndLimbsKeepTheirLengths)
{
    const BikeInfo *info = bike_info_find("crf450(2013)");
    ASSERT_NE(info, nullptr);
    const float axes[][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {0.48f, 0.6f, 0.64f}};
    const float angles[] = {0.0f, 0.7f, -2.1f, 3.0f};
    for (const auto &a : axes)
        for (float angle : angles) {
            float R[9];
            axis_angle(a, angle, R);
            const float v[3] = {20, 0, -30};
            RiderPoseInput in = model_pose(info, R, v, 1.0f);
            in.feet_blend[0] = 1; // a foot off its peg bends the shin's side axis
            RiderPose pose;
            pose_rider(&in, &pose);
            for (int b = 0; b < RIDER_BONES; b++) {
                const float *m = pose.rotations[b];
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++) {
                        const float d = m[3 * i] * m[3 * j] + m[3 * i + 1] * m[3 * j + 1] + m[3 * i + 2] * m[3 * j + 2];
                        EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f) << "bone " << b;
                    }
                const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                                  m[2] * (m[3] * m[7] - m[4] * m[6]);
                EXPECT_NEAR(det, 1.0f, 1e-5f) << "bone " << b;
            }
            // Shoulder to elbow is the upper arm, hip to knee the thigh.
            EXPECT_NEAR(distance(pose.positions[BONE_LEFT_UPPER_ARM], pose.positions[BONE_LEFT_FOREARM]),
                        info->limb_lengths[0], 1e-4f);
            EXPECT_NEAR(distance(pose.positions[BONE_RIGHT_THIGH], pose.positions[BONE_RIGHT_SHIN]),
                        info->limb_lengths[2], 1e-4f);
        }
}

// The bones' rest axes point as the model's rest skeleton says: a forearm's x from the hand to the
// elbow on the left and from the elbow to the hand on the right, the shins' and thighs' y upwards.
TEST(RiderPose, BonesFollowTheRestAxesOfTheSkeleton)
{
    const BikeInfo *info = bike_info_find("crf450(2013)");
    RiderPoseInput in = model_pose(info, k_identity, k_zero);
    RiderPose pose;
    pose_rider(&in, &pose);
    auto row = [&](int bone, int r) { return pose.rotations[bone] + 3 * r; };
    auto along = [&](int bone, int r, int from, int to) {
        float d[3], len = 0;
        for (int i = 0; i < 3; i++) {
            d[i] = pose.positions[to][i] - pose.positions[from][i];
            len += d[i] * d[i];
        }
        len = std::sqrt(len);
        float dot = 0;
        for (int i = 0; i < 3; i++)
            dot += row(bone, r)[i] * d[i] / len;
        return dot;
    };
    EXPECT_NEAR(along(BONE_LEFT_UPPER_ARM, 0, BONE_LEFT_FOREARM, BONE_LEFT_UPPER_ARM), 1.0f, 1e-5f);
    EXPECT_NEAR(along(BONE_RIGHT_UPPER_ARM, 0, BONE_RIGHT_UPPER_ARM, BONE_RIGHT_FOREARM), 1.0f, 1e-5f);
    EXPECT_NEAR(along(BONE_LEFT_THIGH, 1, BONE_LEFT_SHIN, BONE_LEFT_THIGH), 1.0f, 1e-5f);
    EXPECT_NEAR(along(BONE_RIGHT_THIGH, 1, BONE_RIGHT_SHIN, BONE_RIGHT_THIGH), 1.0f, 1e-5f);
    // The left forearm's x runs from the grip to the elbow; the hand falls short of the grip when out
    // of reach, on the elbow-grip line.
    float grip[3];
    body_frame_point(&in.fork_upper, info->grip_points[0], grip);
    float d[3], len = 0, dot = 0;
    for (int i = 0; i < 3; i++) {
        d[i] = pose.positions[BONE_LEFT_FOREARM][i] - grip[i];
        len += d[i] * d[i];
    }
    for (int i = 0; i < 3; i++)
        dot += row(BONE_LEFT_FOREARM, 0)[i] * d[i] / std::sqrt(len);
    EXPECT_NEAR(dot, 1.0f, 1e-5f);
    // The torso's y runs from the hip centre up and forward to the shoulders.
    EXPECT_GT(row(BONE_TORSO, 1)[1], 0.5f);
    EXPECT_LT(row(BONE_TORSO, 1)[2], 0.0f);
}

// The right elbow's hint drops by 0.125 ft at full throttle, so the elbow goes lower.
TEST(RiderPose, ThrottleLowersTheRightElbow)
{
    const BikeInfo *info = bike_info_find("crf450(2013)");
    RiderPose idle, full;
    RiderPoseInput a = model_pose(info, k_identity, k_zero, 0.0f), b = model_pose(info, k_identity, k_zero, 1.0f);
    pose_rider_arms(&a, &idle);
    pose_rider_arms(&b, &full);
    EXPECT_LT(full.positions[BONE_RIGHT_FOREARM][1], idle.positions[BONE_RIGHT_FOREARM][1]);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(full.positions[BONE_LEFT_FOREARM][i], idle.positions[BONE_LEFT_FOREARM][i]) << "the left arm";
}

// A foot's blend decides the shin's side axis: the hip axis at 0, the normal of the plane through hip,
// knee and foot at 1.
TEST(RiderPose, FootBlendTurnsTheShinsSideAxis)
{
    const BikeInfo *info = bike_info_find("crf450(2013)");
    RiderPoseInput in = model_pose(info, k_identity, k_zero);
    // The left foot out to the side, so that the leg's plane is not the hip axis's.
    in.feet[0][0] -= 0.8f;
    RiderPose flat, bent;
    in.feet_blend[0] = 0;
    pose_rider_legs(&in, &flat);
    in.feet_blend[0] = 1;
    pose_rider_legs(&in, &bent);
    const float *shin0 = flat.rotations[BONE_LEFT_SHIN], *shin1 = bent.rotations[BONE_LEFT_SHIN];
    // At 0 the shin's z (row 2) is at right angles to the hip axis, which runs along x.
    EXPECT_NEAR(shin0[6], 0.0f, 1e-5f);
    // At 1 its x (row 0) lies along the leg plane's normal: at right angles to hip - knee and foot -
    // knee.
    float hip[3], knee[3], foot[3];
    body_frame_point(&in.rider, info->hip_points[0], hip);
    memcpy(knee, bent.positions[BONE_LEFT_SHIN], sizeof knee);
    memcpy(foot, in.feet[0], sizeof foot);
    float u[3], w[3];
    for (int i = 0; i < 3; i++) {
        u[i] = hip[i] - knee[i];
        w[i] = foot[i] - knee[i];
    }
    const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    EXPECT_NEAR((shin1[0] * u[0] + shin1[1] * u[1] + shin1[2] * u[2]) / lu, 0.0f, 1e-4f);
    EXPECT_NEAR((shin1[0] * w[0] + shin1[1] * w[1] + shin1[2] * w[2]) / lw, 0.0f, 1e-4f);
    EXPECT_LT(std::fabs(shin1[0]), 0.99f) << "the side axis turned away from the hip axis";
}

// The head looks along the travel and down at the ground ahead: about 31 degrees down at rest, less
// as the speed grows, the same from 60 ft/s on; and never further from the body's up-and-back axis than
// the turn limit allows (a cone three times tighter along the up-and-forward axis).
TEST(RiderPose, HeadPitchBySpeed)
{
    const BikeInfo *info = bike_info_find("crf450(2013)");
    auto pitch_at = [&](float speed, float M[9]) {
        const float v[3] = {0, 0, -speed};
        RiderPoseInput in = model_pose(info, k_identity, v);
        float p[3];
        pose_rider_head(&in, p, M);
        float head[3];
        body_frame_point(&in.rider, info->head_point, head);
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(p[i], head[i]);
        const float look[3] = {-M[2], -M[5], -M[8]}; // minus the third column
        EXPECT_NEAR(look[0], 0.0f, 1e-5f) << speed;
        EXPECT_LT(look[2], 0.0f) << "ahead at " << speed;
        return std::atan2(-look[1], -look[2]) * k_deg;
    };
    float M[9];
    EXPECT_NEAR(pitch_at(0, M), 30.7f, 0.3f);
    EXPECT_NEAR(pitch_at(1, M), 30.7f, 0.3f);
    const float at30 = pitch_at(30, M), at60 = pitch_at(60, M), at90 = pitch_at(90, M);
    EXPECT_LT(at30, 30.0f);
    EXPECT_LE(at60, at30);
    EXPECT_NEAR(at60, at90, 1e-4f);
    EXPECT_GT(at60, 14.0f) << "held by the turn limit";
    for (float speed : {0.0f, 30.0f, 60.0f}) {
        pitch_at(speed, M);
        const float z[3] = {M[2], M[5], M[8]};
        const float u1[3] = {0, 1.5f * 0.5547002f, -0.5547002f}, u2[3] = {0, 1.5f * 0.5547002f, 0.5547002f};
        const float along = z[0] * u1[0] + z[1] * u1[1] + z[2] * u1[2];
        float d2 = 0;
        for (int i = 0; i < 3; i++) {
            const float t = z[i] + 2 * along * u1[i] - u2[i];
            d2 += t * t;
        }
        // z is the limited direction normalised; the limit holds for its unnormalised form, whose
        // length is at least 0.25, so its unit form is within the cone scaled about u2 too.
        EXPECT_LE(std::sqrt(d2), 1.5f) << speed;
    }
}

// A rider body whose own axes stand vertical at rest (a bike on its tail) and an upright body
// looking straight up still give a head frame.
TEST(RiderPose, HeadStaysFiniteWithAVerticalAxisAtRest)
{
    const BikeInfo *info = bike_info_find("crf450(2013)");
    const float x_axis[3] = {1, 0, 0};
    for (float angle : {1.5707964f, -1.5707964f, 3.1415927f}) {
        float R[9];
        axis_angle(x_axis, angle, R);
        for (float speed : {0.0f, 0.5f, 12.0f}) {
            const float v[3] = {0, speed, 0};
            RiderPoseInput in = model_pose(info, R, v);
            float p[3], M[9];
            pose_rider_head(&in, p, M);
            for (int i = 0; i < 9; i++)
                ASSERT_TRUE(std::isfinite(M[i])) << angle << " " << speed;
            for (int c = 0; c < 3; c++) {
                const float len = M[c] * M[c] + M[3 + c] * M[3 + c] + M[6 + c] * M[6 + c];
                EXPECT_NEAR(len, 1.0f, 1e-4f);
            }
            RiderPose pose;
            pose_rider(&in, &pose);
            for (int b = 0; b < RIDER_BONES; b++)
                for (int i = 0; i < 9; i++)
                    ASSERT_TRUE(std::isfinite(pose.rotations[b][i]));
        }
    }
}
