// The rider's pose from body snapshots: the two-bone solver, the arms, legs and torso of the skinned
// model, and the head.
#include "render/rider_pose.h"

#include "bike/bike.h"
#include "bike/body_set.h"
#include "render/vec_internal.h"

#include <algorithm>
#include <cmath>

// Turns the state of the rider and fork bodies into plain float frames and computes the drawn
// bones and head from those copies. rider_pose_input_of takes the snapshot and has to run first;
// the pose functions then read only that input and its BikeInfo. Arms and legs place shoulders,
// hips and grips in the world, get the elbow or knee from solve_two_bone_ik, and build each bone's
// matrix from its own direction plus one reference direction. Each normalisation carries a
// fallback direction, so a zero-length vector still yields a usable axis. The head works apart
// from the bones, from the rider body's axes and velocity.
void body_frame_of(dBodyID body, BodyFrame *out)
{
    const dReal *p = dBodyGetPosition(body);
    const dReal *r = dBodyGetRotation(body);
    const dReal *v = dBodyGetLinearVel(body);
    for (int i = 0; i < 3; i++) {
        out->position[i] = (float)p[i];
        out->velocity[i] = (float)v[i];
        // ODE stores a rotation as three rows of four values, the fourth being padding, hence the
        // step of 4 when reading and 3 when writing.
        for (int j = 0; j < 3; j++)
            out->rotation[3 * i + j] = (float)r[4 * i + j];
    }
}

// Multiplies by the rotation only, so it suits directions and offsets. The result is built in w
// first, which lets local and out be the same array.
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

// Keeps a pointer to the bike's info, not a copy, so the bike must outlive the input. The grips
// move with the upper fork body, which is why its frame is taken beside the rider's.
void rider_pose_input_of(const Bike *bike, RiderPoseInput *out)
{
    out->info = &bike->info;
    body_frame_of(bike->bodies[BIKE_RIDER], &out->rider);
    body_frame_of(bike->bodies[BIKE_FORK_UPPER], &out->fork_upper);
    out->throttle = bike->throttle;
    rider_feet_positions(bike, out->feet[0], &out->feet_blend[0], out->feet[1], &out->feet_blend[1]);
}

