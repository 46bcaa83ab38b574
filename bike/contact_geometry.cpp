// The small contact helpers (nearest rim point, plane distance, line-plane intersection) and the
// sphere-triangle kernel.

#include "bike/contact_geometry_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// v without its part along A.
V3 remove_axial(V3 v, V3 A, float aa)
{
    return v - A * (bike_dot(v, A) / aa);
}

} // namespace

V3 rim_nearest(V3 O, V3 A, float R, V3 p)
{
    float aa = bike_dot(A, A);
    if (!(aa > 0))
        return O;
    V3 w = remove_axial(p - O, A, aa);
    float limit = R * 1e-6f;
    if (!(bike_dot(w, w) >= limit)) {
        // On or near the axle: the first fixed direction that is not along the axle. Seven tries at
        // most; with none (R too small to tell directions apart) the rim collapses onto O.
        int k = 1;
        for (; k < 8; k++) {
            V3 d{(k & 1) ? R : 0.0f, (k & 2) ? R : 0.0f, (k & 4) ? R : 0.0f};
            w = remove_axial(d, A, aa);
            if (bike_dot(w, w) >= limit)
                break;
        }
        if (k == 8)
            return O;
    }
    float inv = 1.0f / bike_length(w);
    return O + (R * w) * inv;
}

void nearest_point_on_rim(float *out, const float *O, const float *A, float R, const float *p)
{
    v3_store(out, rim_nearest(v3(O), v3(A), R, v3(p)));
}

float plane_distance(V3 p0, V3 n, V3 p)
{
    float nn = bike_dot(n, n);
    if (!(nn > 0))
        return 0;
    return bike_length(n * (bike_dot(p - p0, n) / nn));
}

float distance_to_plane(const float *p0, const float *n, const float *p)
{
    return plane_distance(v3(p0), v3(n), v3(p));
}

int line_plane(V3 *out, V3 L, V3 d, V3 B, V3 n)
{
    float dn = bike_dot(d, n);
    if (dn == 0) {
        *out = L;
        return 0;
    }
    float t = bike_dot(B - L, n) / dn;
    *out = L + d * t;
    return 1;
}

int intersect_line_plane(float *out, const float *L, const float *d, const float *B, const float *n)
{
    V3 x;
    int hit = line_plane(&x, v3(L), v3(d), v3(B), v3(n));
    v3_store(out, x);
    return hit;
}

V3 any_perpendicular(V3 a)
{
    float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    V3 axis = ax <= ay && ax <= az ? V3{1, 0, 0} : ay <= az ? V3{0, 1, 0} : V3{0, 0, 1};
    return bike_unit(bike_cross(a, axis));
}

void rim_point_offset(float *p, const float *n, const float *O, const float *A, float R, float s)
{
    v3_store(p, rim_nearest(v3(O), v3(A), R, v3(p)) - s * v3(n));
}

void triangle_load(Triangle *t, const float *tri)
{
    for (int i = 0; i < 3; i++)
        t->v[i] = v3(tri + 3 * i);
    for (int i = 0; i < 3; i++)
        t->e[i] = t->v[(i + 1) % 3] - t->v[i];
    t->n = bike_cross(t->v[1] - t->v[0], t->v[2] - t->v[0]);
    t->nn = bike_dot(t->n, t->n);
    // Below this the face normal has no direction worth the name (an area of about 1e-10 square feet).
    t->ok = t->nn > 1e-20f && std::isfinite(t->nn);
}

int outside_any_edge(const Triangle &t, V3 p)
{
    for (int i = 0; i < 3; i++)
        if (bike_dot(p - t.v[i], bike_cross(t.e[i], t.n)) > 0)
            return 1;
    return 0;
}

int outside_any_vertical_edge(const Triangle &t, V3 p)
{
    for (int i = 0; i < 3; i++) {
        V3 m{-t.e[i].z, 0, t.e[i].x};
        if (bike_dot(p - t.v[i], m) > 0)
            return 1;
    }
    return 0;
}

namespace {

// The distance below which a centre counts as lying on an edge point P: about sixteen units in the
// last place of the largest coordinate of the centre and P (2^-19 of it). Nearer than that, the
// direction from P to the centre is rounding noise (the centre found just outside the edge of a
// triangle it lies on, say), not a direction.
float rounding_distance(V3 O, V3 P)
{
    float scale = std::max({std::fabs(O.x), std::fabs(O.y), std::fabs(O.z), std::fabs(P.x), std::fabs(P.y),
                            std::fabs(P.z)});
    return std::max(scale * 1.9073486328125e-6f, 1e-30f);
}

// Sphere against the nearest edge point or vertex P at distance d: the normal from P to the centre, or
// the face normal when the centre lies on P itself (within rounding_distance).
float sphere_near_feature(float *point_out, float *normal_out, V3 O, float r, V3 P, const Triangle &t)
{
    V3 u = O - P;
    float d = bike_length(u);
    V3 normal = d > rounding_distance(O, P) ? u * (1.0f / d) : bike_unit(t.n);
    v3_store(normal_out, normal);
    v3_store(point_out, O - r * normal);
    return r - d;
}

} // namespace

float sphere_triangle_depth(float *point_out, float *normal_out, const float *centre, float r, const float *tri)
{
    Triangle t;
    triangle_load(&t, tri);
    V3 O = v3(centre);
    if (!t.ok || !finite_point(O) || !std::isfinite(r))
        return 0;
    if (outside_any_edge(t, O)) {
        // The nearest point of the triangle's boundary: the nearest of the three edge segments' closest
        // points (the earlier edge on equal distances), which covers the vertices as segment ends.
        V3 best = t.v[0];
        float best_dd = 0;
        for (int i = 0; i < 3; i++) {
            float s = bike_dot(O - t.v[i], t.e[i]) / bike_dot(t.e[i], t.e[i]);
            s = !(s > 0) ? 0.0f : s > 1 ? 1.0f : s;
            V3 P = t.v[i] + s * t.e[i];
            float dd = bike_dot(O - P, O - P);
            if (i == 0 || dd < best_dd) {
                best = P;
                best_dd = dd;
            }
        }
        return sphere_near_feature(point_out, normal_out, O, r, best, t);
    }
    V3 n = bike_unit(t.n);
    float depth = r - bike_dot(O - t.v[0], n);
    // Deeper than the sphere (the whole sphere below the plane) counts only when the centre is over the
    // triangle as seen from above; it reports the face normal and point as the shallow case does.
    if (depth > 2 * r && outside_any_vertical_edge(t, O))
        return 0;
    v3_store(normal_out, n);
    v3_store(point_out, O - r * n);
    return depth;
}
