// Contact geometry: a wheel is a torus about its axle (ring radius R from the axle to the centre of
// the tyre tube, tube radius r), a collision point is a sphere, the ground is triangles. Each kernel
// takes one triangle and returns a penetration depth (positive when the solid penetrates) with a
// contact point and a normal pointing from the ground towards the solid. All in single precision.
//
// A triangle is 9 floats, V0, V1, V2, ordered so that N = (V1 - V0) x (V2 - V0) points out of the
// solid (upwards for the ground). Edge i runs from V_i to V_(i+1 mod 3). The axle A is a unit vector.
//
// The kernels are pure functions: they keep no state, allocate nothing, never loop without bound and
// never return a NaN depth for finite arguments. A degenerate triangle (no area), a zero axle or a
// non-finite centre gives depth 0 and writes nothing. Any thread may call them.
//
// Only the bike folder (the ground and shape contacts), its tests and benchmarks call these.
#pragma once
#include "bike/vec3.h"

// out = the point of the rim circle (radius R about O in the plane normal to A) nearest to p. For p
// on the axle the rim point in the first of the directions (R,0,0), (0,R,0), (R,R,0), (0,0,R), ... that
// is not along the axle; O itself when none is (R too small to tell).
void nearest_point_on_rim(float *out, const float *O, const float *A, float R, const float *p);

// Distance of p from the plane through p0 with normal n (any length); 0 when n is zero.
float distance_to_plane(const float *p0, const float *n, const float *p);

// 1 with out = where the line L + t d meets the plane through B with normal n, or 0 with out = L when
// d . n is exactly 0.
int intersect_line_plane(float *out, const float *L, const float *d, const float *B, const float *n);

// p becomes nearest_point_on_rim(O, A, R, p) - s n: a rim point moved onto the tyre surface.
void rim_point_offset(float *p, const float *n, const float *O, const float *A, float R, float s);

// Sphere of centre O and radius r against a triangle. Over the face (inside every edge) the face normal
// and O - r n, also when the sphere is sunk below the plane (depth up to any size while the centre is
// over the triangle as seen from above, else 0); outside an edge, the nearest point of the three edge
// segments with the normal from it to the centre (the face normal when the centre lies on it).
float sphere_triangle_depth(float *point_out, float *normal_out, const float *O, float r, const float *tri);

// Wheel (centre O, axle A, ring R, tube r) against a triangle.
float torus_triangle_depth(float *point_out, float *normal_out, const float *O, const float *A, float R,
                           float r, const float *tri);
// The face cases of torus_triangle_depth only: 0, with nothing written, where that one would use the
// edges and vertices.
float torus_triangle_depth_b(float *point_out, float *normal_out, const float *O, const float *A, float R,
                             float r, const float *tri);
// The smallest distance of the triangle's edges and vertices from the wheel (N its face normal), with
// the point and normal of that candidate. An edge's normal is unnormalised (its length is the
// distance) unless the edge touches the rim circle.
float torus_triangle_edges(float *point_out, float *normal_out, const float *O, const float *A, float R,
                           float r, const float *tri, const float *N);

// --- The contact kernels' shared pieces on V3 values ---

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
