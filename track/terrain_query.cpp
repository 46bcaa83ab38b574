// Ground queries: height and normal of the triangle under a point, the smooth normal at a sample, the
// orientation of an object standing on the ground, and the tile cell under a point.
#include "track/terrain.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Cell coordinates beyond this are far outside any grid (S <= 8193) and are held here before any
// conversion to int, so that NaN and huge coordinates stay defined; within it every answer is the
// unclamped one.
const float k_cell_limit = 16777216.0f;

inline float hold_cell(float u)
{
    if (!(u >= -k_cell_limit)) // NaN too
        return -k_cell_limit;
    if (u > k_cell_limit)
        return k_cell_limit;
    return u;
}

inline int clamp_index(int v, int top)
{
    return v < 0 ? 0 : (v > top ? top : v);
}

inline float sample(const Terrain *t, int i, int k)
{
    int top = t->size - 1;
    return t->heights[(size_t)clamp_index(i, top) + (size_t)t->size * (size_t)clamp_index(k, top)];
}

// The triangle under a point: its right-angle corner, the corner beside it along x and the one along
// z (as index steps of +-1), and the point's distances from the corner along x and z in cells.
struct GroundTriangle {
    int ci, ck; // right-angle corner
    int sx, sz; // steps to the other two corners
    float fx, fz;
};

inline GroundTriangle ground_triangle(const Terrain *t, float x, float z)
{
    float inv = 1.0f / t->spacing;
    float u = hold_cell(x * inv);
    float v = hold_cell(z * inv);
    float fi = std::floor(u), fk = std::floor(v);
    int i = (int)fi, k = (int)fk;
    float a = u - fi, b = v - fk;
    GroundTriangle g;
    if (((i + k) & 1) == 0) {
        if (b <= a)
            g = {i + 1, k, -1, 1, 1.0f - a, b};
        else
            g = {i, k + 1, 1, -1, a, 1.0f - b};
    } else {
        if (a + b <= 1.0f)
            g = {i, k, 1, 1, a, b};
        else
            g = {i + 1, k + 1, -1, -1, 1.0f - a, 1.0f - b};
    }
    return g;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Normalises v in place; 0 (v unchanged) when its length is 0 or not finite.
int normalise(float v[3])
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > 0.0f) || !std::isfinite(len))
        return 0;
    v[0] = v[0] / len;
    v[1] = v[1] / len;
    v[2] = v[2] / len;
    return 1;
}

} // namespace

float terrain_height_at(const Terrain *t, float x, float z)
{
    GroundTriangle g = ground_triangle(t, x, z);
    float h = sample(t, g.ci, g.ck);
    float hx = sample(t, g.ci + g.sx, g.ck);
    float hz = sample(t, g.ci, g.ck + g.sz);
    return h + g.fx * (hx - h) + g.fz * (hz - h);
}

int terrain_above_all_ground(const Terrain *t, float y)
{
    // The height of a triangle is its corners' weighted sum with weights in 0..1 adding to 1, so it
    // passes the highest sample only by its few roundings, each well under 2^-20 of the heights'
    // magnitudes; 2^-16 of them is kept as the margin. The bounds may stand either way round.
    float top = t->max_height > t->min_height ? t->max_height : t->min_height;
    float bottom = t->max_height > t->min_height ? t->min_height : t->max_height;
    float margin = (std::fabs(top) + std::fabs(bottom)) * (1.0f / 65536.0f);
    return y > top + margin ? 1 : 0;
}

void terrain_normal_at(const Terrain *t, float x, float z, float normal[3])
{
    GroundTriangle g = ground_triangle(t, x, z);
    float h = sample(t, g.ci, g.ck);
    float s = t->spacing;
    float ex[3] = {(float)g.sx * s, sample(t, g.ci + g.sx, g.ck) - h, 0.0f};
    float ez[3] = {0.0f, sample(t, g.ci, g.ck + g.sz) - h, (float)g.sz * s};
    cross(ex, ez, normal);
    if (normal[1] < 0.0f) {
        normal[0] = -normal[0];
        normal[1] = -normal[1];
        normal[2] = -normal[2];
    }
}