namespace {

V3 world_point(const BodyFrame &frame, float x, float y, float z)
{
    const float local[3] = {x, y, z};
    float w[3];
    body_frame_point(&frame, local, w);
    return v3(w);
}

V3 world_vector(const BodyFrame &frame, float x, float y, float z)
{
    const float local[3] = {x, y, z};
    float w[3];
    body_frame_vector(&frame, local, w);
    return v3(w);
}

// Column c of a frame's rotation: the body's local axis c in world coordinates.
V3 axis(const BodyFrame &frame, int c)
{
    const float *r = frame.rotation;
    return V3{r[c], r[3 + c], r[6 + c]};
}

// Adapts solve_two_bone_ik to V3 values; a is the length at the root and b the length at the
// target.
V3 ik(V3 root, float a, V3 target, float b, V3 hint)
{
    float out[3], r[3], t[3], h[3];
    v3_store(r, root);
    v3_store(t, target);
    v3_store(h, hint);
    solve_two_bone_ik(out, r, a, t, b, h);
    return v3(out);
}

void put_bone(RiderPose *pose, int bone, V3 position, V3 row0, V3 row1, V3 row2)
{
    v3_store(pose->positions[bone], position);
    v3_store(&pose->rotations[bone][0], row0);
    v3_store(&pose->rotations[bone][3], row1);
    v3_store(&pose->rotations[bone][6], row2);
}

// An upper arm: row 0 along along (already pointing the bone's rest x way), row 2 across it and the
// body's up direction, row 1 completing the frame.
void upper_arm(RiderPose *pose, int bone, V3 pivot, V3 along, V3 up)
{
    const V3 row0 = v3_unit_or(along, V3{1, 0, 0});
    const V3 row2 = v3_unit_or(bike_cross(along, up), v3_perpendicular(row0));
    put_bone(pose, bone, pivot, row0, bike_cross(row2, row0), row2);
}

// A forearm: row 0 along the bone, row 1 across the bar axis (given with its sign), row 2 completing.
void forearm(RiderPose *pose, int bone, V3 pivot, V3 along, V3 bar)
{
    const V3 row0 = v3_unit_or(along, V3{1, 0, 0});
    const V3 row1 = v3_unit_or(bike_cross(bar, row0), v3_perpendicular(row0));
    put_bone(pose, bone, pivot, row0, row1, bike_cross(row0, row1));
}

// A leg bone: row 1 along it (upwards), row 2 across side and row 1, row 0 completing.
void leg_bone(RiderPose *pose, int bone, V3 pivot, V3 along, V3 side)
{
    const V3 row1 = v3_unit_or(along, V3{0, 1, 0});
    const V3 row2 = v3_unit_or(bike_cross(side, row1), v3_perpendicular(row1));
    put_bone(pose, bone, pivot, bike_cross(row1, row2), row1, row2);
}

// Solves one leg from hip to foot and writes its thigh and shin. dh is the left-to-right hip
// vector, which serves as the sideways reference for both bones.
void leg(const RiderPoseInput *in, RiderPose *pose, int side, V3 dh)
{
    const BikeInfo &info = *in->info;
    const float *hip_point = info.hip_points[side];
    const V3 hip = world_point(in->rider, hip_point[0], hip_point[1], hip_point[2]);
    const V3 foot = v3(in->feet[side]);
    // The knee hint lies half a unit outwards and two units along the body's minus z, the way the
    // head looks, so the knee bends forwards and slightly out.
    const float out = side == 0 ? -0.5f : 0.5f;
    const V3 hint = world_point(in->rider, hip_point[0] + out, hip_point[1], hip_point[2] - 2.0f);
    const V3 knee = ik(hip, info.limb_lengths[2], foot, info.limb_lengths[3], hint);
    leg_bone(pose, side == 0 ? BONE_LEFT_THIGH : BONE_RIGHT_THIGH, hip, hip - knee, dh);
    V3 lateral = dh;
    // q is the normal of the plane through hip, knee and foot, and points the same general way as
    // dh when the knee is bent forwards. A nearly straight leg makes q too short to give a
    // direction, so dh is kept. Otherwise a blend of 0 uses dh, 1 uses q, and the values between
    // mix the two.
    const V3 q = bike_cross(hip - knee, foot - knee);
    if (bike_dot(q, q) >= 0.001f)
        lateral = dh + in->feet_blend[side] * (q - dh);
    leg_bone(pose, side == 0 ? BONE_LEFT_SHIN : BONE_RIGHT_SHIN, knee, knee - foot, lateral);
}

} // namespace

void solve_two_bone_ik(float out[3], const float root[3], float a, const float target[3], float b,
                       const float hint[3])
{
    const V3 r = v3(root), t = v3(target), h = v3(hint);
    const V3 d = t - r;
    const float reach = a + b;
    // Written as a negated test so that a NaN length also ends here, with the joint placed on the
    // root.
    if (!(reach > 0.0f)) {
        v3_store(out, r);
        return;
    }
    float dist = bike_length(d);
    // With the target on the root there is no line to follow, so the hint's direction is used, and
    // straight down if the hint is on the root as well.
    const V3 u = v3_unit_or(d, v3_unit_or(h - r, V3{0, -1, 0}));
    // Never straighter than 95 %, never folded tighter than the two lengths allow (there the formula
    // has no real solution), and never so short that the division below loses its meaning.
    dist = std::min(dist, 0.95f * reach);
    // This runs after the 95 % limit and so wins when the lengths are very unequal: a = 1 and b =
    // 0.01 give 0.9595 from the limit, then 0.99 here.
    dist = std::max(dist, std::fabs(a - b));
    dist = std::max(dist, 1.0e-4f * reach);
    // Cosine rule: along is how far down the line the joint sits, across how far off it. With a =
    // b = 1 and a target 3 away, dist is 1.9, along 0.95 and across about 0.31. The max below
    // keeps rounding from producing the root of a negative number.
    const float along = (dist * dist + a * a - b * b) / (2.0f * dist);
    const float across = std::sqrt(std::max(0.0f, a * a - along * along));
    const V3 off = h - r;
    // Removes the part of the hint that runs along the line; only its sideways part chooses the
    // bend.
    const V3 w = off - bike_dot(off, u) * u;
    const V3 n = v3_unit_or(w, v3_perpendicular(u));
    v3_store(out, r + along * u + across * n);
}

