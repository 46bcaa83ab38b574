// The software ground compositor: one finest block (64 x 64 tiles into a 128-pixel picture with its
// levels, 40 decals over it) composed with the fast spans and with the portable spans, against a
// memcpy of the same output bytes (picture and levels), the floor of any compositor that writes them.
// Each span routine is also measured alone on 128-pixel rows, fast against portable. The closing lines
// give pixel rates and ratios measured in this run.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"
#include "core/globals.h"
#include "gfx/image.h"
#include "track/ground_compose_internal.h"
#include "track/terrain.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum { T = 128, SQUARE = 64, ROW = 128, ROWS = 64 };

struct Rng {
    uint32_t s = 0x2545f491u;
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
};

// A 256 x 256 ground picture of soft noise with its levels, opaque.
std::vector<uint8_t> tile_picture(Rng &rng)
{
    std::vector<uint8_t> p(image_chain_bytes(256, 256, 4));
    int base[3] = {rng.range(60, 200), rng.range(60, 200), rng.range(40, 160)};
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            uint8_t *t = &p[((size_t)y * 256 + x) * 4];
            int n = rng.range(-20, 20);
            for (int c = 0; c < 3; c++)
                t[c] = (uint8_t)(base[c] + n);
            t[3] = 255;
        }
    image_build_mips_rgba(p.data(), 256, 256);
    return p;
}

// A 64 x 64 decal picture: a round mark, opaque inside, fading over its rim, clear outside.
std::vector<uint8_t> decal_picture(Rng &rng)
{
    std::vector<uint8_t> p(image_chain_bytes(64, 64, 4));
    int colour[3] = {rng.range(0, 255), rng.range(0, 255), rng.range(0, 255)};
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            uint8_t *t = &p[((size_t)y * 64 + x) * 4];
            float r = std::sqrt((x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f)) / 32.0f;
            for (int c = 0; c < 3; c++)
                t[c] = (uint8_t)colour[c];
            t[3] = r < 0.7f ? 255 : r > 1.0f ? 0 : (uint8_t)((1.0f - r) / 0.3f * 255.0f);
        }
    image_build_mips_rgba(p.data(), 64, 64);
    return p;
}

struct Scene {
    std::unique_ptr<Terrain> terrain{new Terrain()};
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> copy_source, copy_target;
};

Scene &scene()
{
    static Scene s;
    if (s.pictures.empty()) {
        Terrain *t = s.terrain.get();
        terrain_reset(t);
        terrain_set_dimensions(t, 7, 2.0f);
        terrain_allocate_grids(t);
        decal_bins_setup(t);
        t->render_mode = 1;
        t->block_size = T;
        Rng rng;
        for (int n = 0; n < 8; n++) {
            s.pictures.push_back(tile_picture(rng));
            t->tile_images[n] = s.pictures.back().data();
            t->tile_image_width[n] = t->tile_image_height[n] = 256;
        }
        for (size_t n = 0; n < terrain_tilemap_bytes(7); n++)
            t->tilemap[n] = (uint8_t)rng.range(0, 7);
        for (size_t n = 0; n < terrain_sample_count(7) * 3; n++)
            t->shading[n] = (uint8_t)rng.range(90, 200);
        // 40 decals over the block's 256 feet: tyre marks and patches of 2 to 40 feet, turned freely.
        for (int n = 0; n < 40; n++) {
            s.pictures.push_back(decal_picture(rng));
            Decal d{};
            d.image = s.pictures.back().data();
            d.width = d.height = 64;
            d.x = (float)rng.range(0, 256);
            d.z = (float)rng.range(0, 256);
            d.size = (float)rng.range(2, 40);
            d.aspect = (float)rng.range(3, 30) / 10.0f;
            d.angle = (float)rng.range(0, 628) / 100.0f;
            decal_update_trig(&d);
            grow_array_append(&t->decals, &d);
            decal_bins_insert(t, t->decals.count - 1);
        }
        size_t bytes = image_chain_bytes(T, T, 3);
        s.copy_source.assign(t->block_buffer, t->block_buffer + bytes);
        s.copy_target.assign(bytes, 0);
    }
    return s;
}

void BM_ComposeBlock(benchmark::State &state)
{
    Terrain *t = scene().terrain.get();
    int saved = g_mmx, mipmaps = g_run_options.ground_mipmaps;
    g_mmx = (int)state.range(0);
    g_run_options.ground_mipmaps = 1;
    for (auto _ : state) {
        ground_compose_block(t, 0, 0, 0, SQUARE);
        benchmark::DoNotOptimize(t->block_buffer[0]);
    }
    g_mmx = saved;
    g_run_options.ground_mipmaps = mipmaps;
    state.SetItemsProcessed((int64_t)state.iterations() * T * T);
}
BENCHMARK(BM_ComposeBlock)->Arg(0)->Arg(1);

