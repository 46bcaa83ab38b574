// The wheel against a triangle's edges and vertices: per edge a few Newton steps on the quartic whose
// roots are the stationary points of the squared distance to the rim circle; per vertex its distance
// from the wheel's solid disc.

#include "bike/contact_geometry_internal.h"

namespace {

const float k_flat_derivative = 9.3132257461547852e-10f; // 2^-30
const int k_newton_steps = 4;

// F(t) = R^2 (a t - b - k e (e t - h))^2 - (a t - b)^2 (a t^2 - 2 b t + g - k (e t - h)^2), expanded.
struct Quartic {
    float c[5]; // c[n] multiplies t^n

    float value(float t) const { return (((c[4] * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0]; }
    float slope(float t) const { return ((4 * c[4] * t + 3 * c[3]) * t + 2 * c[2]) * t + c[1]; }
};

Quartic edge_quartic(float R, float a, float b, float e, float g, float h, float k)
{
    float RR = R * R;
    Quartic q;
    q.c[4] = a * a * e * e * k - a * a * a;
    q.c[3] = 4 * a * a * b - 2 * a * a * e * h * k - 2 * a * b * e * e * k;
    q.c[2] = RR * a * a - 2 * RR * a * k * e * e + RR * k * k * e * e * e * e - a * a * g + a * a * k * h * h -
             5 * a * b * b + 4 * a * b * e * h * k + b * b * e * e * k;
    q.c[1] = -2 * RR * a * b + 2 * RR * a * e * h * k + 2 * RR * b * e * e * k - 2 * RR * e * e * e * h * k * k +
             2 * a * b * g - 2 * a * b * h * h * k + 2 * b * b * b - 2 * b * b * e * h * k;
    q.c[0] = RR * b * b - 2 * RR * b * e * h * k + RR * e * e * h * h * k * k - b * b * g + b * b * h * h * k;
    return q;
}

// The Newton searches of the three edges, two starts each, run side by side (each exactly as it would
// run alone): at most four accepted steps per search; a step that does not lower |F| (or is not a
// number), or a flat slope, ends that search at its last accepted t.
struct Searches {
    Quartic q[3];
    float t[6]; // start and then result of search j, on edge j / 2
};

void newton_all(Searches *s)
{
    float f[6];
    bool active[6];
    for (int j = 0; j < 6; j++) {
        f[j] = s->q[j / 2].value(s->t[j]);
        active[j] = true;
    }
    for (int step = 0; step < k_newton_steps; step++) {
        for (int j = 0; j < 6; j++) {
            if (!active[j])
                continue;
            const Quartic &q = s->q[j / 2];
            float slope = q.slope(s->t[j]);
            float next = s->t[j] - f[j] / slope;
            float f_next = q.value(next);
            if (!(std::fabs(slope) >= k_flat_derivative) || !(std::fabs(f_next) <= std::fabs(f[j]))) {
                active[j] = false;
                continue;
            }
            s->t[j] = next;
            f[j] = f_next;
        }
    }
}

float clamp_unit(float t)
{
    return !(t > 0) ? 0.0f : t > 1 ? 1.0f : t;
}

struct Candidate {
    float distance;
    V3 point;
    int edge;   // 0..2, or -1 for a vertex
    int vertex; // 0..2 for a vertex
};

// The quartic of edge i and the two starts t0 -+ delta around the foot of the wheel centre.
void edge_search_setup(Searches *s, int i, V3 O, V3 A, float R, V3 V, V3 E)
{
    V3 w = O - V;
    float a = bike_dot(E, E), b = bike_dot(E, w), e = bike_dot(E, A), g = bike_dot(w, w), h = bike_dot(w, A);
    float k = 1.0f / bike_dot(A, A);
    s->q[i] = edge_quartic(R, a, b, e, g, h, k);
    float t0 = b / a;
    V3 G = bike_cross(bike_cross(E, A), A);
    float gg = bike_dot(G, G);
    float delta = gg >= R * 1e-6f ? std::fabs(bike_dot(R * G * (1.0f / std::sqrt(gg)), E)) / a : 0.001f * R;
    s->t[2 * i] = t0 - delta;
    s->t[2 * i + 1] = t0 + delta;
}

// The nearer to the rim circle of the two search results of edge i.
Candidate edge_candidate(const Searches &s, V3 O, V3 A, float R, V3 V, V3 E, int i)
{
    float t1 = clamp_unit(s.t[2 * i]), t2 = clamp_unit(s.t[2 * i + 1]);
    V3 p1 = V + t1 * E, p2 = V + t2 * E;
    float d1 = bike_length(rim_nearest(O, A, R, p1) - p1);
    float d2 = bike_length(rim_nearest(O, A, R, p2) - p2);
    if (d2 < d1)
        return Candidate{d2, p2, i, -1};
    return Candidate{d1, p1, i, -1};
}

// Vertex V's distance from the wheel's solid disc of radius R.
Candidate vertex_candidate(V3 O, V3 A, float R, V3 V, int k)
{
    V3 y = V - O;
    y = y - A * (bike_dot(y, A) / bike_dot(A, A));
    float yy = bike_dot(y, y);
    if (yy > R * R)
        y = y * (R * (1.0f / std::sqrt(yy)));
    return Candidate{bike_length(O + y - V), V, -1, k};
}

} // namespace

float torus_triangle_edges(float *point_out, float *normal_out, const float *centre, const float *axle, float R,
                           float r, const float *tri, const float *face_normal)
{
    Triangle t;
    triangle_load(&t, tri);
    V3 O = v3(centre), A = v3(axle), N = v3(face_normal);
    if (!t.ok || !finite_point(O) || !(bike_dot(A, A) > 0))
        return 0;
    Searches s;
    for (int i = 0; i < 3; i++)
        edge_search_setup(&s, i, O, A, R, t.v[i], t.e[i]);
    newton_all(&s);
    Candidate best = edge_candidate(s, O, A, R, t.v[0], t.e[0], 0);
    for (int i = 1; i < 3; i++) {
        Candidate c = edge_candidate(s, O, A, R, t.v[i], t.e[i], i);
        if (c.distance < best.distance)
            best = c;
    }
    for (int k = 0; k < 3; k++) {
        Candidate c = vertex_candidate(O, A, R, t.v[k], k);
        if (c.distance < best.distance)
            best = c;
    }
    if (best.edge < 0) {
        v3_store(point_out, best.point);
        v3_store(normal_out, bike_dot(best.point - O, A) > 0 ? -A : A);
    } else if (best.distance > k_contact_epsilon) {
        v3_store(point_out, best.point);
        v3_store(normal_out, rim_nearest(O, A, R, best.point) - best.point);
    } else {
        // The edge touches the rim circle: the normal across the edge within the tyre's cross-section.
        V3 W = rim_nearest(O, A, R, best.point);
        V3 T = bike_cross(W - O, A);
        if (bike_dot(T, N) < 0)
            T = -T;
        V3 n = bike_cross(t.e[best.edge], T);
        if (bike_dot(n, n) < k_contact_epsilon)
            n = N;
        if (!(bike_dot(n, n) > 0))
            n = t.n;
        V3 normal = bike_unit(n);
        v3_store(normal_out, normal);
        v3_store(point_out, W - r * normal);
    }
    return best.distance;
}
