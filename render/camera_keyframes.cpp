// The keyframe store and the path between keyframes.
#include "render/camera_keyframes.h"

#include "render/cameras.h"

#include <cmath>
#include <cstring>

// Keeps camera poses in tick order and blends the two around a given tick into one pose. Adding
// sorts as it inserts, so keyframe_camera can find its pair with a plain forward scan; both work
// on g_camera_keyframes, which the first add sets up.
GrowArray g_camera_keyframes;

int camera_keyframe_add(const CameraKeyframe *key)
{
    if (!g_camera_keyframes.element_size)
        grow_array_init(&g_camera_keyframes, sizeof(CameraKeyframe));
    int at = g_camera_keyframes.count;
    while (at > 0 && ((const CameraKeyframe *)grow_array_at(&g_camera_keyframes, at - 1))->tick > key->tick)
        at--;
    // Appending makes room for one more, and a failure here leaves the order untouched; the
    // pointer is taken afterwards in case the storage moved. key must not point into the list, as
    // it is read again after the shift.
    if (!grow_array_append(&g_camera_keyframes, key))
        return 0;
    CameraKeyframe *keys = (CameraKeyframe *)grow_array_at(&g_camera_keyframes, 0);
    memmove(keys + at + 1, keys + at, sizeof(CameraKeyframe) * (size_t)(g_camera_keyframes.count - 1 - at));
    keys[at] = *key;
    return 1;
}

void camera_keyframes_clear()
{
    grow_array_free(&g_camera_keyframes);
}

static void flipped_matrix(float R[9], float w, float x, float y, float z)
{
    quaternion_matrix(R, w, x, y, z);
    for (int c = 0; c < 3; c++) {
        R[c] = -R[c];
        R[6 + c] = -R[6 + c];
    }
}

int keyframe_camera(int tick, float position[3], float R[9], float *fov)
{
    const int count = g_camera_keyframes.element_size ? g_camera_keyframes.count : 0;
    if (count <= 0)
        return 0;
    const CameraKeyframe *keys = (const CameraKeyframe *)grow_array_at(&g_camera_keyframes, 0);
    int i = 0;
    while (i < count && keys[i].tick <= tick)
        i++;
    // Between two keyframes keys[i - 1].tick <= tick < keys[i].tick holds: ticks 100 and 200 at
    // 150 give i = 1 and t = 0.5.
    if (i == 0 || i == count) {
        const CameraKeyframe &k = keys[i == 0 ? 0 : count - 1];
        position[0] = k.x;
        position[1] = k.y;
        position[2] = k.z;
        *fov = k.fov;
        flipped_matrix(R, k.qw, k.qx, k.qy, k.qz);
        return 1;
    }
    const CameraKeyframe &p = keys[i - 1], &n = keys[i];
    float t = 0.0f;
    if (n.tick != p.tick) {
        t = (float)(tick - p.tick) / (float)(n.tick - p.tick);
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    }
    position[0] = p.x + t * (n.x - p.x);
    position[1] = p.y + t * (n.y - p.y);
    position[2] = p.z + t * (n.z - p.z);
    *fov = p.fov + t * (n.fov - p.fov);
    float q0[4] = {p.qw, p.qx, p.qy, p.qz};
    const float q1[4] = {n.qw, n.qx, n.qy, n.qz};
    // Negating all four parts keeps the rotation and makes the product positive, which is the
    // short way.
    if (q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3] < 0.0f)
        for (float &c : q0)
            c = -c;
    float q[4], len2 = 0.0f;
    for (int c = 0; c < 4; c++) {
        q[c] = q0[c] + t * (q1[c] - q0[c]);
        len2 += q[c] * q[c];
    }
    if (!(len2 > 0.0f)) { // opposite quaternions half way: no turn at all
        q[0] = 1.0f;
        q[1] = q[2] = q[3] = 0.0f;
        len2 = 1.0f;
    }
    // Blending shortens the quaternion, to a length of about 0.71 half way between perpendicular
    // ones, and quaternion_matrix needs unit length.
    const float inv = 1.0f / std::sqrt(len2);
    flipped_matrix(R, q[0] * inv, q[1] * inv, q[2] * inv, q[3] * inv);
    return 1;
}
