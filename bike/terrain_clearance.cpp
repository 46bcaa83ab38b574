// The clearance tests of the ground searches: cells and triangles that no kernel could report a
// contact with are passed over before the kernel runs, so the searches find what they found without
// them, bit for bit.
//
// Each test asks for a gap wider than the kernels' rounding could close. The kernels' errors are a few
// units in the last place of the coordinates they handle (whole world positions: 2^-16 of them leaves
// a hundred-fold reserve) and of the local lengths (radii, cell sides, height differences: 2^-12 of
// them). Triangles where the kernels' own decisions lose that accuracy are always left to the kernels:
// cells steeper than 8 rises to 1 across (nearly vertical faces are thin, with poorly defined normals)
// and, for a wheel, a face normal within about half a degree of the axle (the wheel's downward
// direction is lost).
//
// Every ground triangle of a cell lies within the cell's box. What the kernels treat as solid is a
// sphere, or a wheel's disc of radius R widened by the tube radius r; a box or triangle farther than r
// from it cannot give a depth above 0, with one exception kept here: a solid under the ground (below
// a face whose cell it stands in, as seen from above) is given a depth at any distance, so a box is
// never passed over while the solid could be under it.
//
// A wheel whose centre stands above a face's plane gets at most r + R - g from a triangle g away from
// its centre (the disc dips into the face by at most R - g, and beyond the disc's reach the tube meets
// the triangle by at most r - (g - R)); once one triangle has given a depth, triangles whose bound is
// lower need no kernel, as they could be neither deeper nor as deep.
#include "bike/terrain_contact_internal.h"

#include <cmath>

#include "bike/vec3.h"
#include "track/terrain.h"

int g_ground_search_plain = 0;

namespace {

const float k_world_share = 1.52587890625e-5f; // 2^-16
const float k_local_share = 2.44140625e-4f;     // 2^-12
const float k_least_margin = 9.5367431640625e-7f; // 2^-20 ft
const float k_steepest = 8;                        // rise across a cell side
const float k_axle_face_sin2 = 1e-4f;              // sin^2 of the least axle to face-normal angle

// The smaller and larger of two values, inline (a not-a-number either drops out or carries on into a
// margin or bound that then passes nothing over).
float lesser(float a, float b)
{
    return b < a ? b : a;
}
float greater(float a, float b)
{
    return b > a ? b : a;
}

float max_abs(float a, float b)
{
    return greater(std::fabs(a), std::fabs(b));
}

// The distance seen from above from (x, z) to the triangle's outline, 0 inside it.
float plan_distance(const float *tri, float x, float z)
{
    float best = INFINITY;
    int outside = 0;
    // The triangle's turning sense seen from above, so that "outside an edge" has one meaning.
    float ex1 = tri[3] - tri[0], ez1 = tri[5] - tri[2], ex2 = tri[6] - tri[0], ez2 = tri[8] - tri[2];
    float sense = ex1 * ez2 - ez1 * ex2 > 0 ? 1.0f : -1.0f;
    for (int i = 0; i < 3; i++) {
        const float *a = tri + 3 * i, *b = tri + 3 * ((i + 1) % 3);
        float ex = b[0] - a[0], ez = b[2] - a[2], px = x - a[0], pz = z - a[2];
        if (sense * (ex * pz - ez * px) < 0)
            outside = 1;
        float ee = ex * ex + ez * ez;
        float s = ee > 0 ? (px * ex + pz * ez) / ee : 0.0f;
        s = !(s > 0) ? 0.0f : s > 1 ? 1.0f : s;
        float dx = px - s * ex, dz = pz - s * ez;
        best = lesser(best, dx * dx + dz * dz);
    }
    return outside ? std::sqrt(best) : 0.0f;
}

} // namespace

float ground_box_margin(const GroundBox &b, const float O[3], float reach, float spacing)
{
    float world = std::fabs(O[0]) + std::fabs(O[1]) + std::fabs(O[2]) + max_abs(b.x0, b.x1) + max_abs(b.z0, b.z1) +
                  max_abs(b.lo, b.hi);
    float local = reach + 2 * spacing + (b.hi - b.lo) + std::fabs(O[1] - b.hi);
    float m = world * k_world_share + local * k_local_share + k_least_margin;
    // A margin that is not a number, or a cell too steep for the kernels to decide sharply, passes
    // nothing over.
    if (!std::isfinite(m) || !(b.hi - b.lo <= k_steepest * spacing))
        return -1;
    return m;
}

