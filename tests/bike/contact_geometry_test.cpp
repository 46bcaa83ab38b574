// Contact geometry: the sphere and wheel kernels against one triangle, case by case, their helpers, and
// the inputs that must give neither a NaN nor an endless loop.
#include "bike/contact_geometry_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

struct Tri {
    float v[9];
};

Tri tri(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2)
{
    return Tri{{x0, y0, z0, x1, y1, z1, x2, y2, z2}};
}

// Flat, facing up, N = (0, 16, 0): the legs along x = 0 (edge 0) and z = 0 (edge 2), the hypotenuse
// x + z = 4 (edge 1).
const Tri k_small = tri(0, 0, 0, 0, 0, 4, 4, 0, 0);
// Flat and large, N = (0, 256, 0), holding (-2, -2) well inside.
const Tri k_large = tri(-8, 0, -8, -8, 0, 8, 8, 0, -8);

const float k_eps20 = 9.5367431640625e-7f; // 2^-20

void expect_vec(const float *v, float x, float y, float z, float tol = 0)
{
    if (tol == 0) {
        EXPECT_EQ(v[0], x);
        EXPECT_EQ(v[1], y);
        EXPECT_EQ(v[2], z);
    } else {
        EXPECT_NEAR(v[0], x, tol);
        EXPECT_NEAR(v[1], y, tol);
        EXPECT_NEAR(v[2], z, tol);
    }
}