void pose_rider_arms(const RiderPoseInput *in, RiderPose *pose)
{
    const BikeInfo &info = *in->info;
    const float *shl = info.shoulder_points[0], *shr = info.shoulder_points[1], *hip = info.hip_points[0];
    // The x difference is left out, so up is the torso's direction in the body's middle plane and
    // is not tilted by the shoulders being wider than the hips.
    const V3 up = world_vector(in->rider, 0.0f, shl[1] - hip[1], shl[2] - hip[2]);
    const V3 sl = world_point(in->rider, shl[0], shl[1], shl[2]);
    const V3 sr = world_point(in->rider, shr[0], shr[1], shr[2]);
    const float *gpl = info.grip_points[0], *gpr = info.grip_points[1];
    const V3 gl = world_point(in->fork_upper, gpl[0], gpl[1], gpl[2]);
    const V3 gr = world_point(in->fork_upper, gpr[0], gpr[1], gpr[2]);
    const V3 ds = sr - sl, dg = gr - gl;
    const float upper = info.limb_lengths[0], fore = info.limb_lengths[1];

    // The elbow hint sits outside, below and behind the shoulder, and is moved outwards by the
    // full grip-to-grip vector. When the right shoulder is higher, the left hint drops further: a
    // height difference of 0.4 puts it 1.6 below instead of 1.
    const V3 hint_l =
        world_point(in->rider, shl[0] - 0.5f, shl[1] - (std::max(0.0f, ds.y) * 1.5f + 1.0f), shl[2] + 2.0f) - dg;
    const V3 el = ik(sl, upper, gl, fore, hint_l);
    // The left bones' x axes run from hand to shoulder, the right ones' from shoulder to hand. The
    // bar vector is negated on the left to match, which keeps row 1 of both forearms on the same
    // side.
    upper_arm(pose, BONE_LEFT_UPPER_ARM, sl, sl - el, up);
    forearm(pose, BONE_LEFT_FOREARM, el, el - gl, -dg);

    // The right hint mirrors the left, with a smaller base drop and a share for the throttle: with
    // level shoulders it lies 0.9 below at throttle 0 and 1.025 at throttle 1.
    const float drop = std::max(0.0f, -ds.y) * 1.5f + in->throttle * 0.125f + 0.9f;
    const V3 hint_r = world_point(in->rider, shr[0] + 0.5f, shr[1] - drop, shr[2] + 2.0f) + dg;
    const V3 er = ik(sr, upper, gr, fore, hint_r);
    upper_arm(pose, BONE_RIGHT_UPPER_ARM, sr, er - sr, up);
    forearm(pose, BONE_RIGHT_FOREARM, er, gr - er, dg);
}

void pose_rider_legs(const RiderPoseInput *in, RiderPose *pose)
{
    const float *hl = in->info->hip_points[0], *hr = in->info->hip_points[1];
    const V3 dh = world_point(in->rider, hr[0], hr[1], hr[2]) - world_point(in->rider, hl[0], hl[1], hl[2]);
    leg(in, pose, 0, dh);
    leg(in, pose, 1, dh);
}

// Both points have x = 0, so their difference is at right angles to the body's x axis and the
// three rows form a proper rotation without further correction.
void pose_rider_torso(const RiderPoseInput *in, RiderPose *pose)
{
    const float *sl = in->info->shoulder_points[0], *hl = in->info->hip_points[0];
    const V3 upper = world_point(in->rider, 0.0f, sl[1], sl[2]);
    const V3 lower = world_point(in->rider, 0.0f, hl[1], hl[2]);
    const V3 row0 = v3_unit_or(axis(in->rider, 0), V3{1, 0, 0});
    const V3 row1 = v3_unit_or(upper - lower, v3_perpendicular(row0));
    put_bone(pose, BONE_TORSO, lower, row0, row1, bike_cross(row0, row1));
}

