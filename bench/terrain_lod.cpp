// The terrain's level-of-detail pass at N = 10 (2049 x 2049 samples): one frame's step of 8000 work
// units and a whole pass, against a plain pass that computes the same errors in one go (no budget, no
// resume point), and against one read of every height as the physical floor.
#include "bench/bench_ratio.h"
#include "track/terrain_lod.h"
#include "track/terrain_lod_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times the level-of-detail pass on one generated terrain, after checking its errors against a
// simpler computation. The benchmarks share the Terrain held by ground(), which is built once and
// starts with a whole pass done. main compares that pass with plain_pass, runs the benchmarks,
// then turns their times into ratios, with pass_units putting a budgeted step and a whole pass on
// one scale. A benchmark that may stop a pass midway has to finish it before returning, since the
// next one uses the same terrain.
const int k_level = 10;

struct Ground {
    std::unique_ptr<Terrain> owner{new Terrain()};
    Terrain *t = owner.get();
    // The order matters: the grids must exist before heights are written, and heights and
    // tolerance must be set before the first pass measures them.
    Ground()
    {
        terrain_reset(t);
        terrain_set_dimensions(t, k_level, 2.0f);
        terrain_allocate_grids(t);
        unsigned s = 12345u;
        for (int k = 0; k < t->size; k++)
            for (int i = 0; i < t->size; i++) {
                // The fixed seed and wrapping unsigned arithmetic give the same ground in each
                // run. The top 24 bits of s become noise from -0.5 up to, but not including, 0.5.
                s = s * 1664525u + 1013904223u;
                float noise = (float)(s >> 8) * (1.0f / 16777216.0f) - 0.5f;
                t->heights[(size_t)i + (size_t)t->size * (size_t)k] =
                    20.0f * std::sin((float)i * 0.013f) * std::cos((float)k * 0.008f) + 0.3f * noise;
            }
        t->lod_tolerance = 0.02f;
        terrain_lod_init(t);
        terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET);
    }
    // A destructor's body runs before the members are destroyed, so the grids are released while
    // owner still holds the Terrain.
    ~Ground() { terrain_free_grids(t); }
};

Ground &ground()
{
    static Ground g;
    return g;
}

// The plain pass: every node of every level, finest first, both triangles measured whole, the same
// plane and error formulas as the pass under test.
void plain_pass(const Terrain *t, float *out)
{
    const int n = t->detail_level;
    const ptrdiff_t side = t->size;
    // Finest level first, because a coarser node reads the finished values of level + 1 out of the
    // same array.
    for (int level = n; level >= 0; level--) {
        // w is a node's width in sample intervals: 2 at level 10, where 1024 nodes span 2048
        // intervals, and 2048 at level 0, where one node spans them all.
        int nodes = 1 << level, w = 2 << (n - level);
        float inv = 1.0f / (float)w;
        float r_half = (float)((double)t->world_size * 0.7071067811865476 * std::ldexp(1.0, -level));
        // From a node's centre to the centre of a child-sized cell beside it is sqrt(10) / 2 child
        // widths. The last factor is that one half, enlarged by 1/1024.
        float reach = t->world_size * std::ldexp(1.0f, -(level + 1)) * 3.1622776985168457f * 0.50048828125f;
        float *row_out = out + terrain_lod_level_start(level);
        for (int q = 0; q < nodes; q++)
            for (int p = 0; p < nodes; p++) {
                int x0 = w * p, z0 = w * q, x1 = x0 + w, z1 = z0 + w;
                int tri[2][6];
                // The dividing diagonal alternates from node to node like a chessboard. Each array
                // holds a triangle's right-angled corner, then the x and z directions of its two
                // legs.
                if ((p & 1) == (q & 1)) {
                    int a[6] = {x0, z0, 1, 0, 0, 1}, b[6] = {x1, z1, -1, 0, 0, -1};
                    memcpy(tri[0], a, sizeof a);
                    memcpy(tri[1], b, sizeof b);
                } else {
                    int a[6] = {x0, z1, 1, 0, 0, -1}, b[6] = {x1, z0, -1, 0, 0, 1};
                    memcpy(tri[0], a, sizeof a);
                    memcpy(tri[1], b, sizeof b);
                }
                float m = 0.0f;
                for (const int *tr : tri) {
                    const float *c = t->heights + tr[0] + side * tr[1];
                    // Legs may run toward lower x or z, so these steps can be negative and need a
                    // signed type.
                    ptrdiff_t sa = tr[2] + side * tr[3], sb = tr[4] + side * tr[5];
                    float hc = c[0], slope_a = (c[sa * w] - hc) * inv, slope_b = (c[sb * w] - hc) * inv;
                    for (int r = 0; r <= w; r++) {
                        float base = hc + (float)r * slope_b;
                        const float *row = c + sb * r;
                        // r + j stays within w, which keeps the walk inside the triangle, long
                        // side included: for w = 2 it visits 3 + 2 + 1 = 6 samples.
                        for (int j = 0; j <= w - r; j++) {
                            float d = std::fabs(row[sa * j] - (base + (float)j * slope_a));
                            m = d > m ? d : m;
                        }
                    }
                }
                float e = m / t->lod_tolerance + r_half;
                float v = e * e;
                if (level < n) {
                    const float *child = out + terrain_lod_level_start(level + 1);
                    int cs = nodes * 2;
                    // The eight child-sized cells sharing an edge with this node's 2 x 2 children;
                    // the four cells touching only at a corner are left out.
                    static const int k_beside[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1},
                                                       {1, 2},  {0, 2},  {-1, 1}, {-1, 0}};
                    for (int c = 0; c < 4; c++) {
                        float cv = child[(2 * q + (c >> 1)) * cs + 2 * p + (c & 1)];
                        // A parent never gets a smaller value than any of its four children.
                        v = cv > v ? cv : v;
                    }
                    float big = 0.0f;
                    for (const auto &o : k_beside) {
                        int np = 2 * p + o[0], nq = 2 * q + o[1];
                        if (np >= 0 && nq >= 0 && np < cs && nq < cs) {
                            float cv = child[nq * cs + np];
                            big = cv > big ? cv : big;
                        }
                    }
                    // Stored values are squared distances, so the root comes first, then reach is
                    // added and the sum squared again.
                    float rr = std::sqrt(big) + reach;
                    v = rr * rr > v ? rr * rr : v;
                }
                row_out[q * nodes + p] = v;
            }
    }
}

