// The level-of-detail pass: every quadtree node's largest deviation of the heights from its two
// triangles, turned into an error that the quadtree drawing compares with the camera distance. The
// pass runs finest level first, measures each triangle row by row under a work budget, saves its place
// after any row and swaps the finished errors in only at its end.
#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"

#include <climits>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One triangle of a node: its right-angle corner and the unit steps along its two legs. Row r runs
// along the first leg, r cells along the second one, and holds w - r + 1 samples.
struct LodTriangle {
    int cx, cz;
    int ax, az;
    int bx, bz;
};

// Triangle `half` (0 first, 1 second) of node (p, q) whose legs are w cells long.
__attribute__((always_inline)) inline LodTriangle node_triangle(int p, int q, int w, int half)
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

__attribute__((always_inline)) inline TriangleRows prepare(const Terrain *t, const LodTriangle &tr, int w)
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

// The largest deviation of a node so far, gathered in parts: four lanes for the samples measured four
// at a time and one for the others. Comparing sample by sample in the measure's order keeps m where
// d > m fails, so a deviation that is not a number never counts; no part starts as one and none
// takes one, so the largest of the parts is the same number whatever the order of comparison (the
// lanes start at +0, below or equal to every deviation, and a -0 carried in stays where the
// sample-by-sample answer keeps it).
struct Largest {
#if defined(__SSE2__)
    __m128 lanes;
#endif
    float rest;
};

inline float larger(float d, float m)
{
    return d > m ? d : m;
}

inline Largest largest_from(float m)
{
    Largest l;
#if defined(__SSE2__)
    l.lanes = _mm_setzero_ps();
#endif
    l.rest = m;
    return l;
}

inline float largest_of(const Largest &l)
{
    float m = l.rest;
#if defined(__SSE2__)
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, l.lanes);
    for (float lane : lanes)
        m = larger(lane, m);
#endif
    return m;
}

// |height - plane| over row r into the largest. The plane at (j, r) is (corner + r * slope_b) +
// j * slope_a. Rows run along x, one sample apart either way; four samples at a time go through the
// lanes (two sets of them, so that each waits less on its last comparison), each computed exactly as
// alone (MAXPS gives d > m ? d : m). A row running towards -x is loaded as it lies in memory and
// measured against the plane taken in the same order.
__attribute__((always_inline)) inline void measure_row(const TriangleRows &rows, int w, int r, Largest *l)
{
    const float *p = rows.corner + rows.step_b * r;
    const float base = rows.height + (float)r * rows.slope_b;
    const int n = w - r;
    const ptrdiff_t step = rows.step_a;
    int j = 0;
#if defined(__SSE2__)
    if ((step == 1 || step == -1) && n >= 3) {
        const __m128 vbase = _mm_set1_ps(base), vslope = _mm_set1_ps(rows.slope_a);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 four = _mm_set1_ps(4.0f), eight = _mm_set1_ps(8.0f);
        const bool forward = step == 1;
        __m128 vj = forward ? _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f) : _mm_setr_ps(3.0f, 2.0f, 1.0f, 0.0f);
        __m128 lanes = l->lanes, more = _mm_setzero_ps();
        auto deviations = [&](int at, __m128 js) {
            __m128 h = forward ? _mm_loadu_ps(p + at) : _mm_loadu_ps(p - at - 3);
            return _mm_and_ps(_mm_sub_ps(h, _mm_add_ps(vbase, _mm_mul_ps(js, vslope))), magnitude);
        };
        for (; j + 7 <= n; j += 8) {
            lanes = _mm_max_ps(deviations(j, vj), lanes);
            more = _mm_max_ps(deviations(j + 4, _mm_add_ps(vj, four)), more);
            vj = _mm_add_ps(vj, eight);
        }
        if (j + 3 <= n) {
            lanes = _mm_max_ps(deviations(j, vj), lanes);
            j += 4;
        }
        l->lanes = _mm_max_ps(more, lanes);
    }