// The three calls write separate bones and do not read each other's results; together they fill
// the whole pose.
void pose_rider(const RiderPoseInput *in, RiderPose *pose)
{
    pose_rider_arms(in, pose);
    pose_rider_legs(in, pose);
    pose_rider_torso(in, pose);
}

void pose_rider_head(const RiderPoseInput *in, float position[3], float orientation[9])
{
    const float *hp = in->info->head_point;
    v3_store(position, world_point(in->rider, hp[0], hp[1], hp[2]));
    const V3 x = axis(in->rider, 0), y = axis(in->rider, 1), z = axis(in->rider, 2);

    // Look along the travel when moving forward, along the body otherwise; slower, more the body.
    V3 v = v3(in->rider.velocity);
    const float vz = bike_dot(v, z);
    // Plus z points backwards, so vz >= 0 means rolling back or standing still along the body.
    // That part is removed, which keeps the head from turning round to face the rear.
    if (vz >= 0.0f)
        v = v - vz * z;
    V3 w = z - v;
    const float w2 = bike_dot(w, w);
    // Below a length of 32 the velocity counts only in proportion: at 16 half of it is used, and
    // at rest w is simply z.
    if (w2 < 1024.0f)
        w = z + (std::sqrt(w2) / 32.0f) * (w - z);
    // Pitched down at the ground ahead. Without a horizontal part (the body's z axis standing up at
    // rest) there is no ahead to pitch from: the head then looks along the body.
    const float s = std::sqrt(w.x * w.x + w.z * w.z);
    // w points backwards, so raising its y lowers the gaze. The slope w.y / s falls from about 0.6
    // near s = 0 to 0.25 from 60 on; at s = 30 it is 12.75 / 30 = 0.425.
    w.y = 0.25f * s + std::max(0.0f, s * (60.0f - s) * 0.0058333334f);
    const V3 z1 = v3_unit_or(w, v3_unit_or(z, V3{0, 0, 1}));

    // The factor is 1 / sqrt(1.5 * 1.5 + 1), which makes both unit vectors: u1 leans up and
    // forwards, u2 up and backwards. They are the centres of the neck's limits for the head's up
    // and backward directions.
    const V3 u1 = (1.5f * y - z) * 0.5547002f, u2 = (1.5f * y + z) * 0.5547002f;
    V3 h{0, 1, 0};
    const float hu = bike_length(h - u1);
    // World up is pulled to within 0.5 of u1, so the head stays upright only as far as the neck
    // allows.
    if (hu > 0.5f)
        h = u1 + 0.5f * (h - u1) * (1.0f / hu);
    // The part along u1 is tripled before the 0.75 limit and cut to a third after it, so an
    // unclamped 0.3 goes to 0.9 and back to 0.3. The limit thereby allows only a third as much
    // movement along u1 as across it.
    V3 z2 = z1 + 2.0f * bike_dot(z1, u1) * u1;
    const float zu = bike_length(z2 - u2);
    if (zu > 0.75f)
        z2 = u2 + 0.75f * (z2 - u2) * (1.0f / zu);
    const V3 z3 = z2 - (2.0f / 3.0f) * bike_dot(z2, u1) * u1;

    const V3 zn = v3_unit_or(z3, z1);
    const V3 x_fallback = v3_unit_or(x - bike_dot(x, zn) * zn, v3_perpendicular(zn));
    // If the limited up and backward directions are parallel, their cross product vanishes and the
    // body's own x axis, made square to zn, takes over.
    const V3 cx = v3_unit_or(bike_cross(h, z3), x_fallback);
    const V3 cy = v3_unit_or(bike_cross(z3, cx), v3_perpendicular(zn));
    for (int r = 0; r < 3; r++) {
        orientation[3 * r] = r == 0 ? cx.x : r == 1 ? cx.y : cx.z;
        orientation[3 * r + 1] = r == 0 ? cy.x : r == 1 ? cy.y : cy.z;
        orientation[3 * r + 2] = r == 0 ? zn.x : r == 1 ? zn.y : zn.z;
    }
}