void terrain_vertex_normal(const Terrain *t, int i, int k, float normal[3])
{
    static const int k_around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    float s = t->spacing;
    float h0 = sample(t, i, k);
    float d[8][3];
    for (int n = 0; n < 8; n++) {
        d[n][0] = (float)k_around[n][0] * s;
        d[n][1] = sample(t, i + k_around[n][0], k + k_around[n][1]) - h0;
        d[n][2] = (float)k_around[n][1] * s;
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int n = 0; n < 8; n++) {
        float c[3];
        cross(d[(n + 1) & 7], d[n], c);
        normalise(c);
        sum[0] += c[0];
        sum[1] += c[1];
        sum[2] += c[2];
    }
    if (!normalise(sum)) {
        sum[0] = 0.0f;
        sum[1] = 1.0f;
        sum[2] = 0.0f;
    }
    normal[0] = sum[0];
    normal[1] = sum[1];
    normal[2] = sum[2];
}

#if defined(__SSE2__)
namespace {

// normalise on four vectors (x, y, z across the lanes): a lane whose length is 0 or not finite keeps
// its vector, the others are divided by their length, each lane exactly as normalise does it. The
// lanes that were normalised have their bits set in the mask.
inline __m128 normalise4(__m128 &x, __m128 &y, __m128 &z)
{
    __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    __m128 ok = _mm_and_ps(_mm_cmpgt_ps(len, _mm_setzero_ps()), _mm_cmplt_ps(len, _mm_set1_ps(INFINITY)));
    x = _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(x, len)), _mm_andnot_ps(ok, x));
    y = _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(y, len)), _mm_andnot_ps(ok, y));
    z = _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(z, len)), _mm_andnot_ps(ok, z));
    return ok;
}

// terrain_vertex_normal of samples (i .. i + 3, k), all four and their neighbours inside the grid.
void vertex_normals4(const Terrain *t, int i, int k, float out[4][3])
{
    static const int k_around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    const float s = t->spacing;
    const float *row = t->heights + (size_t)t->size * (size_t)k + (size_t)i;
    const ptrdiff_t side = t->size;
    const __m128 h0 = _mm_loadu_ps(row);
    __m128 dy[8];
    float dx[8], dz[8];
    for (int n = 0; n < 8; n++) {
        dx[n] = (float)k_around[n][0] * s;
        dz[n] = (float)k_around[n][1] * s;
        dy[n] = _mm_sub_ps(_mm_loadu_ps(row + k_around[n][0] + side * k_around[n][1]), h0);
    }
    __m128 sx = _mm_setzero_ps(), sy = _mm_setzero_ps(), sz = _mm_setzero_ps();
    for (int n = 0; n < 8; n++) {
        // cross(a, b) with a = d[(n + 1) & 7], b = d[n]: x and z of both are the same in every lane.
        const int m = (n + 1) & 7;
        const __m128 a0 = _mm_set1_ps(dx[m]), a2 = _mm_set1_ps(dz[m]), b0 = _mm_set1_ps(dx[n]), b2 = _mm_set1_ps(dz[n]);
        const __m128 a1 = dy[m], b1 = dy[n];
        __m128 cx = _mm_sub_ps(_mm_mul_ps(a1, b2), _mm_mul_ps(a2, b1));
        __m128 cy = _mm_sub_ps(_mm_mul_ps(a2, b0), _mm_mul_ps(a0, b2));
        __m128 cz = _mm_sub_ps(_mm_mul_ps(a0, b1), _mm_mul_ps(a1, b0));
        normalise4(cx, cy, cz);
        sx = _mm_add_ps(sx, cx);
        sy = _mm_add_ps(sy, cy);
        sz = _mm_add_ps(sz, cz);
    }
    __m128 ok = normalise4(sx, sy, sz);
    // A sum that cannot be normalised stands for straight up.
    sx = _mm_and_ps(ok, sx);
    sy = _mm_or_ps(_mm_and_ps(ok, sy), _mm_andnot_ps(ok, _mm_set1_ps(1.0f)));
    sz = _mm_and_ps(ok, sz);
    alignas(16) float x[4], y[4], z[4];
    _mm_store_ps(x, sx);
    _mm_store_ps(y, sy);
    _mm_store_ps(z, sz);
    for (int lane = 0; lane < 4; lane++) {
        out[lane][0] = x[lane];
        out[lane][1] = y[lane];
        out[lane][2] = z[lane];
    }
}

} // namespace
#endif

