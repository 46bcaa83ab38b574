// The rider's pose from body snapshots: the two-bone solver, the arms, legs and torso of the skinned
// model, and the head.
#include "render/rider_pose.h"

#include "bike/bike.h"
#include "bike/body_set.h"
#include "render/vec_internal.h"

#include <algorithm>
#include <cmath>

void body_frame_of(dBodyID body, BodyFrame *out)
{
    const dReal *p = dBodyGetPosition(body);
    const dReal *r = dBodyGetRotation(body);
    const dReal *v = dBodyGetLinearVel(body);
    for (int i = 0; i < 3; i++) {
        out->position[i] = (float)p[i];
        out->velocity[i] = (float)v[i];
        for (int j = 0; j < 3; j++)
            out->rotation[3 * i + j] = (float)r[4 * i + j];
    }
}

void body_frame_vector(const BodyFrame *frame, const float local[3], float out[3])
{
    const float *r = frame->rotation;
    float w[3];
    for (int i = 0; i < 3; i++)
        w[i] = r[3 * i] * local[0] + r[3 * i + 1] * local[1] + r[3 * i + 2] * local[2];
    out[0] = w[0];
    out[1] = w[1];
    out[2] = w[2];
}

void body_frame_point(const BodyFrame *frame, const float local[3], float out[3])
{
    float w[3];
    body_frame_vector(frame, local, w);
    for (int i = 0; i < 3; i++)
        out[i] = frame->position[i] + w[i];
}

void rider_pose_input_of(const Bike *bike, RiderPoseInput *out)
{
    out->info = &bike->info;
    body_frame_of(bike->bodies[BIKE_RIDER], &out->rider);
    body_frame_of(bike->bodies[BIKE_FORK_UPPER], &out->fork_upper);
    out->throttle = bike->throttle;
    rider_feet_positions(bike, out->feet[0], &out->feet_blend[0], out->feet[1], &out->feet_blend[1]);
}

namespace {

Vec3 world_point(const BodyFrame &frame, float x, float y, float z)
{
    const float local[3] = {x, y, z};
    float w[3];
    body_frame_point(&frame, local, w);
    return vec3_of(w);
}

Vec3 world_vector(const BodyFrame &frame, float x, float y, float z)
{
    const float local[3] = {x, y, z};
    float w[3];
    body_frame_vector(&frame, local, w);
    return vec3_of(w);
}

// Column c of a frame's rotation: the body's local axis c in world coordinates.
Vec3 axis(const BodyFrame &frame, int c)
{
    const float *r = frame.rotation;
    return Vec3{r[c], r[3 + c], r[6 + c]};
}

Vec3 ik(Vec3 root, float a, Vec3 target, float b, Vec3 hint)
{
    float out[3], r[3], t[3], h[3];
    vec3_put(r, root);
    vec3_put(t, target);
    vec3_put(h, hint);
    solve_two_bone_ik(out, r, a, t, b, h);
    return vec3_of(out);
}

void put_bone(RiderPose *pose, int bone, Vec3 position, Vec3 row0, Vec3 row1, Vec3 row2)
{
    vec3_put(pose->positions[bone], position);
    vec3_put(&pose->rotations[bone][0], row0);
    vec3_put(&pose->rotations[bone][3], row1);
    vec3_put(&pose->rotations[bone][6], row2);
}

// An upper arm: row 0 along along (already pointing the bone's rest x way), row 2 across it and the
// body's up direction, row 1 completing the frame.
void upper_arm(RiderPose *pose, int bone, Vec3 pivot, Vec3 along, Vec3 up)
{
    const Vec3 row0 = vec3_unit_or(along, Vec3{1, 0, 0});
    const Vec3 row2 = vec3_unit_or(vec3_cross(along, up), vec3_perpendicular(row0));
    put_bone(pose, bone, pivot, row0, vec3_cross(row2, row0), row2);
}

// A forearm: row 0 along the bone, row 1 across the bar axis (given with its sign), row 2 completing.
void forearm(RiderPose *pose, int bone, Vec3 pivot, Vec3 along, Vec3 bar)
{
    const Vec3 row0 = vec3_unit_or(along, Vec3{1, 0, 0});
    const Vec3 row1 = vec3_unit_or(vec3_cross(bar, row0), vec3_perpendicular(row0));
    put_bone(pose, bone, pivot, row0, row1, vec3_cross(row0, row1));
}

// A leg bone: row 1 along it (upwards), row 2 across side and row 1, row 0 completing.
void leg_bone(RiderPose *pose, int bone, Vec3 pivot, Vec3 along, Vec3 side)
{
    const Vec3 row1 = vec3_unit_or(along, Vec3{0, 1, 0});
    const Vec3 row2 = vec3_unit_or(vec3_cross(side, row1), vec3_perpendicular(row1));
    put_bone(pose, bone, pivot, vec3_cross(row1, row2), row1, row2);
}

void leg(const RiderPoseInput *in, RiderPose *pose, int side, Vec3 dh)
{
    const BikeInfo &info = *in->info;
    const float *hip_point = info.hip_points[side];
    const Vec3 hip = world_point(in->rider, hip_point[0], hip_point[1], hip_point[2]);
    const Vec3 foot = vec3_of(in->feet[side]);
    const float out = side == 0 ? -0.5f : 0.5f;
    const Vec3 hint = world_point(in->rider, hip_point[0] + out, hip_point[1], hip_point[2] - 2.0f);
    const Vec3 knee = ik(hip, info.limb_lengths[2], foot, info.limb_lengths[3], hint);
    leg_bone(pose, side == 0 ? BONE_LEFT_THIGH : BONE_RIGHT_THIGH, hip, hip - knee, dh);
    Vec3 lateral = dh;
    const Vec3 q = vec3_cross(hip - knee, foot - knee);
    if (vec3_dot(q, q) >= 0.001f)
        lateral = dh + in->feet_blend[side] * (q - dh);
    leg_bone(pose, side == 0 ? BONE_LEFT_SHIN : BONE_RIGHT_SHIN, knee, knee - foot, lateral);
}

} // namespace

