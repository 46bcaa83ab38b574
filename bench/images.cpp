// PNG decoding against libpng's simplified reading API on the same files, and mip-chain building
// against a plain memcpy of the same bytes. The closing lines give each pair's time ratio
// (ours / baseline) measured in this run.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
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

// Writes the two pictures once (RGB and RGBA) with libpng's simplified writer.
const std::string &picture_path(int channels)
{
    static std::string paths[5];
    std::string &path = paths[channels];
    if (path.empty()) {
        char dir[] = "/tmp/kv-bench-images-XXXXXX";
        static std::string made = mkdtemp(dir) ? dir : "/tmp";
        path = made + (channels == 4 ? "/rgba.png" : "/rgb.png");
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

void read_simplified(benchmark::State &state, int channels)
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
        unsigned char *pixels = (unsigned char *)malloc(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * channels);
}

void BM_PngRgb_Ours(benchmark::State &state) { read_ours(state, 3); }
void BM_PngRgb_Simplified(benchmark::State &state) { read_simplified(state, 3); }
void BM_PngRgba_Ours(benchmark::State &state) { read_ours(state, 4); }
void BM_PngRgba_Simplified(benchmark::State &state) { read_simplified(state, 4); }
BENCHMARK(BM_PngRgb_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb_Simplified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_Simplified)->Unit(benchmark::kMillisecond);

// The chain's levels after level 0, built by us or copied with memcpy (the same byte count).
void chain(benchmark::State &state, int depth, bool copy)
{
    std::vector<unsigned char> picture = make_picture(depth);
    size_t bytes = image_chain_bytes(SIDE, SIDE, depth);
    size_t level0 = (size_t)SIDE * SIDE * depth;
    std::vector<unsigned char> buffer(bytes);
    memcpy(buffer.data(), picture.data(), level0);
    std::vector<unsigned char> source(buffer);
    for (auto _ : state) {
        if (copy)
            memcpy(buffer.data() + level0, source.data(), bytes - level0);
        else
            image_build_mips(buffer.data(), SIDE, SIDE, depth, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(bytes - level0));
}

void BM_MipsRgb_Ours(benchmark::State &state) { chain(state, 3, false); }
void BM_MipsRgb_Memcpy(benchmark::State &state) { chain(state, 3, true); }
void BM_MipsRgba_Ours(benchmark::State &state) { chain(state, 4, false); }
void BM_MipsRgba_Memcpy(benchmark::State &state) { chain(state, 4, true); }
BENCHMARK(BM_MipsRgb_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgb_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgba_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MipsRgba_Memcpy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.time_ratio("PNG 1024x1024 RGB (ours builds the mip chain too)", "BM_PngRgb_Ours", "BM_PngRgb_Simplified");
    reporter.time_ratio("PNG 1024x1024 RGBA (ours builds the mip chain too)", "BM_PngRgba_Ours", "BM_PngRgba_Simplified");
    reporter.time_ratio("mip chain 1024x1024 RGB vs memcpy", "BM_MipsRgb_Ours", "BM_MipsRgb_Memcpy");
    reporter.time_ratio("mip chain 1024x1024 RGBA vs memcpy", "BM_MipsRgba_Ours", "BM_MipsRgba_Memcpy");
    benchmark::Shutdown();
    return 0;
}
