// terrain_height_at over random points of an N = 10 grid (with a margin outside it) against a plain
// bilinear lookup of the same grid, the interpolation a user would write instead. The closing line
// gives the time ratio (ours / baseline) measured in this run and the nanoseconds per query.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each query uses two floats, x then z, so the point list holds 8192 values. One benchmark
// iteration runs all 4096 queries.
enum { POINTS = 4096 };

// Built on the first call and kept in a static, so both benchmarks query the same grid.
Terrain *terrain()
{
    static std::unique_ptr<Terrain> t;
    if (!t) {
        t.reset(new Terrain());
        terrain_reset(t.get());
        // Dimensions are set before the grids are allocated, and both come before the loop, which
        // reads size and writes heights.
        terrain_set_dimensions(t.get(), 10, 2.0f);
        terrain_allocate_grids(t.get());
        for (int k = 0; k < t->size; k++)
            for (int i = 0; i < t->size; i++)
                t->heights[(size_t)i + (size_t)t->size * k] =
                    20.0f * std::sin(i * 0.013f) * std::cos(k * 0.021f) + 0.5f * (float)((i * 7 + k * 13) % 5);
    }
    return t.get();
}

const std::vector<float> &points()
{
    static std::vector<float> p;
    if (p.empty()) {
        float span = terrain()->world_size + 40.0f;
        uint32_t x = 0x9e3779b9u;
        for (int n = 0; n < 2 * POINTS; n++) {
            x = x * 1664525u + 1013904223u;
            // The top 24 bits of x, which a float holds exactly, scale to a fraction from 0 to
            // just under 1. The span then stretches from -20 to world_size + 20: a fraction of 0.5
            // lands on world_size / 2.
            p.push_back((float)(x >> 8) * (1.0f / 16777216.0f) * span - 20.0f);
        }
    }
    return p;
}

// The baseline: bilinear interpolation of the four samples around the point, indices clamped.
float bilinear(const Terrain *t, float x, float z)
{
    float u = x / t->spacing, v = z / t->spacing;
    // Floor, not a cast, keeps the fractions non-negative left of the origin: with spacing 2, x =
    // -1 gives u = -0.5, cell -1 and a = 0.5.
    float fu = std::floor(u), fv = std::floor(v);
    int top = t->size - 1;
    int i = (int)fu, k = (int)fv;
    // Each index is clamped separately, so outside the grid both meet on the same edge sample.
    // Their difference is then zero and the edge height carries outwards, whatever the fraction.
    int i0 = i < 0 ? 0 : (i > top ? top : i), i1 = i + 1 < 0 ? 0 : (i + 1 > top ? top : i + 1);
    int k0 = k < 0 ? 0 : (k > top ? top : k), k1 = k + 1 < 0 ? 0 : (k + 1 > top ? top : k + 1);
    float a = u - fu, b = v - fv;
    const float *h = t->heights;
    size_t s = (size_t)t->size;
    // Blends along x on rows k0 and k1 first, then between the rows by b.
    float h0 = h[i0 + s * k0] + a * (h[i1 + s * k0] - h[i0 + s * k0]);
    float h1 = h[i0 + s * k1] + a * (h[i1 + s * k1] - h[i0 + s * k1]);
    return h0 + b * (h1 - h0);
}

void BM_TerrainHeightAt(benchmark::State &state)
{
    // Fetched before the timed loop, so building the grid and points on first use is not measured.
    const Terrain *t = terrain();
    const std::vector<float> &p = points();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int n = 0; n < POINTS; n++)
            sum += terrain_height_at(t, p[2 * n], p[2 * n + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * POINTS);
}
BENCHMARK(BM_TerrainHeightAt);

void BM_BilinearLookup(benchmark::State &state)
{
    const Terrain *t = terrain();
    const std::vector<float> &p = points();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int n = 0; n < POINTS; n++)
            sum += bilinear(t, p[2 * n], p[2 * n + 1]);
        // Using the sum keeps the compiler from dropping the lookups.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * POINTS);
}
BENCHMARK(BM_BilinearLookup);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    reporter.time_ratio("terrain_height_at, 4096 random points", "BM_TerrainHeightAt", "BM_BilinearLookup");
    double ours = reporter.seconds("BM_TerrainHeightAt"), base = reporter.seconds("BM_BilinearLookup");
    // An iteration time of 40.96 microseconds would print as 10.00 ns per query.
    if (ours > 0 && base > 0)
        printf("ns per query: terrain_height_at %.2f, bilinear %.2f\n", ours * 1e9 / POINTS, base * 1e9 / POINTS);
    benchmark::Shutdown();
    return 0;
}