void BM_LodStep(benchmark::State &state)
{
    Terrain *t = ground().t;
    long passes = 0;
    for (auto _ : state) {
        // Once a pass has ended a new one is started, so the timed step has work to do. The
        // restart's cost is part of the measured time.
        if (t->lod_generation >= 0) {
            terrain_lod_raise_restart(t);
            passes++;
        }
        benchmark::DoNotOptimize(terrain_update_lod(t, TERRAIN_LOD_STEP_BUDGET));
    }
    state.counters["passes"] = (double)passes;
    // The loop can end in the middle of a pass; this completes it for the benchmarks that follow.
    terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET);
}
BENCHMARK(BM_LodStep)->Unit(benchmark::kMicrosecond);

void BM_LodFullPass(benchmark::State &state)
{
    Terrain *t = ground().t;
    for (auto _ : state) {
        terrain_lod_raise_restart(t);
        benchmark::DoNotOptimize(terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET));
    }
}
BENCHMARK(BM_LodFullPass)->Unit(benchmark::kMillisecond);

void BM_PlainPass(benchmark::State &state)
{
    Terrain *t = ground().t;
    std::vector<float> out(terrain_quadtree_nodes(k_level));
    for (auto _ : state) {
        plain_pass(t, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

void BM_ReadEveryHeight(benchmark::State &state)
{
    Terrain *t = ground().t;
    size_t count = terrain_sample_count(k_level);
    for (auto _ : state) {
        float m = 0.0f;
        for (size_t n = 0; n < count; n++)
            m = t->heights[n] > m ? t->heights[n] : m;
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_ReadEveryHeight)->Unit(benchmark::kMillisecond);

// Work units of one whole pass.
double pass_units(int level)
{
    double total = 0;
    for (int i = 0; i <= level; i++) {
        double w = (double)(2 << (level - i));
        // Level i has 4^i nodes of two triangles each. At level 10, w = 2 leaves 10 units per
        // triangle, 20,971,520 in all; at level 0, w = 2048 gives 4,192,274. The eleven levels sum
        // to 67,110,906.
        total += std::ldexp(1.0, 2 * i) * 2 * (10 + (w + 1) * (w - 2) / 2);
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    {
        Terrain *t = ground().t;
        std::vector<float> plain(terrain_quadtree_nodes(k_level));
        plain_pass(t, plain.data());
        terrain_lod_raise_restart(t);
        terrain_update_lod(t, TERRAIN_LOD_NO_BUDGET);
        bool same = memcmp(plain.data(), t->lod_error, plain.size() * sizeof(float)) == 0;
        printf("plain pass gives the same errors bit for bit: %s\n", same ? "yes" : "NO");
    }
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    double units = pass_units(k_level);
    double step = reporter.seconds("BM_LodStep"), pass = reporter.seconds("BM_LodFullPass");
    double plain = reporter.seconds("BM_PlainPass");
    printf("one pass at N = %d: %.0f work units, %.0f steps of %d\n", k_level, units, units / TERRAIN_LOD_STEP_BUDGET,
           (int)TERRAIN_LOD_STEP_BUDGET);
    // The plain pass has no steps, so its time is scaled by budget / units. With 8000 units a step
    // is about 1/8389 of the pass.
    if (step > 0 && plain > 0)
        printf("8000-unit step: %.1f us; the plain pass's share of 8000 units: %.1f us; ours / baseline = %.3f\n",
               step * 1e6, plain * 1e6 * TERRAIN_LOD_STEP_BUDGET / units,
               step / (plain * TERRAIN_LOD_STEP_BUDGET / units));
    reporter.time_ratio("whole pass at N = 10 against the plain pass", "BM_LodFullPass", "BM_PlainPass");
    reporter.time_ratio("whole pass at N = 10 against one read of every height", "BM_LodFullPass",
                        "BM_ReadEveryHeight");
    // Scales one step up to a whole pass; a result above 1 is the price of stopping and resuming.
    if (pass > 0 && step > 0)
        printf("steps of 8000 units over a whole pass: ours / one call = %.3f\n",
               step * units / TERRAIN_LOD_STEP_BUDGET / pass);
    benchmark::Shutdown();
    return 0;
}