#endif
    float m = l->rest;
    for (; j <= n; j++)
        m = larger(std::fabs(p[step * j] - (base + (float)j * rows.slope_a)), m);
    l->rest = m;
}

// What every node of one level shares: R_i, half the diagonal of a level-i node, and the distance from
// its centre to the centre of a level-(i + 1) node beside its children, enlarged by 1/1024.
struct LevelSizes {
    float half_diagonal;
    float neighbour_distance;
};

LevelSizes level_sizes(const Terrain *t, int level)
{
    LevelSizes s;
    s.half_diagonal = (float)((double)t->world_size * 0.7071067811865476 * std::ldexp(1.0, -level));
    s.neighbour_distance = t->world_size * std::ldexp(1.0f, -(level + 1)) * 3.1622776985168457f * 0.50048828125f;
    return s;
}

// The stored error of node (p, q) of level i from its deviation H (children read from lod_error_next).
float node_error(const Terrain *t, int level, const LevelSizes &sizes, int p, int q, float deviation)
{
    float e = deviation / t->lod_tolerance + sizes.half_diagonal;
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
    float r = std::sqrt(m) + sizes.neighbour_distance;
    float reach = r * r;
    return reach > value ? reach : value;
}

// The nodes of the finest levels are small enough to measure in one go when the budget allows the
// whole node: both triangles row by row with the same arithmetic as the resumable measure, its loops
// unrolled for the leg length W.
enum { LOD_WHOLE_NODE_MAX_LEGS = 16 };

template <int W> float measure_whole_node(const Terrain *t, int p, int q, float m)
{
    Largest l = largest_from(m);
    for (int half = 0; half < 2; half++) {
        TriangleRows rows = prepare(t, node_triangle(p, q, W, half), W);
        for (int r = 0; r <= W; r++)
            measure_row(rows, W, r, &l);
    }
    return largest_of(l);
}

// One triangle of a finest node (legs of 2 cells) written out: the six samples of its rows 0 (three),
// 1 (two) and 2 (one), each against the plane exactly as the row measure computes it. The largest is
// gathered in three parts that meet at the end: a deviation that is not a number never enters any
// of them and none starts as one, so the order of the comparisons does not matter.
inline float measure_finest_triangle(const float *c, ptrdiff_t a, ptrdiff_t b, float m)
{
    const float h = c[0];
    const float slope_a = (c[2 * a] - h) * 0.5f, slope_b = (c[2 * b] - h) * 0.5f;
    const float base0 = h + 0.0f * slope_b, base1 = h + 1.0f * slope_b, base2 = h + 2.0f * slope_b;
    float m0 = larger(std::fabs(c[0] - (base0 + 0.0f * slope_a)), m);
    float m1 = larger(std::fabs(c[b] - (base1 + 0.0f * slope_a)), 0.0f);
    float m2 = larger(std::fabs(c[2 * b] - (base2 + 0.0f * slope_a)), 0.0f);
    m0 = larger(std::fabs(c[a] - (base0 + 1.0f * slope_a)), m0);
    m1 = larger(std::fabs(c[b + a] - (base1 + 1.0f * slope_a)), m1);
    m2 = larger(std::fabs(c[2 * a] - (base0 + 2.0f * slope_a)), m2);
    return larger(larger(m2, m1), m0);
}

// Both triangles of finest node (p, q): the diagonal by the node's parity as node_triangle places it.
// m must not be a number that is not one (a whole node starts from 0).
template <> float measure_whole_node<2>(const Terrain *t, int p, int q, float m)
{
    const ptrdiff_t side = t->size;
    const float *o = t->heights + (ptrdiff_t)(2 * p) + side * (ptrdiff_t)(2 * q);
    float first, second;
    if ((p & 1) == (q & 1)) {
        first = measure_finest_triangle(o, 1, side, m);                     // at P00
        second = measure_finest_triangle(o + 2 + 2 * side, -1, -side, 0.0f); // at P11
    } else {
        first = measure_finest_triangle(o + 2 * side, 1, -side, m); // at P01
        second = measure_finest_triangle(o + 2, -1, side, 0.0f);     // at P10
    }
    return larger(second, first);
}