void solve_two_bone_ik(float out[3], const float root[3], float a, const float target[3], float b,
                       const float hint[3])
{
    const Vec3 r = vec3_of(root), t = vec3_of(target), h = vec3_of(hint);
    const Vec3 d = t - r;
    const float reach = a + b;
    if (!(reach > 0.0f)) {
        vec3_put(out, r);
        return;
    }
    float dist = vec3_length(d);
    const Vec3 u = vec3_unit_or(d, vec3_unit_or(h - r, Vec3{0, -1, 0}));
    // Never straighter than 95 %, never folded tighter than the two lengths allow (there the formula
    // has no real solution), and never so short that the division below loses its meaning.
    dist = std::min(dist, 0.95f * reach);
    dist = std::max(dist, std::fabs(a - b));
    dist = std::max(dist, 1.0e-4f * reach);
    const float along = (dist * dist + a * a - b * b) / (2.0f * dist);
    const float across = std::sqrt(std::max(0.0f, a * a - along * along));
    const Vec3 off = h - r;
    const Vec3 w = off - vec3_dot(off, u) * u;
    const Vec3 n = vec3_unit_or(w, vec3_perpendicular(u));
    vec3_put(out, r + along * u + across * n);
}

void pose_rider_arms(const RiderPoseInput *in, RiderPose *pose)
{
    const BikeInfo &info = *in->info;
    const float *shl = info.shoulder_points[0], *shr = info.shoulder_points[1], *hip = info.hip_points[0];
    const Vec3 up = world_vector(in->rider, 0.0f, shl[1] - hip[1], shl[2] - hip[2]);
    const Vec3 sl = world_point(in->rider, shl[0], shl[1], shl[2]);
    const Vec3 sr = world_point(in->rider, shr[0], shr[1], shr[2]);
    const float *gpl = info.grip_points[0], *gpr = info.grip_points[1];
    const Vec3 gl = world_point(in->fork_upper, gpl[0], gpl[1], gpl[2]);
    const Vec3 gr = world_point(in->fork_upper, gpr[0], gpr[1], gpr[2]);
    const Vec3 ds = sr - sl, dg = gr - gl;
    const float upper = info.limb_lengths[0], fore = info.limb_lengths[1];

    const Vec3 hint_l =
        world_point(in->rider, shl[0] - 0.5f, shl[1] - (std::max(0.0f, ds.y) * 1.5f + 1.0f), shl[2] + 2.0f) - dg;
    const Vec3 el = ik(sl, upper, gl, fore, hint_l);
    upper_arm(pose, BONE_LEFT_UPPER_ARM, sl, sl - el, up);
    forearm(pose, BONE_LEFT_FOREARM, el, el - gl, -dg);

    const float drop = std::max(0.0f, -ds.y) * 1.5f + in->throttle * 0.125f + 0.9f;
    const Vec3 hint_r = world_point(in->rider, shr[0] + 0.5f, shr[1] - drop, shr[2] + 2.0f) + dg;
    const Vec3 er = ik(sr, upper, gr, fore, hint_r);
    upper_arm(pose, BONE_RIGHT_UPPER_ARM, sr, er - sr, up);
    forearm(pose, BONE_RIGHT_FOREARM, er, gr - er, dg);
}