bool finite3(const float *v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Outputs start as a pattern that a kernel must overwrite or leave.
struct Out {
    float point[3] = {123, 456, 789};
    float normal[3] = {-7, -8, -9};
    bool untouched() const
    {
        return point[0] == 123 && point[1] == 456 && point[2] == 789 && normal[0] == -7 && normal[1] == -8 &&
               normal[2] == -9;
    }
};

const float k_up[3] = {0, 1, 0};
const float k_axle_x[3] = {1, 0, 0};

TEST(SphereTriangle, FaceCases)
{
    // Shallow: r = 1 centred 0.5 above the middle.
    Out o;
    float O[3] = {1, 0.5f, 1};
    EXPECT_EQ(sphere_triangle_depth(o.point, o.normal, O, 1, k_small.v), 0.5f);
    expect_vec(o.normal, 0, 1, 0);
    expect_vec(o.point, 1, -0.5f, 1);

    // Sunk 3r below: depth 4r; the point and normal are those of the shallow case.
    Out d;
    float below[3] = {1, -1.5f, 1};
    EXPECT_EQ(sphere_triangle_depth(d.point, d.normal, below, 0.5f, k_small.v), 2.0f);
    expect_vec(d.normal, 0, 1, 0);
    expect_vec(d.point, 1, -2.0f, 1);

    // Above the plane and out of reach: a negative depth, as the caller's "not above 0" expects.
    Out a;
    float high[3] = {1, 3, 1};
    EXPECT_EQ(sphere_triangle_depth(a.point, a.normal, high, 1, k_small.v), -2.0f);
}

TEST(SphereTriangle, SunkUnderASlopeButOutsideSeenFromAbove)
{
    // The plane y = 2x; the centre lies deep below the in-plane point (0.5, 1, 1), which is inside.
    Tri slope = tri(0, 0, 0, 0, 0, 4, 2, 4, 0);
    const float s = 0.8944272f, c = 0.4472136f; // unit normal (-s, c, 0)
    float D = 3;
    float O[3] = {0.5f + D * s, 1 - D * c, 1};
    Out o;
    EXPECT_EQ(sphere_triangle_depth(o.point, o.normal, O, 0.5f, slope.v), 0.0f);
    EXPECT_TRUE(o.untouched());
    // Less deep than the diameter, the same centre line counts.
    float near[3] = {0.5f + 0.25f * s, 1 - 0.25f * c, 1};
    EXPECT_NEAR(sphere_triangle_depth(o.point, o.normal, near, 0.5f, slope.v), 0.75f, 1e-6);
    expect_vec(o.normal, -s, c, 0, 1e-6f);
}

TEST(SphereTriangle, EdgeAndVertexCases)
{
    struct {
        const char *what;
        float O[3], r, depth, normal[3], point[3];
    } cases[] = {
        // Beside edge 0 (x = 0), projecting onto its middle: a horizontal normal.
        {"edge", {-0.5f, 0, 2}, 1, 0.5f, {-1, 0, 0}, {0.5f, 0, 2}},
        // Beside edge 0 and above the plane.
        {"edge above", {-3, 4, 1}, 6, 1, {-0.6f, 0.8f, 0}, {0.6f, -0.8f, 1}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Out o;
        EXPECT_FLOAT_EQ(sphere_triangle_depth(o.point, o.normal, c.O, c.r, k_small.v), c.depth);
        expect_vec(o.normal, c.normal[0], c.normal[1], c.normal[2], 1e-6f);
        expect_vec(o.point, c.point[0], c.point[1], c.point[2], 1e-6f);
    }

    // Beyond vertex 1 (0, 0, 4) with no edge segment beside the centre.
    Out v;
    float O[3] = {-1, 0, 5};
    float d = std::sqrt(2.0f), inv = 1.0f / d;
    EXPECT_EQ(sphere_triangle_depth(v.point, v.normal, O, 2, k_small.v), 2 - d);
    expect_vec(v.normal, -1 * inv, 0, 1 * inv);

    // Outside the right-angle corner, beyond both legs, projecting onto the hypotenuse's segment: the
    // corner is the nearest point, not the hypotenuse's line (which is 3 times as far).
    Out h;
    float corner[3] = {-1, 0, -1};
    EXPECT_EQ(sphere_triangle_depth(h.point, h.normal, corner, 5, k_small.v), 5 - std::sqrt(2.0f));
    float n = 1.0f / std::sqrt(2.0f);
    expect_vec(h.normal, -1 * n, 0, -1 * n);
}

// A centre just outside an edge, in the triangle's plane: the normal runs from the edge to the centre,
// unless the distance is below the rounding of the coordinates (2^-19 of the largest), where that
// direction is noise and the face normal is taken. The bound follows the coordinates' size: the same
// distance of 1e-4 ft is a real distance near the origin and noise at 300 ft.
TEST(SphereTriangle, NormalNearAnEdgeWithinTheRoundingOfTheCoordinates)
{
    // Edge 0 runs along z at x = X; N = (-4, 16, 0); the outward direction of edge 0 in the plane is
    // (-4, -1, 0) / sqrt(17).
    const float out = 1.0f / std::sqrt(17.0f);
    const float len = std::sqrt(16.0f + 256.0f);
    struct Case {
        float X, Y, Z;  // V0
        float distance; // of the centre outside edge 0, in the plane
        bool face;      // the face normal, else the direction from the edge
    } cases[] = {
        {0, 0, 0, 0.01f, false}, {0, 0, 0, 1e-4f, false},  {300, 50, 400, 0.01f, false},
        {300, 50, 400, 1e-4f, true}, {300, 50, 400, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.X);
        SCOPED_TRACE(c.distance);
        Tri t = tri(c.X, c.Y, c.Z, c.X, c.Y, c.Z + 4, c.X + 4, c.Y + 1, c.Z);
        float O[3] = {c.X - 4 * out * c.distance, c.Y - out * c.distance, c.Z + 2};
        Out o;
        const float depth = sphere_triangle_depth(o.point, o.normal, O, 0.5f, t.v);
        EXPECT_NEAR(depth, 0.5f - c.distance, 1e-4f);
        if (c.face)
            expect_vec(o.normal, -4 / len, 16 / len, 0, 1e-5f);
        else
            expect_vec(o.normal, -4 * out, -out, 0, 2e-3f);
    }
}

// A centre above a ridge: it lies outside the face of both triangles, beside their shared edge, and
// projects onto another edge's segment too. The shared edge is the nearest: both give the contact.
TEST(SphereTriangle, RidgeBetweenTwoTriangles)
{
    Tri left = tri(40, 1, 60, 40, 0, 62, 42, 0, 62), right = tri(42, 0, 62, 42, 0, 60, 40, 1, 60);
    float O[3] = {41, 0.55f, 61};
    for (const Tri &t : {left, right}) {
        Out o;
        float depth = sphere_triangle_depth(o.point, o.normal, O, 0.1f, t.v);
        // The ridge point straight below is 0.05 down; the nearest point of the ridge line is a little
        // nearer than that.
        EXPECT_GT(depth, 0.05f);
        EXPECT_LT(depth, 0.07f);
        EXPECT_GT(o.normal[1], 0.9f);
    }
}

TEST(TorusTriangle, FaceCases)
{
    const float R = 1, r = 0.375f;
    struct {
        const char *what;
        float y, depth, normal_y;
        float point_y;
    } cases[] = {
        // Rim 0.125 above the plane: the tube reaches 0.25 into it; the point is r below the rim.
        {"rim above", 1.125f, 0.25f, 1, 0.125f - r},
        // Lowest rim point 0.25 below, the downward radius meeting the face: r + 0.25.
        {"rim below", 0.75f, 0.625f, 1, -0.25f - r},
        // The whole rim circle below the plane, the centre inside seen from above: 2R at the lowest
        // rim point, straight up.
        {"sunk", -1.5f, 2.0f, 1, -2.5f},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        float O[3] = {-2, c.y, -2};
        Out o, b;
        EXPECT_EQ(torus_triangle_depth(o.point, o.normal, O, k_axle_x, R, r, k_large.v), c.depth);
        expect_vec(o.normal, 0, c.normal_y, 0);
        expect_vec(o.point, -2, c.point_y, -2, 1e-6f);
        EXPECT_EQ(torus_triangle_depth_b(b.point, b.normal, O, k_axle_x, R, r, k_large.v), c.depth);
        EXPECT_EQ(memcmp(o.point, b.point, sizeof o.point), 0);
    }
}

// Two sides of x = 0: edge 2 runs along z = 0.5 from (1, 0, 0.5) to (-1, 0, 0.5).
const Tri k_ahead = tri(-1, 0, 0.5f, -1, 0, 3, 1, 0, 0.5f);

TEST(TorusTriangle, EdgeCuttingTheDisc)
{
    // The plane cuts the rim circle, the downward radius misses the face, edge 2 crosses the wheel
    // plane at (0, 0, 0.5), inside the rim circle.
    float O[3] = {0, 0.5f, 0};
    const float R = 1, r = 0.375f;
    Out o, b;
    EXPECT_EQ(torus_triangle_depth(o.point, o.normal, O, k_axle_x, R, r, k_ahead.v), r - k_eps20);
    const float h = 0.70710677f;
    expect_vec(o.normal, 0, h, -h, 1e-6f);
    // The rim point nearest the crossing, moved r against the normal.
    expect_vec(o.point, 0, 0.5f - h - r * h, h + r * h, 1e-6f);
    EXPECT_EQ(torus_triangle_depth_b(b.point, b.normal, O, k_axle_x, R, r, k_ahead.v), r - k_eps20);
}

TEST(TorusTriangle, EdgePartFindsTheNearestEdgePoint)
{
    // Raised so that the crossing lies outside the rim circle: the edge search decides. The edge point
    // nearest the rim is (0, 0, 0.5), |(0, -1, 0.5)| - 1 from the rim circle.
    float O[3] = {0, 1, 0};
    const float R = 1, r = 0.375f;
    Out o, b;
    float depth = torus_triangle_depth(o.point, o.normal, O, k_axle_x, R, r, k_ahead.v);
    float gap = std::sqrt(1.25f) - 1;
    EXPECT_NEAR(depth, r - gap, 2e-6);
    // Newton from both sides of a double root closes in on x = 0 by halving.
    expect_vec(o.point, 0, 0, 0.5f, 1e-3f);
    // Unnormalised: from the edge point to the rim, as long as the gap.
    float len = std::sqrt(o.normal[0] * o.normal[0] + o.normal[1] * o.normal[1] + o.normal[2] * o.normal[2]);
    EXPECT_NEAR(len, gap, 2e-6);
    EXPECT_NEAR(o.normal[1] / len, 2 / std::sqrt(5.0f), 1e-5);
    EXPECT_NEAR(o.normal[2] / len, -1 / std::sqrt(5.0f), 1e-5);
    EXPECT_EQ(torus_triangle_depth_b(b.point, b.normal, O, k_axle_x, R, r, k_ahead.v), 0.0f);
    EXPECT_TRUE(b.untouched());
}

TEST(TorusTriangle, VertexNormalIsTheAxle)
{
    // A triangle beside the wheel whose corner (0.5, 0.2, 0) lies off the disc's face; its edges run
    // away from the wheel.
    Tri side = tri(0.5f, 0.2f, 0, 1.5f, 0.3f, 3, 3, 0.2f, 0);
    float O[3] = {0, 0, 0};
    float N[3] = {0, 0, 0};
    float e1[3] = {1, 0.1f, 3}, e2[3] = {2.5f, 0, 0};
    N[0] = e1[1] * e2[2] - e1[2] * e2[1];
    N[1] = e1[2] * e2[0] - e1[0] * e2[2];
    N[2] = e1[0] * e2[1] - e1[1] * e2[0];
    Out o;
    float d = torus_triangle_edges(o.point, o.normal, O, k_axle_x, 1, 0.375f, side.v, N);
    EXPECT_EQ(d, 0.5f);
    expect_vec(o.point, 0.5f, 0.2f, 0);
    expect_vec(o.normal, -1, 0, 0); // the vertex is on the +A side: the normal pushes back along -A
}

// The face-case results of the _b kernel equal the full kernel's; elsewhere it gives 0 and writes
// nothing. Swept over wheel positions and axle turns around a sloped triangle.
TEST(TorusTriangle, FaceOnlyKernelAgreesOrStaysOut)
{
    Tri slope = tri(-2, 0, -2, -2, 1, 2, 2, 0, -2);
    int face = 0, edge = 0;
    for (int ix = -8; ix <= 8; ix++)
        for (int iy = -6; iy <= 10; iy++)
            for (int ia = 0; ia < 4; ia++) {
                float O[3] = {ix * 0.4f, iy * 0.2f, ix * 0.25f - 0.5f};
                float ang = ia * 0.5f;
                float A[3] = {std::cos(ang), 0, std::sin(ang)};
                Out full, b;
                float df = torus_triangle_depth(full.point, full.normal, O, A, 1, 0.375f, slope.v);
                float db = torus_triangle_depth_b(b.point, b.normal, O, A, 1, 0.375f, slope.v);
                ASSERT_TRUE(std::isfinite(df));
                if (b.untouched() && db == 0) {
                    edge++;
                } else {
                    face++;
                    EXPECT_EQ(db, df);
                    EXPECT_EQ(memcmp(b.point, full.point, sizeof b.point), 0);
                    EXPECT_EQ(memcmp(b.normal, full.normal, sizeof b.normal), 0);
                }
            }
    EXPECT_GT(face, 50);
    EXPECT_GT(edge, 50);
}

TEST(ContactHelpers, RimPointOnTheAxleAndLinesInThePlane)
{
    float O[3] = {1, 2, 3}, out[3];
    float on_axle[3] = {4, 2, 3};
    nearest_point_on_rim(out, O, k_axle_x, 2, on_axle); // (2,0,0) lies along the axle: (0,2,0) next
    expect_vec(out, 1, 4, 3);
    nearest_point_on_rim(out, O, k_up, 2, O);
    expect_vec(out, 3, 2, 3);
    const float diag[3] = {0.70710677f, 0.70710677f, 0};
    nearest_point_on_rim(out, O, diag, 2, O);
    expect_vec(out, 1 + std::sqrt(2.0f), 2 - std::sqrt(2.0f), 3, 1e-6f);
    float p[3] = {1, 2, 10};
    nearest_point_on_rim(out, O, k_axle_x, 2, p);
    expect_vec(out, 1, 2, 5);

    float L[3] = {1, 2, 3}, d[3] = {1, 0, 1}, B[3] = {0, 5, 0};
    float x[3];
    EXPECT_EQ(intersect_line_plane(x, L, d, B, k_up), 0);
    expect_vec(x, 1, 2, 3);
    float down[3] = {0, -2, 0};
    EXPECT_EQ(intersect_line_plane(x, L, down, B, k_up), 1);
    expect_vec(x, 1, 5, 3);

    float p0[3] = {0, 1, 0}, n[3] = {0, 8, 0}, q[3] = {7, -2, 3};
    EXPECT_EQ(distance_to_plane(p0, n, q), 3.0f);
    float zero[3] = {0, 0, 0};
    EXPECT_EQ(distance_to_plane(p0, zero, q), 0.0f);

    float rim[3] = {1, 2, 10};
    rim_point_offset(rim, k_up, O, k_axle_x, 2, 0.5f);
    expect_vec(rim, 1, 1.5f, 5);
}

TEST(ContactFaults, AxleAlongTheFaceNormalLiesFlat)
{
    // A wheel lying flat 0.25 above the large triangle: the rim point toward the triangle's centre is
    // inside, so the tube reaches r - 0.25 into the face.
    float O[3] = {-2, 0.25f, -2};
    Out o;
    float depth = torus_triangle_depth(o.point, o.normal, O, k_up, 1, 0.375f, k_large.v);
    EXPECT_EQ(depth, 0.125f);
    expect_vec(o.normal, 0, 1, 0);
    EXPECT_TRUE(finite3(o.point));
    EXPECT_NEAR(o.point[1], -0.125f, 1e-6);
    // Lying flat under the plane, and straight over the triangle's centre (no direction toward it).
    float under[3] = {-2, -0.25f, -2}, centre[3] = {-8.0f / 3, 0.1f, -8.0f / 3};
    const float down[3] = {0, -1, 0};
    for (const float *c : {under, centre})
        for (const float *A : {k_up, down}) {
            Out f;
            float dd = torus_triangle_depth(f.point, f.normal, c, A, 1, 0.375f, k_large.v);
            EXPECT_TRUE(std::isfinite(dd));
            EXPECT_TRUE(finite3(f.point) && finite3(f.normal));
        }
}

TEST(ContactFaults, DegenerateTrianglesWriteNothing)
{
    const Tri degenerate[] = {
        tri(0, 0, 0, 1, 0, 1, 2, 0, 2), // collinear
        tri(1, 1, 1, 1, 1, 1, 1, 1, 1), // one point
        tri(0, 0, 0, 0, 0, 0, 3, 0, 1), // two vertices coincide
        tri(0, 0, 0, NAN, 0, 4, 4, 0, 0),
    };
    float O[3] = {0.5f, 0.1f, 0.5f}, N[3] = {0, 1, 0};
    for (const Tri &t : degenerate) {
        Out a, b, c, d;
        EXPECT_EQ(sphere_triangle_depth(a.point, a.normal, O, 1, t.v), 0.0f);
        EXPECT_EQ(torus_triangle_depth(b.point, b.normal, O, k_axle_x, 1, 0.375f, t.v), 0.0f);
        EXPECT_EQ(torus_triangle_depth_b(c.point, c.normal, O, k_axle_x, 1, 0.375f, t.v), 0.0f);
        EXPECT_EQ(torus_triangle_edges(d.point, d.normal, O, k_axle_x, 1, 0.375f, t.v, N), 0.0f);
        EXPECT_TRUE(a.untouched() && b.untouched() && c.untouched() && d.untouched());
    }
}

TEST(ContactFaults, TinyRingAndOverflowingEdgesStayFinite)
{
    // A ring too small to tell directions apart: the search over fixed directions ends.
    float O[3] = {0, 0.2f, 0}, out[3];
    nearest_point_on_rim(out, O, k_axle_x, 1e-12f, O);
    EXPECT_TRUE(finite3(out));
    Out t;
    float d = torus_triangle_depth(t.point, t.normal, O, k_axle_x, 1e-12f, 0.375f, k_small.v);
    EXPECT_TRUE(std::isfinite(d));

    // Edges so long that the quartic's coefficients overflow: the Newton search stops at its start.
    Tri huge = tri(-1e7f, 0, 5, -1e7f, 0, 1e7f, 1e7f, 0, 5);
    float wheel[3] = {0, 1.2f, 0}, N[3] = {0, 1, 0};
    Out e;
    float dist = torus_triangle_edges(e.point, e.normal, wheel, k_axle_x, 1, 0.375f, huge.v, N);
    EXPECT_TRUE(std::isfinite(dist));
    EXPECT_TRUE(finite3(e.point) && finite3(e.normal));
    Out f;
    EXPECT_TRUE(std::isfinite(torus_triangle_depth(f.point, f.normal, wheel, k_axle_x, 1, 0.375f, huge.v)));
}

// Random triangles with centres placed on their edges, at their vertices, in their planes and near
// them, and axles of every direction (the face normal among them): never a NaN, and a positive depth
// always comes with a finite, non-zero normal.
TEST(ContactFaults, RandomSweepNeverGivesNaN)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> u(-2, 2);
    int positive = 0;
    for (int n = 0; n < 20000; n++) {
        Tri t = tri(u(rng), u(rng) * 0.5f, u(rng), u(rng), u(rng) * 0.5f, u(rng), u(rng), u(rng) * 0.5f, u(rng));
        float *v = t.v;
        float N[3] = {(v[4] - v[1]) * (v[8] - v[2]) - (v[5] - v[2]) * (v[7] - v[1]),
                      (v[5] - v[2]) * (v[6] - v[0]) - (v[3] - v[0]) * (v[8] - v[2]),
                      (v[3] - v[0]) * (v[7] - v[1]) - (v[4] - v[1]) * (v[6] - v[0])};
        int edge = n % 3, kind = (n / 3) % 4;
        float s = kind == 1 ? 0.0f : (u(rng) + 2) / 4;
        float O[3];
        for (int k = 0; k < 3; k++) {
            float a = v[3 * edge + k], b = v[3 * ((edge + 1) % 3) + k];
            O[k] = a + s * (b - a);
            if (kind == 3)
                O[k] += u(rng) * 0.5f;
        }
        float A[3];
        float nl = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        if (kind == 2 && nl > 0) {
            for (int k = 0; k < 3; k++)
                A[k] = N[k] / nl;
        } else {
            float a[3] = {u(rng), u(rng), u(rng)};
            float al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            for (int k = 0; k < 3; k++)
                A[k] = a[k] / al;
        }
        float R = 0.5f + (u(rng) + 2) / 4, r = 0.2f + (u(rng) + 2) / 10;
        Out a, b, c;
        float ds = sphere_triangle_depth(a.point, a.normal, O, r, t.v);
        float dt = torus_triangle_depth(b.point, b.normal, O, A, R, r, t.v);
        float db = torus_triangle_depth_b(c.point, c.normal, O, A, R, r, t.v);
        ASSERT_TRUE(std::isfinite(ds) && std::isfinite(dt) && std::isfinite(db)) << n;
        for (Out *o : {&a, &b, &c}) {
            if (o->untouched())
                continue;
            ASSERT_TRUE(finite3(o->point) && finite3(o->normal)) << n;
        }
        if (ds > 0) {
            ASSERT_GT(std::fabs(a.normal[0]) + std::fabs(a.normal[1]) + std::fabs(a.normal[2]), 0.5f) << n;
            positive++;
        }
        if (dt > 0) {
            ASSERT_GT(std::fabs(b.normal[0]) + std::fabs(b.normal[1]) + std::fabs(b.normal[2]), 0.0f) << n;
        }
    }
    EXPECT_GT(positive, 1000);
}

} // namespace