// The floor: the same bytes (picture and levels) copied.
void BM_CopyBlockBytes(benchmark::State &state)
{
    Scene &s = scene();
    for (auto _ : state) {
        memcpy(s.copy_target.data(), s.copy_source.data(), s.copy_source.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * T * T);
}
BENCHMARK(BM_CopyBlockBytes);

// --- The spans alone, ROWS rows of ROW pixels ---

typedef void (*BlendSpan)(uint8_t *, int, const uint8_t *, int, int, int, int, int, int);
typedef void (*ShadeSpan)(uint8_t *, int, const uint8_t *, int, int, int, int);

std::vector<uint8_t> &rows()
{
    static std::vector<uint8_t> r((size_t)ROW * ROWS * 3, 120);
    return r;
}

// Shading: one height cell a pixel (a finest block) or 1/64 (a fine ring cell, weights change every
// pixel).
void shade_rows(benchmark::State &state, ShadeSpan span)
{
    const Terrain *t = scene().terrain.get();
    std::vector<uint8_t> &r = rows();
    int step = (int)state.range(0);
    for (auto _ : state) {
        for (int y = 0; y < ROWS; y++)
            span(&r[(size_t)y * ROW * 3], ROW, t->shading, t->size, 100 * 65536 + 77, (60 + y) * 65536 + 999, step);
        memset(r.data(), 120, r.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ROW * ROWS);
}
void BM_ShadePortable(benchmark::State &state) { shade_rows(state, ground_shade_span); }
void BM_ShadeFast(benchmark::State &state) { shade_rows(state, mmx_shade_span); }
BENCHMARK(BM_ShadePortable)->Arg(65536)->Arg(1024);
BENCHMARK(BM_ShadeFast)->Arg(65536)->Arg(1024);

// Blending a decal picture along rows: magnified (bilinear, a third of a texel a pixel) or minified
// (nearest, 1.5 texels a pixel), turned so both coordinates move.
void blend_rows(benchmark::State &state, BlendSpan span, float step)
{
    const std::vector<uint8_t> &image = scene().pictures.back();
    std::vector<uint8_t> &r = rows();
    int du = (int)(step * 0.8f * 65536), dv = (int)(step * 0.6f * 65536);
    for (auto _ : state) {
        for (int y = 0; y < ROWS; y++)
            span(&r[(size_t)y * ROW * 3], ROW, image.data(), 64, 64, 2 * 65536 + y * 3000, 5 * 65536 + y * 20000, du, dv);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ROW * ROWS);
}
void BM_BilinearPortable(benchmark::State &state) { blend_rows(state, ground_blend_span_bilinear, 0.33f); }
void BM_BilinearFast(benchmark::State &state) { blend_rows(state, mmx_blend_span_bilinear, 0.33f); }
void BM_NearestPortable(benchmark::State &state) { blend_rows(state, ground_blend_span_nearest, 0.4f); }
void BM_NearestFast(benchmark::State &state) { blend_rows(state, mmx_blend_span_nearest, 0.4f); }
BENCHMARK(BM_BilinearPortable);
BENCHMARK(BM_BilinearFast);
BENCHMARK(BM_NearestPortable);
BENCHMARK(BM_NearestFast);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    const char *px = "Mpx/s";
    reporter.rate_ratio("block, fast spans against portable spans", "BM_ComposeBlock/1", "BM_ComposeBlock/0",
                        "items_per_second", 1e6, px);
    reporter.rate_ratio("block with fast spans against memcpy of its bytes", "BM_ComposeBlock/1", "BM_CopyBlockBytes",
                        "items_per_second", 1e6, px);
    reporter.rate_ratio("block with portable spans against memcpy of its bytes", "BM_ComposeBlock/0",
                        "BM_CopyBlockBytes", "items_per_second", 1e6, px);
    reporter.rate_ratio("shading span, a cell a pixel, fast against portable", "BM_ShadeFast/65536",
                        "BM_ShadePortable/65536", "items_per_second", 1e6, px);
    reporter.rate_ratio("shading span, 1/64 cell a pixel, fast against portable", "BM_ShadeFast/1024",
                        "BM_ShadePortable/1024", "items_per_second", 1e6, px);
    reporter.rate_ratio("bilinear span, fast against portable", "BM_BilinearFast", "BM_BilinearPortable",
                        "items_per_second", 1e6, px);
    reporter.rate_ratio("nearest span, fast against portable", "BM_NearestFast", "BM_NearestPortable",
                        "items_per_second", 1e6, px);
    benchmark::Shutdown();
    return 0;
}
