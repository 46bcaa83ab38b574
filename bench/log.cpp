// The log against what a program would do by hand: 2,000 stamped lines through wexl_log into a file,
// against fprintf of the same lines followed by fflush, so that each line reaches the kernel at once in
// both. A second pair builds the file index of a 1,000-member archive, which logs a line per member, with
// the log written to a file and with no log at all: the cost that the log adds to start-up.
// The closing lines give each pair's time ratio (ours / baseline) measured in this run.
#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "bench/bench_ratio.h"
#include "tests/support/temp_folder.h"
#include "core/stream.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

namespace {

enum { LINES = 2000, ARCHIVE_MEMBERS = 1000 };

const std::string &root() { return temp_folder("bench-log"); }

// A line of the kind the game writes while it loads.
const char k_format[] = "Added \"models/part%d_%d.txt\" (%d bytes)\n";

// Opens the log on a fresh file, as the file layer does at start-up.
void open_log(const std::string &path)
{
    wexl_log_reset_for_tests();
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
}

void BM_Log2000_Wexl(benchmark::State &state)
{
    std::string path = root() + "/wexl.log";
    for (auto _ : state) {
        open_log(path);
        for (int i = 0; i < LINES; i++)
            wexl_log(k_format, i * 7 % 1000, i, 10 + i % 90);
        wexl_log_close();
    }
    wexl_log_reset_for_tests();
    state.SetItemsProcessed((int64_t)state.iterations() * LINES);
}
BENCHMARK(BM_Log2000_Wexl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Log2000_FprintfFflush(benchmark::State &state)
{
    std::string path = root() + "/plain.log";
    for (auto _ : state) {
        FILE *f = fopen(path.c_str(), "w");
        if (!f)
            abort();
        for (int i = 0; i < LINES; i++) {
            char stamp[48];
            wexl_format_stamp(stamp, sizeof stamp, wexl_time_ms());
            fputs(stamp, f);
            fprintf(f, k_format, i * 7 % 1000, i, 10 + i % 90);
            fflush(f);
        }
        fclose(f);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * LINES);
}
BENCHMARK(BM_Log2000_FprintfFflush)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string &archive_dir()
{
    static std::string dir;
    if (dir.empty()) {
        dir = root() + "/archive";
        mkdir(dir.c_str(), 0755);
        bench_write_file(dir + "/big.saf", bench_member_archive(ARCHIVE_MEMBERS));
        setenv("KV_HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", (root() + "/no-home").c_str(), 1);
    }
    return dir;
}

void build_archive_index(benchmark::State &state)
{
    vfs_reset_for_tests();
    vfs_build_index();
    if (g_file_index.count != ARCHIVE_MEMBERS + 1)
        state.SkipWithError("wrong entry count");
}

void BM_Archive1000_Logged(benchmark::State &state)
{
    archive_dir();
    std::string path = root() + "/archive.log";
    for (auto _ : state) {
        open_log(path);
        build_archive_index(state);
        wexl_log_close();
    }
    wexl_log_reset_for_tests();
    vfs_reset_for_tests();
    state.SetItemsProcessed((int64_t)state.iterations() * ARCHIVE_MEMBERS);
}
BENCHMARK(BM_Archive1000_Logged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Archive1000_NoLog(benchmark::State &state)
{
    archive_dir();
    for (auto _ : state) {
        wexl_log_reset_for_tests();
        wexl_log("no file was named, so this run has no log\n");
        build_archive_index(state);
    }
    wexl_log_reset_for_tests();
    vfs_reset_for_tests();
    state.SetItemsProcessed((int64_t)state.iterations() * ARCHIVE_MEMBERS);
}
BENCHMARK(BM_Archive1000_NoLog)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    unsetenv("WEXL_LOGFILE");
    unsetenv("WEXL_LOGFILE_FLAGS");
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    reporter.time_ratio("2,000 log lines vs fprintf + fflush", "BM_Log2000_Wexl/real_time",
                        "BM_Log2000_FprintfFflush/real_time");
    reporter.time_ratio("index of a 1,000-member archive, logged vs no log", "BM_Archive1000_Logged/real_time",
                        "BM_Archive1000_NoLog/real_time");
    benchmark::Shutdown();
    return 0;
}
