// The level-of-detail pass: every quadtree node's largest deviation of the heights from its two
// triangles, turned into an error that the quadtree drawing compares with the camera distance. The
// pass runs finest level first, measures each triangle row by row under a work budget, saves its place
// after any row and swaps the finished errors in only at its end.
#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"

#include <climits>
#include <cmath>
#include <utility>

namespace {

// One triangle of a node: its right-angle corner and the unit steps along its two legs. Row r runs
// along the first leg, r cells along the second one, and holds w - r + 1 samples.
struct LodTriangle {
    int cx, cz;
    int ax, az;
    int bx, bz;
};

// Triangle `half` (0 first, 1 second) of node (p, q) whose legs are w cells long.
LodTriangle node_triangle(int p, int q, int w, int half)
{
    int x0 = w * p, z0 = w * q, x1 = x0 + w, z1 = z0 + w;
    if ((p & 1) == (q & 1)) {
        // Diagonal from (x1, z0) to (x0, z1).
        if (half == 0)
            return {x0, z0, 1, 0, 0, 1};   // at P00, legs to P10 and P01
        return {x1, z1, -1, 0, 0, -1};     // at P11, legs to P01 and P10
    }
    // Diagonal from (x0, z0) to (x1, z1).
    if (half == 0)
        return {x0, z1, 1, 0, 0, -1};      // at P01, legs to P11 and P00
    return {x1, z0, -1, 0, 0, 1};          // at P10, legs to P00 and P11
}

// A triangle ready to measure: its corner's sample, the index steps and the plane's slopes per cell.
struct TriangleRows {
    const float *corner;
    ptrdiff_t step_a, step_b;
    float height, slope_a, slope_b;
};

TriangleRows prepare(const Terrain *t, const LodTriangle &tr, int w)
{
    ptrdiff_t side = t->size;
    TriangleRows rows;
    rows.corner = t->heights + (ptrdiff_t)tr.cx + side * (ptrdiff_t)tr.cz;
    rows.step_a = (ptrdiff_t)tr.ax + side * (ptrdiff_t)tr.az;
    rows.step_b = (ptrdiff_t)tr.bx + side * (ptrdiff_t)tr.bz;
    float inv = 1.0f / (float)w;
    rows.height = rows.corner[0];
    rows.slope_a = (rows.corner[rows.step_a * w] - rows.height) * inv;
    rows.slope_b = (rows.corner[rows.step_b * w] - rows.height) * inv;
    return rows;
}

// Largest |height - plane| over row r. The plane at (j, r) is (corner + r * slope_b) + j * slope_a.
float measure_row(const TriangleRows &rows, int w, int r, float m)
{
    const float *p = rows.corner + rows.step_b * r;
    float base = rows.height + (float)r * rows.slope_b;
    int n = w - r;
    ptrdiff_t step = rows.step_a;
    for (int j = 0; j <= n; j++) {
        float d = std::fabs(p[step * j] - (base + (float)j * rows.slope_a));
        m = d > m ? d : m;
    }
    return m;
}

// R_i: half the diagonal of a level-i node.
float half_diagonal(const Terrain *t, int level)
{
    return (float)((double)t->world_size * 0.7071067811865476 * std::ldexp(1.0, -level));
}

// The distance from a level-i node's centre to the centre of a level-(i + 1) node beside its children,
// enlarged by 1/1024.
float neighbour_distance(const Terrain *t, int level)
{
    return t->world_size * std::ldexp(1.0f, -(level + 1)) * 3.1622776985168457f * 0.50048828125f;
}

// The stored error of node (p, q) of level i from its deviation H (children read from lod_error_next).
float node_error(const Terrain *t, int level, int p, int q, float deviation)
{
    float e = deviation / t->lod_tolerance + half_diagonal(t, level);
    float value = e * e;
    if (level == t->detail_level)
        return value;
    const float *next = t->lod_error_next + terrain_lod_level_start(level + 1);
    int side = 1 << (level + 1);
    int cp = 2 * p, cq = 2 * q;
    for (int dq = 0; dq < 2; dq++)
        for (int dp = 0; dp < 2; dp++) {
            float c = next[(size_t)(cq + dq) * (size_t)side + (size_t)(cp + dp)];
            value = c > value ? c : value;
        }
    static const int k_beside[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    float m = 0.0f;
    for (const auto &o : k_beside) {
        int np = cp + o[0], nq = cq + o[1];
        if (np < 0 || nq < 0 || np >= side || nq >= side)
            continue;
        float c = next[(size_t)nq * (size_t)side + (size_t)np];
        m = c > m ? c : m;
    }
    float r = std::sqrt(m) + neighbour_distance(t, level);
    float reach = r * r;
    return reach > value ? reach : value;
}

int budget_as_int(int64_t left)
{
    return left < INT_MIN ? INT_MIN : (int)left;
}

// 1 when the saved resume point can be continued.
int resume_point_ok(const Terrain *t)
{
    int n = t->detail_level;
    if (t->lod_level < 0 || t->lod_level > n)
        return 0;
    int side = 1 << t->lod_level;
    if (t->lod_column < 0 || t->lod_column >= side || t->lod_row < 0 || t->lod_row >= side)
        return 0;
    int w = 2 << (n - t->lod_level);
    if (t->lod_second_half < 0 || t->lod_second_half > 1 || t->lod_triangle_row < 0 || t->lod_triangle_row > w + 1)
        return 0;
    return std::isfinite(t->lod_node_max) && t->lod_node_max >= 0.0f;
}

void reset_resume_point(Terrain *t)
{
    t->lod_level = t->detail_level;
    t->lod_column = t->lod_row = 0;
    t->lod_second_half = 0;
    t->lod_triangle_row = 0;
    t->lod_node_max = 0.0f;
}

void check_tolerance(Terrain *t)
{
    if (!(std::isfinite(t->lod_tolerance) && t->lod_tolerance > 0.0f))
        terrain_set_lod_tolerance(t, t->lod_tolerance);
}

} // namespace

void terrain_lod_init(Terrain *t)
{
    t->lod_restart = 1;
    t->lod_generation = 0;
    t->lod_budget_left = 0;
    reset_resume_point(t);
}

int terrain_set_lod_tolerance(Terrain *t, float tolerance)
{
    if (std::isfinite(tolerance) && tolerance > 0.0f) {
        t->lod_tolerance = tolerance;
        return 1;
    }
    print_messagef("Terrain detail tolerance %g refused, using %g", (double)tolerance,
                   (double)k_terrain_default_lod_tolerance);
    t->lod_tolerance = k_terrain_default_lod_tolerance;
    return 0;
}

void terrain_lod_raise_restart(Terrain *t)
{
    t->lod_restart = t->lod_restart >= 1 && t->lod_restart < INT_MAX ? t->lod_restart + 1 : 1;
}

int terrain_update_lod(Terrain *t, int budget)
{
    if (!t->heights || !t->lod_error || !t->lod_error_next)
        return 1;
    if (t->lod_generation >= 0) {
        if (t->lod_generation == t->lod_restart)
            return 1;
        t->lod_generation = -t->lod_restart;
        check_tolerance(t);
    }
    if (!resume_point_ok(t))
        reset_resume_point(t);
    const int g0 = -t->lod_generation;
    const int n = t->detail_level;
    int64_t left = budget;
    int level = t->lod_level, p = t->lod_column, q = t->lod_row;
    int half = t->lod_second_half, row = t->lod_triangle_row;
    float node_max = t->lod_node_max;
    for (;;) {
        int w = 2 << (n - level);
        for (; half < 2; half++, row = 0) {
            if (row == 0)
                left -= TERRAIN_LOD_TRIANGLE_UNITS;
            if (row > w)
                continue;
            TriangleRows rows = prepare(t, node_triangle(p, q, w, half), w);
            while (row <= w) {
                node_max = measure_row(rows, w, row, node_max);
                left -= w - row - 1;
                row++;
                if (left < 0) {
                    t->lod_level = level;
                    t->lod_column = p;
                    t->lod_row = q;
                    t->lod_second_half = half;
                    t->lod_triangle_row = row;
                    t->lod_node_max = node_max;
                    t->lod_budget_left = budget_as_int(left);
                    return 0;
                }
            }
        }
        int side = 1 << level;
        t->lod_error_next[terrain_lod_level_start(level) + (size_t)q * (size_t)side + (size_t)p] =
            node_error(t, level, p, q, node_max);
        node_max = 0.0f;
        half = 0;
        row = 0;
        if (++p == side) {
            p = 0;
            if (++q == side) {
                q = 0;
                if (--level < 0)
                    break;
            }
        }
    }
    std::swap(t->lod_error, t->lod_error_next);
    reset_resume_point(t);
    t->lod_generation = g0;
    t->lod_budget_left = budget_as_int(left);
    // Heights changed while the pass ran: its errors are whole but not current.
    return g0 == t->lod_restart ? 1 : 0;
}

void terrain_step_lod(Terrain *t)
{
    terrain_update_lod(t, TERRAIN_LOD_STEP_BUDGET);
    terrain_upload_shading(t, 1);
}

void terrain_finish_lod(Terrain *t)
{
    // A pass that a change left behind finishes first; the second one starts from the current heights.
    for (int pass = 0; pass < 2 && !terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET); pass++) {
    }
    terrain_upload_shading(t, 1);
    t->ring_centre_x = TERRAIN_RING_NOWHERE;
}
