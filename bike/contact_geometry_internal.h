// The contact kernels' shared pieces on V3 values.
#pragma once
#include "bike/vec3_internal.h"

// 2^-20: the depth margin of an edge cutting the wheel's disc, and the touch limit of an edge candidate.
constexpr float k_contact_epsilon = 9.5367431640625e-7f;

V3 rim_nearest(V3 O, V3 A, float R, V3 p);
float plane_distance(V3 p0, V3 n, V3 p);
int line_plane(V3 *out, V3 L, V3 d, V3 B, V3 n);
// A unit vector perpendicular to the non-zero vector a.
V3 any_perpendicular(V3 a);

// The triangle's vertices, edges and face normal; ok is 0 for a triangle without area (or with a
// non-finite vertex), when nothing else is meaningful.
struct Triangle {
    V3 v[3];
    V3 e[3]; // e[i] = v[i+1] - v[i]
    V3 n;    // (v1 - v0) x (v2 - v0)
    float nn;
    int ok;
};
void triangle_load(Triangle *t, const float *tri);

// (p - v_i) . (e_i x N) > 0 for some edge: p is outside the triangle's edges within its plane.
int outside_any_edge(const Triangle &t, V3 p);
// The same with the vertical edge normals: p lies outside the triangle as seen from above.
int outside_any_vertical_edge(const Triangle &t, V3 p);
// Finite centre and radius.
inline int finite_point(V3 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
