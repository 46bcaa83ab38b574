// The rider's drawn pose: the head turned to look where the bike goes, and the nine bones of the
// skinned rider model (forearms, upper arms, shins, thighs and the torso) reaching from the rider body
// to the handlebar grips and the feet, each limb solved as a two-bone chain.
//
// Everything here works on snapshots of the bodies (BodyFrame: position, rotation, velocity) taken
// from ODE by body_frame_of, never on the bodies themselves, so posing cannot change the simulation
// and the calls run without a physics world. The results are finite for any finite input: a target
// on top of the root, a target out of reach, a hint on the root-target line and a body axis standing
// vertical all give a pose.
//
// Bones, in the model's order (index, pivot joint; the rest axis the bone's first usable axis runs
// along): 0 left forearm (left elbow; x from the hand to the elbow), 1 right forearm (right elbow;
// x from the elbow to the hand), 2 left upper arm (left shoulder; x from the elbow to the shoulder),
// 3 right upper arm (right shoulder; x from the shoulder to the elbow), 4 left shin (left knee; y from
// the foot up to the knee), 5 right shin, 6 left thigh (left hip; y from the knee up to the hip),
// 7 right thigh, 8 torso (hip centre; y from the hips up to the shoulders).
//
// Main thread only (body_frame_of and rider_pose_input_of read ODE); the rest is pure.
#pragma once
#include <ode/ode.h>

struct Bike;
struct BikeInfo;

enum {
    RIDER_BONES = 9,
    BONE_LEFT_FOREARM = 0,
    BONE_RIGHT_FOREARM = 1,
    BONE_LEFT_UPPER_ARM = 2,
    BONE_RIGHT_UPPER_ARM = 3,
    BONE_LEFT_SHIN = 4,
    BONE_RIGHT_SHIN = 5,
    BONE_LEFT_THIGH = 6,
    BONE_RIGHT_THIGH = 7,
    BONE_TORSO = 8,
};

// A rigid body's frame as drawing sees it: world position, rotation (row-major, the body's local
// axes as its columns, local to world) and linear velocity.
struct BodyFrame {
    float position[3];
    float rotation[9];
    float velocity[3];
};

// The frame of an ODE body, read once.
void body_frame_of(dBodyID body, BodyFrame *out);
// A body point / direction in world coordinates.
void body_frame_point(const BodyFrame *frame, const float local[3], float out[3]);
void body_frame_vector(const BodyFrame *frame, const float local[3], float out[3]);

// The skinned rider's bones: per bone the world position of its pivot joint and a 3 x 3 matrix whose
// rows are the world directions of the bone's rest x, y and z axes, nine floats row after row. Read
// as a matrix stored column by column it is the bone rotation of the skinned model drawing, so a
// vertex v of bone b goes to positions[b] + R_b (v - rest joint b).
struct RiderPose {
    float positions[RIDER_BONES][3];
    float rotations[RIDER_BONES][9];
};

// What the pose is computed from: the model's pose points and limb lengths, the rider body and the
// handlebars (fork upper body), the throttle, and the feet with their blend factors (0 on the peg,
// 1 where the foot has left it).
struct RiderPoseInput {
    const BikeInfo *info;
    BodyFrame rider;
    BodyFrame fork_upper;
    float throttle;
    float feet[2][3];    // left, right (world)
    float feet_blend[2];
};

// The input of a bike as it stands: its bodies' frames, its throttle and rider_feet_positions.
void rider_pose_input_of(const Bike *bike, RiderPoseInput *out);

// The middle joint of a chain from root (first length a) to target (second length b), on the side of
// the root-target line where hint lies. The chain never straightens beyond 95 % of a + b; a target
// nearer than |a - b| is pushed out to that distance; a target on the root takes the hint's
// direction, and a hint on the line takes a direction at right angles to it.
void solve_two_bone_ik(float out[3], const float root[3], float a, const float target[3], float b,
                       const float hint[3]);
// Bones 0 to 3.
void pose_rider_arms(const RiderPoseInput *in, RiderPose *pose);
// Bones 4 to 7.
void pose_rider_legs(const RiderPoseInput *in, RiderPose *pose);
// Bone 8, from the rider body alone.
void pose_rider_torso(const RiderPoseInput *in, RiderPose *pose);
// All nine: arms, legs, then the torso.
void pose_rider(const RiderPoseInput *in, RiderPose *pose);
// The head: position and orientation (row-major, its columns the head's x, y and z axes; the head
// looks along minus its z axis), from the rider body and its velocity.
void pose_rider_head(const RiderPoseInput *in, float position[3], float orientation[9]);
