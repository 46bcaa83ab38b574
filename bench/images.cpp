// Picture loading and mip chains against what a user would pick instead, measured in the same run:
// - PNG: our reader (decode + mip chain) against libpng's simplified reader followed by the same mip
//   chain builder on its pixels, so both sides do the same work.
// - Mip chains: our builder (alpha-weighted for RGBA) against a plain 2 x 2 box filter over the same
//   levels, and against copying the whole chain's bytes (the memory-bandwidth floor).
// The closing lines give each pair's time ratio (ours / baseline).
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"
#include "tests/support/temp_folder.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gfx/image.h"

namespace {

enum { SIDE = 1024 };

// A picture with texture: gradients, a grid and some noise, so that it compresses like a real one.
std::vector<unsigned char> make_picture(int channels)
{
    std::vector<unsigned char> p((size_t)SIDE * SIDE * channels);
    uint32_t x = 0x2468ace1u;
    for (int y = 0; y < SIDE; y++)
        for (int i = 0; i < SIDE; i++) {
            unsigned char *t = &p[((size_t)y * SIDE + i) * channels];
            x = x * 1664525u + 1013904223u;
            int noise = (int)(x >> 28);
            t[0] = (unsigned char)(i / 4 + noise);
            t[1] = (unsigned char)(y / 4 + noise);
            t[2] = (unsigned char)(((i / 32 + y / 32) % 2) ? 200 : 60);
            if (channels == 4)
                t[3] = (unsigned char)(((i / 16) % 3) ? 255 : 0);
        }
    return p;
}

// The run's own folder under $TMPDIR, removed at exit.
const std::string &folder() { return temp_folder("bench-images"); }

// Writes the two pictures once (RGB and RGBA) with libpng's simplified writer.
const std::string &picture_path(int channels)
{
    static std::string paths[5];
    std::string &path = paths[channels];
    if (path.empty()) {
        path = folder() + (channels == 4 ? "/rgba.png" : "/rgb.png");
        std::vector<unsigned char> pixels = make_picture(channels);
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = SIDE;
        image.height = SIDE;
        image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
            fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    return path;
}

void read_ours(benchmark::State &state, int channels)
{
    const std::string &path = picture_path(channels);
    for (auto _ : state) {
        unsigned char *pixels;
        int w, h, depth;
        char *info;
        if (!image_read_png(path.c_str(), &pixels, &w, &h, &depth, &info)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(pixels);
        free(pixels);
        free(info);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * channels);
}

// libpng's simplified reader into a chain buffer, then the same chain builder as ours.
void read_libpng_then_chain(benchmark::State &state, int channels)
{
    const std::string &path = picture_path(channels);
    for (auto _ : state) {
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            state.SkipWithError("read failed");
            return;
        }
        image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        int w = (int)image.width, h = (int)image.height;
        unsigned char *pixels = (unsigned char *)malloc(image_chain_bytes(w, h, channels));
        png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
        image_build_mips(pixels, w, h, channels, 0);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * channels);
}

void BM_PngRgb_Ours(benchmark::State &state) { read_ours(state, 3); }
void BM_PngRgb_LibpngChain(benchmark::State &state) { read_libpng_then_chain(state, 3); }
void BM_PngRgba_Ours(benchmark::State &state) { read_ours(state, 4); }
void BM_PngRgba_LibpngChain(benchmark::State &state) { read_libpng_then_chain(state, 4); }
BENCHMARK(BM_PngRgb_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb_LibpngChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_LibpngChain)->Unit(benchmark::kMillisecond);

// The plain box filter a user would write: every byte of a level is the mean of its 2 x 2 block
// (the sides are powers of two here), level after level down to 1 x 1. The depth is a constant, so the
// compiler unrolls the channels.
template <int depth> void box_filter_chain(unsigned char *pixels, int w, int h)
{
    while (w > 1 || h > 1) {
        int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        unsigned char *out = pixels + (size_t)w * h * depth;
        size_t stride = (size_t)w * depth;
        for (int y = 0; y < nh; y++) {
            const unsigned char *r0 = pixels + stride * (size_t)(2 * y);
            const unsigned char *r1 = h > 1 ? r0 + stride : r0;
            unsigned char *o = out + (size_t)y * nw * depth;
            for (int x = 0; x < nw; x++) {
                int x0 = 2 * x * depth, x1 = w > 1 ? x0 + depth : x0;
                for (int c = 0; c < depth; c++)
                    o[x * depth + c] = (unsigned char)((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c]) / 4);
            }
        }
        pixels = out;
        w = nw;
        h = nh;
    }
}

enum ChainWork { CHAIN_OURS, CHAIN_BOX, CHAIN_COPY };

// Every level after level 0 built by us or by the box filter, or the whole chain's bytes copied.
void chain(benchmark::State &state, int depth, ChainWork work)
{
    std::vector<unsigned char> picture = make_picture(depth);
    size_t bytes = image_chain_bytes(SIDE, SIDE, depth);
    std::vector<unsigned char> buffer(bytes);
    memcpy(buffer.data(), picture.data(), picture.size());
    image_build_mips(buffer.data(), SIDE, SIDE, depth, 0);
    std::vector<unsigned char> source(buffer);
    for (auto _ : state) {
        if (work == CHAIN_COPY)
            memcpy(buffer.data(), source.data(), bytes);
        else if (work == CHAIN_BOX && depth == 3)
            box_filter_chain<3>(buffer.data(), SIDE, SIDE);
        else if (work == CHAIN_BOX)
            box_filter_chain<4>(buffer.data(), SIDE, SIDE);
        else
            image_build_mips(buffer.data(), SIDE, SIDE, depth, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_MipsRgb_Ours(benchmark::State &state) { chain(state, 3, CHAIN_OURS); }
void BM_MipsRgb_BoxFilter(benchmark::State &state) { chain(state, 3, CHAIN_BOX); }
void BM_MipsRgb_CopyChain(benchmark::State &state) { chain(state, 3, CHAIN_COPY); }
void BM_MipsRgba_Ours(benchmark::State &state) { chain(state, 4, CHAIN_OURS); }
void BM_MipsRgba_BoxFilter(benchmark::State &state) { chain(state, 4, CHAIN_BOX); }
void BM_MipsRgba_CopyChain(benchmark::State &state) { chain(state, 4, CHAIN_COPY); }
BENCHMARK(BM_MipsRgb_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgb_BoxFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgb_CopyChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgba_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgba_BoxFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgba_CopyChain)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    reporter.time_ratio("PNG 1024x1024 RGB + mip chain vs libpng + the same chain", "BM_PngRgb_Ours",
                        "BM_PngRgb_LibpngChain");
    reporter.time_ratio("PNG 1024x1024 RGBA + mip chain vs libpng + the same chain", "BM_PngRgba_Ours",
                        "BM_PngRgba_LibpngChain");
    reporter.time_ratio("mip chain 1024x1024 RGB vs a plain 2x2 box filter", "BM_MipsRgb_Ours",
                        "BM_MipsRgb_BoxFilter");
    reporter.time_ratio("mip chain 1024x1024 RGBA (alpha-weighted) vs a plain 2x2 box filter", "BM_MipsRgba_Ours",
                        "BM_MipsRgba_BoxFilter");
    reporter.time_ratio("mip chain 1024x1024 RGB vs copying the whole chain", "BM_MipsRgb_Ours",
                        "BM_MipsRgb_CopyChain");
    reporter.time_ratio("mip chain 1024x1024 RGBA vs copying the whole chain", "BM_MipsRgba_Ours",
                        "BM_MipsRgba_CopyChain");
    benchmark::Shutdown();
    return 0;
}