float measure_whole_node(const Terrain *t, int p, int q, int w, float m)
{
    switch (w) {
    case 2:
        return measure_whole_node<2>(t, p, q, m);
    case 4:
        return measure_whole_node<4>(t, p, q, m);
    case 8:
        return measure_whole_node<8>(t, p, q, m);
    default:
        return measure_whole_node<16>(t, p, q, m);
    }
}

#if defined(__SSE2__)
// Eight neighbouring nodes of one of the two finest levels (legs of W = 2 or 4 cells) at once: the
// nodes of each parity four to a vector, a lane per node, every lane computing its node's samples
// exactly as measure_row does alone and keeping its largest by the same rule.
enum { LOD_GROUP_NODES = 8 };

// The corner and leg directions of triangle half of a node of parity type A ((p & 1) == (q & 1)) or
// B, relative to the node's first sample, as node_triangle places them.
struct NodeCorner {
    int x, z, ax, az, bx, bz;
};

inline NodeCorner node_corner(bool type_a, int half, int w)
{
    if (type_a)
        return half == 0 ? NodeCorner{0, 0, 1, 0, 0, 1} : NodeCorner{w, w, -1, 0, 0, -1};
    return half == 0 ? NodeCorner{0, w, 1, 0, 0, -1} : NodeCorner{w, 0, -1, 0, 0, 1};
}

// The largest deviations of nodes p0 .. p0 + 7 of row q (p0 a multiple of 8) into out.
template <int W> void measure_node_group(const Terrain *t, int p0, int q, float out[LOD_GROUP_NODES])
{
    const ptrdiff_t side = t->size;
    // samples[dz][c], lane k: the sample at x = W * p0 + c + 2W * k, z = W * q + dz, so that node
    // p0 + e + 2k (e = 0, 1) finds its sample (dx, dz) at c = e * W + dx.
    __m128 samples[W + 1][2 * W + 1];
    for (int dz = 0; dz <= W; dz++) {
        const float *row = t->heights + (ptrdiff_t)W * p0 + side * ((ptrdiff_t)W * q + dz);
        for (int c = 0; c <= 2 * W; c++)
            samples[dz][c] = _mm_setr_ps(row[c], row[c + 2 * W], row[c + 4 * W], row[c + 6 * W]);
    }
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 inv = _mm_set1_ps(1.0f / (float)W);
    for (int e = 0; e < 2; e++) {
        bool type_a = (e & 1) == (q & 1); // p0 is even
        __m128 parts[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
        for (int half = 0; half < 2; half++) {
            NodeCorner k = node_corner(type_a, half, W);
            auto at = [&](int j, int r) -> __m128 {
                return samples[k.z + j * k.az + r * k.bz][e * W + k.x + j * k.ax + r * k.bx];
            };
            const __m128 h = at(0, 0);
            const __m128 slope_a = _mm_mul_ps(_mm_sub_ps(at(W, 0), h), inv);
            const __m128 slope_b = _mm_mul_ps(_mm_sub_ps(at(0, W), h), inv);
            __m128 m = parts[half];
            for (int r = 0; r <= W; r++) {
                const __m128 base = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps((float)r), slope_b));
                for (int j = 0; j <= W - r; j++) {
                    __m128 plane = _mm_add_ps(base, _mm_mul_ps(_mm_set1_ps((float)j), slope_a));
                    m = _mm_max_ps(_mm_and_ps(_mm_sub_ps(at(j, r), plane), magnitude), m);
                }
            }
            parts[half] = m;
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, _mm_max_ps(parts[1], parts[0]));
        for (int lane = 0; lane < 4; lane++)
            out[e + 2 * lane] = lanes[lane];
    }
}
#endif

