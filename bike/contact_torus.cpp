// The wheel-triangle kernel: face cases, the disc cut by an edge, the sunk wheel, and the hand-over to
// the edges and vertices.

#include "bike/contact_geometry_internal.h"

namespace {

struct Wheel {
    V3 O, A;
    float R, r;
};

// The in-plane downward direction of the wheel with respect to the triangle: U = (N x A) x A turned
// away from N, and its unit vector. With the axle along the face normal the wheel lies flat and every
// rim point is equally low; the rim point toward the triangle's centre stands for the lowest then.
void downward_direction(const Triangle &t, const Wheel &w, V3 *U, V3 *u_hat)
{
    V3 u = bike_cross(bike_cross(t.n, w.A), w.A);
    if (bike_dot(u, t.n) > 0)
        u = -u;
    if (bike_dot(u, u) > t.nn * 1e-12f) {
        *U = u;
        *u_hat = bike_unit(u);
        return;
    }
    V3 centre = (1.0f / 3.0f) * (t.v[0] + t.v[1] + t.v[2]);
    V3 toward = rim_nearest(w.O, w.A, w.R, centre) - w.O;
    *u_hat = bike_dot(toward, toward) > 0 ? bike_unit(toward) : any_perpendicular(w.A);
    *U = *u_hat;
}

// An edge that crosses the wheel plane inside the rim circle while the downward radius misses the
// face: 1 with the contact written.
int disc_edge_contact(float *point_out, float *normal_out, const Triangle &t, const Wheel &w, V3 X)
{
    int side[3];
    for (int k = 0; k < 3; k++)
        side[k] = bike_dot(t.v[k] - w.O, w.A) <= 0;
    for (int i = 0; i < 3; i++) {
        V3 E = t.e[i];
        if (!(bike_dot(X - t.v[i], bike_cross(E, t.n)) > 0) || side[i] == side[(i + 1) % 3])
            continue;
        V3 y;
        line_plane(&y, t.v[i], E, w.O, w.A);
        V3 oy = y - w.O;
        if (!(bike_dot(oy, oy) < w.R * w.R))
            continue;
        V3 T = bike_cross(oy, w.A);
        if (bike_dot(T, t.n) < 0)
            T = -T;
        V3 n = bike_cross(E, T);
        float nn = bike_dot(n, n);
        // An edge through the wheel centre (or along T) has no cut direction: the face normal stands.
        V3 normal = nn > bike_dot(E, E) * bike_dot(T, T) * 1e-12f ? n * (1.0f / std::sqrt(nn)) : bike_unit(t.n);
        v3_store(normal_out, normal);
        v3_store(point_out, rim_nearest(w.O, w.A, w.R, y) - w.r * normal);
        return 1;
    }
    return 0;
}

// The face cases. Returns 1 with *depth set (point and normal written) or 0 when the edges and
// vertices decide.
int torus_face_cases(float *point_out, float *normal_out, const Triangle &t, const Wheel &w, float *depth)
{
    V3 U, u_hat;
    downward_direction(t, w, &U, &u_hat);
    V3 low = w.O + w.R * u_hat, high = w.O - w.R * u_hat;
    float side_low = bike_dot(low - t.v[0], t.n);
    if (side_low <= 0) {
        if (bike_dot(high - t.v[0], t.n) > 0) {
            V3 x;
            line_plane(&x, w.O, U, t.v[0], t.n);
            if (!outside_any_edge(t, x)) {
                V3 normal = bike_unit(t.n);
                v3_store(normal_out, normal);
                v3_store(point_out, low - w.r * normal);
                *depth = plane_distance(t.v[0], t.n, low) + w.r;
                return 1;
            }
            if (disc_edge_contact(point_out, normal_out, t, w, x)) {
                *depth = w.r - k_contact_epsilon;
                return 1;
            }
            return 0;
        }
        if (outside_any_vertical_edge(t, w.O))
            return 0;
        v3_store(point_out, low);
        v3_store(normal_out, V3{0, 1, 0});
        *depth = 2 * w.R;
        return 1;
    }
    if (outside_any_edge(t, low))
        return 0;
    V3 Z = low - t.n * (side_low / t.nn);
    V3 normal = bike_unit(t.n);
    v3_store(normal_out, normal);
    v3_store(point_out, rim_nearest(w.O, w.A, w.R, Z) - w.r * normal);
    *depth = w.r - bike_length(Z - low);
    return 1;
}

int wheel_load(Wheel *w, const float *O, const float *A, float R, float r)
{
    w->O = v3(O);
    w->A = v3(A);
    w->R = R;
    w->r = r;
    return finite_point(w->O) && finite_point(w->A) && bike_dot(w->A, w->A) > 0 && std::isfinite(R) &&
           std::isfinite(r);
}

// The face cases of the wheel and triangle tri, the triangle loaded into *t: 1 when they settle the
// depth (*depth; 0 for a degenerate triangle or an unusable wheel), else 0 for the edges and vertices.
int torus_face_depth(float *point_out, float *normal_out, const float *O, const float *A, float R, float r,
                     const float *tri, Triangle *t, float *depth)
{
    triangle_load(t, tri);
    Wheel w;
    if (!t->ok || !wheel_load(&w, O, A, R, r)) {
        *depth = 0;
        return 1;
    }
    return torus_face_cases(point_out, normal_out, *t, w, depth);
}

} // namespace

float torus_triangle_depth(float *point_out, float *normal_out, const float *O, const float *A, float R,
                           float r, const float *tri)
{
    Triangle t;
    float depth;
    if (torus_face_depth(point_out, normal_out, O, A, R, r, tri, &t, &depth))
        return depth;
    float N[3];
    v3_store(N, t.n);
    return r - torus_triangle_edges(point_out, normal_out, O, A, R, r, tri, N);
}

float torus_triangle_depth_b(float *point_out, float *normal_out, const float *O, const float *A, float R,
                             float r, const float *tri)
{
    Triangle t;
    float depth;
    return torus_face_depth(point_out, normal_out, O, A, R, r, tri, &t, &depth) ? depth : 0;
}
