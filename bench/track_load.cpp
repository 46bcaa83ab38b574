// Loading a whole track: track_load of each sample track ("practice", N = 7, and "valley", N = 10)
// headless in render modes 1 (the tile and decal pictures read for the software compositor) and 2
// (no pictures: the GL modes' textures are 0 without a context), each time after a track change (the
// pictures of the previous load collected, so every file is read again), against a floor measured in
// the same run: every file of the track folder read into memory plus terrain.png decoded with libpng's
// simplified reader. The floor is what no loader can avoid (the bytes and the height picture), not a
// loader a user could pick.
//
// The tracks are read from KV_HOME, else from the build's game folder beside this program's folder.
#include "bench/bench_home.h"
#include "bench/bench_ratio.h"
#include "core/globals.h"
#include "gfx/texture.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char *const k_tracks[] = {"practice", "valley"};

std::string data_folder()
{
    bench_find_data_folder();
    const char *home = getenv("KV_HOME");
    return home ? home : ".";
}

// A track change as the game shell makes it: the loaded track freed, the generation advanced, the
// previous generation's pictures collected.
void change_track()
{
    track_free();
    g_texture_memory.generation++;
    g_texture_memory.bytes = 0;
    texture_collect_old();
}

void BM_TrackLoad(benchmark::State &state)
{
    const char *folder = k_tracks[state.range(0)];
    g_track_render_mode = (int)state.range(1);
    for (auto _ : state) {
        g_track_path = folder;
        if (!track_load()) {
            state.SkipWithError("the track does not load (is KV_HOME the data folder?)");
            return;
        }
        state.PauseTiming();
        change_track();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrackLoad)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"track", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The floor: every regular file of the folder read whole, and the height picture decoded.
void BM_ReadFilesAndDecodeHeights(benchmark::State &state)
{
    const std::string dir = data_folder() + "/" + k_tracks[state.range(0)];
    std::vector<std::vector<unsigned char>> files;
    std::vector<unsigned char> heights;
    long long bytes = 0;
    for (auto _ : state) {
        files.clear();
        bytes = 0;
        const std::vector<unsigned char> *png = nullptr;
        DIR *d = opendir(dir.c_str());
        if (!d) {
            state.SkipWithError("no track folder");
            return;
        }
        while (dirent *e = readdir(d)) {
            std::string path = dir + "/" + e->d_name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            FILE *f = fopen(path.c_str(), "rb");
            if (!f)
                continue;
            files.emplace_back((size_t)st.st_size);
            size_t got = fread(files.back().data(), 1, files.back().size(), f);
            fclose(f);
            files.back().resize(got);
            bytes += (long long)got;
            if (std::string(e->d_name) == "terrain.png")
                png = &files.back();
        }
        closedir(d);
        if (png) {
            png_image image = {};
            image.version = PNG_IMAGE_VERSION;
            if (png_image_begin_read_from_memory(&image, png->data(), png->size())) {
                heights.resize(PNG_IMAGE_SIZE(image));
                png_image_finish_read(&image, nullptr, heights.data(), 0, nullptr);
            }
            png_image_free(&image);
        }
        benchmark::DoNotOptimize(heights.data());
    }
    state.counters["MB"] = (double)bytes / 1e6;
}
BENCHMARK(BM_ReadFilesAndDecodeHeights)->Arg(0)->Arg(1)->ArgName("track")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    g_run_options = run_options_defaults();
    data_folder();
    track_startup(0);
    g_texture_memory.generation = 1; // the tracks' pictures are not of the start-up generation
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    for (int i = 0; i < 2; i++)
        for (int mode = 1; mode <= 2; mode++) {
            char what[96], ours[96], floor[96];
            snprintf(what, sizeof what, "track_load %s (headless, mode %d)", k_tracks[i], mode);
            snprintf(ours, sizeof ours, "BM_TrackLoad/track:%d/mode:%d/min_time:2.000/real_time", i, mode);
            snprintf(floor, sizeof floor, "BM_ReadFilesAndDecodeHeights/track:%d/min_time:2.000/real_time", i);
            reporter.time_ratio(what, ours, floor);
        }
    track_shutdown();
    return 0;
}
