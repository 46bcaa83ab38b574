// The camera keyframes of the broadcast view's keyframe path: poses recorded at race ticks (the
// console adds, removes and saves them), kept sorted by tick, and the camera they give at a tick.
// Main thread only.
#pragma once
#include "core/core.h"

struct CameraKeyframe {
    float x, y, z;
    float qx, qy, qz, qw; // rotation quaternion
    float fov;            // degrees
    int tick;
};

// Of CameraKeyframe, sorted by tick (equal ticks in the order added).
extern GrowArray g_camera_keyframes;

// Inserts a keyframe after every one with a tick at or below its own; 0 when the list cannot grow.
int camera_keyframe_add(const CameraKeyframe *key);
// Empties the list and frees its storage.
void camera_keyframes_clear();

// The camera of the path at a race tick: before the first keyframe the first, after the last the
// last, between two the position, field of view and quaternion interpolated by the fraction of the
// ticks between them (0 for equal ticks), the quaternion taken the short way round. The orientation is
// the quaternion's matrix with its first and third rows negated (a half turn about the vertical), so
// a keyframe made from a yaw and a pitch gives yaw_pitch_basis of them. 0 without keyframes.
int keyframe_camera(int tick, float position[3], float orientation[9], float *fov);