#if defined(__SSE2__)
// node_error of eight finest nodes, four at a time: (H / tolerance + R_N)^2, as node_error computes it.
inline void finest_errors(const Terrain *t, const LevelSizes &sizes, const float deviations[LOD_GROUP_NODES],
                          float *out)
{
    const __m128 tolerance = _mm_set1_ps(t->lod_tolerance), half = _mm_set1_ps(sizes.half_diagonal);
    for (int k = 0; k < LOD_GROUP_NODES; k += 4) {
        __m128 e = _mm_add_ps(_mm_div_ps(_mm_loadu_ps(deviations + k), tolerance), half);
        _mm_storeu_ps(out + k, _mm_mul_ps(e, e));
    }
}
#endif

// Work units of one triangle: its start and its rows, w - r - 1 each.
int64_t triangle_units(int w)
{
    return TERRAIN_LOD_TRIANGLE_UNITS + (int64_t)w * (w - 1) / 2 - 1;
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
    LevelSizes sizes = level_sizes(t, level);
    for (;;) {
        int w = 2 << (n - level);
        int side = 1 << level;
#if defined(__SSE2__)
        // Eight whole nodes of the two finest levels at once, under the same rule for the budget.
        if (half == 0 && row == 0 && w <= 4 && p % LOD_GROUP_NODES == 0 && p + LOD_GROUP_NODES <= side &&
            left - ((2 * LOD_GROUP_NODES - 2) * triangle_units(w) + 2 * triangle_units(w) + 1) >= 0) {
            float deviations[LOD_GROUP_NODES];
            if (w == 2)
                measure_node_group<2>(t, p, q, deviations);
            else
                measure_node_group<4>(t, p, q, deviations);
            float *errors = t->lod_error_next + terrain_lod_level_start(level) + (size_t)q * (size_t)side;
            if (level == n)
                finest_errors(t, sizes, deviations, errors + p);
            else
                for (int k = 0; k < LOD_GROUP_NODES; k++)
                    errors[p + k] = node_error(t, level, sizes, p + k, q, deviations[k]);
            left -= 2 * LOD_GROUP_NODES * triangle_units(w);
            p += LOD_GROUP_NODES - 1; // the last of them, stored: the step below moves on from it
            half = 3;
        }
#endif
        // A whole small node when no row of it would end the step: the count is lowest just before
        // the last row of the second triangle gives its unit back.
        if (half == 0 && row == 0 && w <= LOD_WHOLE_NODE_MAX_LEGS && left - (2 * triangle_units(w) + 1) >= 0) {
            node_max = measure_whole_node(t, p, q, w, node_max);
            left -= 2 * triangle_units(w);
            half = 2;
        }
        Largest largest = largest_from(node_max);
        for (; half < 2; half++, row = 0) {
            if (row == 0)
                left -= TERRAIN_LOD_TRIANGLE_UNITS;
            if (row > w)
                continue;
            TriangleRows rows = prepare(t, node_triangle(p, q, w, half), w);
            while (row <= w) {
                measure_row(rows, w, row, &largest);
                left -= w - row - 1;
                row++;
                if (left < 0) {
                    t->lod_level = level;
                    t->lod_column = p;
                    t->lod_row = q;
                    t->lod_second_half = half;
                    t->lod_triangle_row = row;
                    t->lod_node_max = largest_of(largest);
                    t->lod_budget_left = budget_as_int(left);
                    return 0;
                }
            }
        }
        if (half != 3) {
            node_max = largest_of(largest);
            t->lod_error_next[terrain_lod_level_start(level) + (size_t)q * (size_t)side + (size_t)p] =
                node_error(t, level, sizes, p, q, node_max);
        }
        node_max = 0.0f;
        half = 0;
        row = 0;
        if (++p == side) {
            p = 0;
            if (++q == side) {
                q = 0;
                if (--level < 0)
                    break;
                sizes = level_sizes(t, level);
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