float ground_box_distance(const GroundBox &b, const float O[3], float margin)
{
    float dx = greater(0.0f, greater(b.x0 - O[0], O[0] - b.x1));
    float dz = greater(0.0f, greater(b.z0 - O[2], O[2] - b.z1));
    float dy = greater(0.0f, greater(b.lo - O[1], O[1] - b.hi));
    int above = O[1] - b.hi > margin;
    int beside = dx > margin || dz > margin;
    if (!above && !beside)
        return -1; // O may stand under the ground of the box
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float ground_triangle_gap(const float *tri, const float O[3])
{
    float lo = lesser(lesser(tri[1], tri[4]), tri[7]), hi = greater(greater(tri[1], tri[4]), tri[7]);
    float dy = greater(0.0f, greater(lo - O[1], O[1] - hi));
    float d = plan_distance(tri, O[0], O[2]);
    return std::sqrt(d * d + dy * dy);
}

float ground_wheel_depth_bound(const float *tri, const float O[3], const float A[3], const float U[3], float R,
                               float r, float margin)
{
    V3 v[3] = {v3(tri), v3(tri + 3), v3(tri + 6)}, o = v3(O), u = v3(U);
    V3 n = bike_cross(v[1] - v[0], v[2] - v[0]);
    float nn = bike_dot(n, n);
    V3 c = bike_cross(n, u);
    if (!(bike_dot(c, c) > k_axle_face_sin2 * nn))
        return INFINITY;
    // O clearly above the face's plane: the wheel is not sunk under it, and where the disc dips
    // below the face it does so by at most R less O's distance from the triangle.
    float up = bike_dot(o - v[0], n);
    if (!(up > 0 && up * up > margin * margin * nn))
        return INFINITY;
    float s[3];
    int above = 0, below = 0;
    for (int k = 0; k < 3; k++) {
        s[k] = bike_dot(v[k] - o, u);
        above += s[k] > r + margin;
        below += s[k] < -(r + margin);
    }
    // Clearly outside the slab of the tube's width about the wheel's plane.
    if (above == 3 || below == 3)
        return -INFINITY;
    float gap = ground_triangle_gap(tri, O);
    if (gap > R) {
        // Beyond the disc's reach an edge found crossing the wheel's plane must cross it steeply
        // enough for the kernel to place the crossing sharply (the sides taken as the kernel takes
        // them), else it might wrongly put it on the disc.
        int side[3];
        for (int k = 0; k < 3; k++)
            side[k] = bike_dot(v3(tri + 3 * k) - v3(O), v3(A)) <= 0;
        for (int k = 0; k < 3; k++) {
            int j = (k + 1) % 3;
            if (side[k] != side[j] && !(std::fabs(s[j] - s[k]) > 16 * margin))
                return INFINITY;
        }
    }
    return r + R - gap + margin;
}

int terrain_clear_below(const Terrain *t, float x0, float x1, float z0, float z1, float bottom)
{
    const int k_most_cells = 32;
    float s = t->spacing;
    float fx0 = std::floor(x0 / s), fx1 = std::ceil(x1 / s), fz0 = std::floor(z0 / s), fz1 = std::ceil(z1 / s);
    if (!(fx1 - fx0 <= (float)k_most_cells && fz1 - fz0 <= (float)k_most_cells && std::isfinite(bottom)))
        return 0;
    // The samples of every cell whose box meets the rectangle (corners up to fx1), held to the grid
    // as the searches hold them.
    float limit = (float)(t->size - 1);
    int i0 = (int)lesser(greater(fx0, 0.0f), limit), i1 = (int)lesser(greater(fx1, 0.0f), limit);
    int k0 = (int)lesser(greater(fz0, 0.0f), limit), k1 = (int)lesser(greater(fz1, 0.0f), limit);
    float lo = INFINITY, hi = -INFINITY;
    for (int k = k0; k <= k1; k++) {
        const float *row = t->heights + (size_t)t->size * (size_t)k;
        for (int i = i0; i <= i1; i++) {
            lo = lesser(lo, row[i]);
            hi = greater(hi, row[i]);
        }
    }
    GroundBox b{fx0 * s, fx1 * s, fz0 * s, fz1 * s, lo, hi};
    float O[3] = {0.5f * x0 + 0.5f * x1, bottom, 0.5f * z0 + 0.5f * z1};
    float reach = (x1 - x0) + (z1 - z0);
    float m = ground_box_margin(b, O, reach, s);
    return m > 0 && bottom - hi > m;
}