void pose_rider_legs(const RiderPoseInput *in, RiderPose *pose)
{
    const float *hl = in->info->hip_points[0], *hr = in->info->hip_points[1];
    const Vec3 dh = world_point(in->rider, hr[0], hr[1], hr[2]) - world_point(in->rider, hl[0], hl[1], hl[2]);
    leg(in, pose, 0, dh);
    leg(in, pose, 1, dh);
}

void pose_rider_torso(const RiderPoseInput *in, RiderPose *pose)
{
    const float *sl = in->info->shoulder_points[0], *hl = in->info->hip_points[0];
    const Vec3 upper = world_point(in->rider, 0.0f, sl[1], sl[2]);
    const Vec3 lower = world_point(in->rider, 0.0f, hl[1], hl[2]);
    const Vec3 row0 = vec3_unit_or(axis(in->rider, 0), Vec3{1, 0, 0});
    const Vec3 row1 = vec3_unit_or(upper - lower, vec3_perpendicular(row0));
    put_bone(pose, BONE_TORSO, lower, row0, row1, vec3_cross(row0, row1));
}

void pose_rider(const RiderPoseInput *in, RiderPose *pose)
{
    pose_rider_arms(in, pose);
    pose_rider_legs(in, pose);
    pose_rider_torso(in, pose);
}

void pose_rider_head(const RiderPoseInput *in, float position[3], float orientation[9])
{
    const float *hp = in->info->head_point;
    vec3_put(position, world_point(in->rider, hp[0], hp[1], hp[2]));
    const Vec3 x = axis(in->rider, 0), y = axis(in->rider, 1), z = axis(in->rider, 2);

    // Look along the travel when moving forward, along the body otherwise; slower, more the body.
    Vec3 v = vec3_of(in->rider.velocity);
    const float vz = vec3_dot(v, z);
    if (vz >= 0.0f)
        v = v - vz * z;
    Vec3 w = z - v;
    const float w2 = vec3_dot(w, w);
    if (w2 < 1024.0f)
        w = z + (std::sqrt(w2) / 32.0f) * (w - z);
    // Pitched down at the ground ahead. Without a horizontal part (the body's z axis standing up at
    // rest) there is no ahead to pitch from: the head then looks along the body.
    const float s = std::sqrt(w.x * w.x + w.z * w.z);
    w.y = 0.25f * s + std::max(0.0f, s * (60.0f - s) * 0.0058333334f);
    const Vec3 z1 = vec3_unit_or(w, vec3_unit_or(z, Vec3{0, 0, 1}));

    const Vec3 u1 = (1.5f * y - z) * 0.5547002f, u2 = (1.5f * y + z) * 0.5547002f;
    Vec3 h{0, 1, 0};
    const float hu = vec3_length(h - u1);
    if (hu > 0.5f)
        h = u1 + 0.5f * (h - u1) * (1.0f / hu);
    Vec3 z2 = z1 + 2.0f * vec3_dot(z1, u1) * u1;
    const float zu = vec3_length(z2 - u2);
    if (zu > 0.75f)
        z2 = u2 + 0.75f * (z2 - u2) * (1.0f / zu);
    const Vec3 z3 = z2 - (2.0f / 3.0f) * vec3_dot(z2, u1) * u1;

    const Vec3 zn = vec3_unit_or(z3, z1);
    const Vec3 x_fallback = vec3_unit_or(x - vec3_dot(x, zn) * zn, vec3_perpendicular(zn));
    const Vec3 cx = vec3_unit_or(vec3_cross(h, z3), x_fallback);
    const Vec3 cy = vec3_unit_or(vec3_cross(z3, cx), vec3_perpendicular(zn));
    for (int r = 0; r < 3; r++) {
        orientation[3 * r] = r == 0 ? cx.x : r == 1 ? cx.y : cx.z;
        orientation[3 * r + 1] = r == 0 ? cy.x : r == 1 ? cy.y : cy.z;
        orientation[3 * r + 2] = r == 0 ? zn.x : r == 1 ? zn.y : zn.z;
    }
}