void terrain_vertex_normals(const Terrain *t, int i, int k, int count, float (*normals)[3])
{
    int n = 0;
#if defined(__SSE2__)
    // Four at a time where the samples and their neighbours lie inside the grid.
    const int top = t->size - 1;
    if (k >= 1 && k + 1 <= top) {
        for (; n < count && i + n < 1; n++)
            terrain_vertex_normal(t, i + n, k, normals[n]);
        for (; n + 4 <= count && i + n + 4 <= top; n += 4)
            vertex_normals4(t, i + n, k, normals + n);
    }
#endif
    for (; n < count; n++)
        terrain_vertex_normal(t, i + n, k, normals[n]);
}

// The ground's up direction a foot around (x, z); 0 when it cannot be sampled there (no terrain, a
// point so far out that x + 1 == x, or heights that give no direction).
static int ground_up(float x, float z, float up[3])
{
    const Terrain *t = g_terrain;
    if (!t || !t->heights)
        return 0;
    float dx = (x + 1.0f) - x;
    float dz = (z + 1.0f) - z;
    if (!(dx > 0.0f) || !(dz > 0.0f))
        return 0;
    float y0 = terrain_height_at(t, x, z);
    float y1 = terrain_height_at(t, x + 1.0f, z);
    float y2 = terrain_height_at(t, x, z + 1.0f);
    up[0] = -(y1 - y0) * dz;
    up[1] = dx * dz;
    up[2] = -(y2 - y0) * dx;
    return normalise(up) && std::isfinite(up[0]) && std::isfinite(up[2]);
}

void terrain_aligned_matrix(float out[9], float x, float z, float heading)
{
    static const float k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!(heading < 3.25f) || !std::isfinite(heading)) {
        for (int n = 0; n < 9; n++)
            out[n] = k_identity[n];
        return;
    }
    float f[3] = {std::cos(heading), 0.0f, -std::sin(heading)};
    float u[3] = {0.0f, 1.0f, 0.0f};
    const float two_pi = 6.28318530717958647692f;
    if (!(heading <= -two_pi) && !ground_up(x, z, u)) {
        u[0] = 0.0f;
        u[1] = 1.0f;
        u[2] = 0.0f;
    }
    float s[3];
    cross(f, u, s);
    if (!normalise(s)) {
        // The ground stands on edge under the heading: stand upright instead.
        u[0] = 0.0f;
        u[1] = 1.0f;
        u[2] = 0.0f;
        cross(f, u, s);
        normalise(s);
    }
    float fp[3];
    cross(u, s, fp);
    const float *columns[3] = {fp, u, s};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r * 3 + c] = columns[c][r];
}

void terrain_tile_cell(const Terrain *t, float x, float z, int *i, int *k)
{
    float inv = 1.0f / t->spacing;
    float top = (float)(terrain_tiles_side(t->detail_level) - 1);
    float u = std::floor(x * inv * 0.5f);
    float v = std::floor(z * inv * 0.5f);
    if (!(u >= 0.0f))
        u = 0.0f;
    if (u > top)
        u = top;
    if (!(v >= 0.0f))
        v = 0.0f;
    if (v > top)
        v = top;
    *i = (int)u;
    *k = (int)v;
}

int terrain_tile_at(const Terrain *t, float x, float z)
{
    int i, k;
    terrain_tile_cell(t, x, z, &i, &k);
    return t->tilemap[(size_t)i + ((size_t)k << t->detail_level)];
}
