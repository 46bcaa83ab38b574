// The file layer against what a user would pick instead, over the same data: "%f" through
// stream_scanf against reading the file and parsing it with std::from_chars, gzip stream_read against
// zlib's gzread, and building the file index of 10,000 files (against a walk that keeps the names
// and sorts them) and of one 1,000-member archive (against reading its header, copying the names and
// sorting them). The closing lines give each pair's time ratio (ours / baseline) measured in this run.
// The benchmark's files live in a folder below $TMPDIR (else /tmp), removed when the program ends.
#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "bench/bench_ratio.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <map>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "core/stream.h"

namespace {

// INDEX_FILES has to stay a multiple of 100, because tree() spreads it evenly over 100 folders and
// the index runs demand the exact total. READ_PIECE is both the buffer size and the request size
// for the two gzip readers, so neither gains from larger reads.
enum { FLOAT_TOKENS = 200000, INDEX_FILES = 10000, ARCHIVE_MEMBERS = 1000, READ_PIECE = 65536 };

const std::string &root() { return temp_folder("bench-files"); }

// Folders of their own for the index runs, so each measures exactly its own tree.
void use_folders(const std::string &data)
{
    // The final 1 lets setenv replace a value that is already set, so a KV_HOME from the user's
    // shell cannot add files to the counts checked below. Both variables are set before the reset,
    // so whatever is built after it sees the new folders.
    setenv("KV_HOME", data.c_str(), 1);
    setenv("XDG_DATA_HOME", (root() + "/no-home").c_str(), 1);
    vfs_reset_for_tests();
}

// Built on the first call and kept. The generator starts from a fixed seed, so every run of the
// program parses identical tokens.
const std::string &float_text()
{
    static std::string text;
    if (text.empty()) {
        uint32_t x = 12345;
        char token[32];
        for (int i = 0; i < FLOAT_TOKENS; i++) {
            // Unsigned arithmetic wraps modulo 2^32. The first step turns 12345 into 87628868: the
            // low bit is 0, so no sign, x >> 20 is 83 and (x >> 4) % 1000 is 804, giving "83.804".
            // Multiplier and increment are both odd, so the low bit flips at each step and every
            // second token is negative.
            x = x * 1664525u + 1013904223u;
            // The whole part is at most 4095, so the longest token, such as "-4095.999" and its
            // separator, fits easily in 32 bytes. Every eighth token ends its line, which makes
            // 25,000 lines.
            snprintf(token, sizeof token, "%s%u.%03u%s", (x & 1) ? "-" : "", x >> 20, (x >> 4) % 1000,
                     i % 8 == 7 ? "\n" : " ");
            text += token;
        }
    }
    return text;
}

const std::string &float_path()
{
    static std::string path;
    if (path.empty()) {
        path = root() + "/floats.txt";
        bench_write_file(path, float_text());
    }
    return path;
}

void BM_ScanFloat_Stream(benchmark::State &state)
{
    const std::string &path = float_path();
    for (auto _ : state) {
        // Open and close are inside the timed loop, as in the from_chars version, so both times
        // cover the whole job from file name to sum.
        Stream *s = stream_open(path.c_str(), "rb");
        float v, sum = 0;
        int n = 0;
        // Any result but 1 ends the loop, whether the input ran out or a token failed to parse.
        // The token count below tells the two apart.
        while (stream_scanf(s, "%f", &v) == 1) {
            sum += v;
            n++;
        }
        stream_close(s);
        if (n != FLOAT_TOKENS)
            state.SkipWithError("wrong token count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * FLOAT_TOKENS);
}
BENCHMARK(BM_ScanFloat_Stream)->Unit(benchmark::kMillisecond);

// What a user would write instead: the whole file read at once, then std::from_chars token by token.
void BM_ScanFloat_ReadFromChars(benchmark::State &state)
{
    const std::string &path = float_path();
    std::vector<char> bytes;
    for (auto _ : state) {
        // clear() keeps the capacity, so the vector grows during the first iteration and later
        // ones reuse its memory.
        bytes.clear();
        FILE *f = fopen(path.c_str(), "rb");
        char piece[65536];
        for (size_t n; (n = fread(piece, 1, sizeof piece, f)) > 0;)
            bytes.insert(bytes.end(), piece, piece + n);
        fclose(f);
        const char *p = bytes.data(), *end = p + bytes.size();
        float sum = 0;
        int n = 0;
        for (;;) {
            // std::from_chars does not skip leading white space, so the separators are stepped
            // over by hand. Space and newline are enough, being the only ones float_text() writes.
            while (p < end && (*p == ' ' || *p == '\n'))
                p++;
            float v;
            std::from_chars_result r = std::from_chars(p, end, v);
            // At the end of the data p equals end, and from_chars reports invalid_argument for the
            // empty range. That is the normal way out of the loop, and a malformed token leaves by
            // the same way with too low a count.
            if (r.ec != std::errc())
                break;
            sum += v;
            n++;
            p = r.ptr;
        }
        if (n != FLOAT_TOKENS)
            state.SkipWithError("wrong token count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * FLOAT_TOKENS);
}
BENCHMARK(BM_ScanFloat_ReadFromChars)->Unit(benchmark::kMillisecond);

// 16 MiB of text, compressed by zlib's own gzip writer.
const std::string &gzip_path(size_t *plain_size)
{
    static std::string path;
    static size_t size;
    if (path.empty()) {
        path = root() + "/big.txt.gz";
        gzFile g = gzopen(path.c_str(), "wb6");
        std::string chunk;
        for (int i = 0; i < 4096; i++)
            chunk += "line " + std::to_string(i * 2654435761u % 100000) + " of the benchmark text\n";
        // Whole chunks are written, so the total can pass 16 MiB by less than one chunk. The
        // readers therefore compare with the size returned here and not with 16 << 20.
        while (size < (16u << 20)) {
            gzwrite(g, chunk.data(), (unsigned)chunk.size());
            size += chunk.size();
        }
        gzclose(g);
    }
    *plain_size = size;
    return path;
}

void BM_GzipRead_Stream(benchmark::State &state)
{
    size_t size;
    // A copy, since the name is shortened next and gzip_path() returns a reference to the string
    // that the other benchmarks share.
    std::string path = gzip_path(&size);
    path.resize(path.size() - 3); // opened by its plain name: the ".gz" fallback
    std::vector<char> buffer(READ_PIECE);
    for (auto _ : state) {
        Stream *s = stream_open(path.c_str(), "rb");
        size_t total = 0;
        for (int n; (n = stream_read(s, buffer.data(), READ_PIECE)) > 0;)
            total += n;
        stream_close(s);
        if (total != size)
            state.SkipWithError("wrong byte count");
    }
    // Counts decompressed bytes, so the reported rate is output produced, not compressed input
    // consumed.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_GzipRead_Stream)->Unit(benchmark::kMillisecond);

void BM_GzipRead_Gzread(benchmark::State &state)
{
    size_t size;
    const std::string &path = gzip_path(&size);
    std::vector<char> buffer(READ_PIECE);
    for (auto _ : state) {
        gzFile g = gzopen(path.c_str(), "rb");
        size_t total = 0;
        // gzread returns 0 at the end and -1 on an error. n is signed so that both stop the loop,
        // and the total shows whether the data was complete.
        for (int n; (n = gzread(g, buffer.data(), READ_PIECE)) > 0;)
            total += n;
        gzclose(g);
        if (total != size)
            state.SkipWithError("wrong byte count");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_GzipRead_Gzread)->Unit(benchmark::kMillisecond);

// Byte-at-a-time reads of the same compressed file: the formatted input's access pattern.
void BM_GzipGetc_Stream(benchmark::State &state)
{
    size_t size;
    std::string path = gzip_path(&size);
    path.resize(path.size() - 3);
    for (auto _ : state) {
        Stream *s = stream_open(path.c_str(), "rb");
        size_t total = 0;
        while (stream_getc(s) >= 0)
            total++;
        stream_close(s);
        if (total != size)
            state.SkipWithError("wrong byte count");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_GzipGetc_Stream)->Unit(benchmark::kMillisecond);

void BM_GzipGetc_Gzgetc(benchmark::State &state)
{
    size_t size;
    const std::string &path = gzip_path(&size);
    for (auto _ : state) {
        gzFile g = gzopen(path.c_str(), "rb");
        size_t total = 0;
        while (gzgetc(g) >= 0)
            total++;
        gzclose(g);
        if (total != size)
            state.SkipWithError("wrong byte count");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_GzipGetc_Gzgetc)->Unit(benchmark::kMillisecond);

const std::string &tree()
{
    static std::string dir;
    if (dir.empty()) {
        dir = root() + "/tree";
        mkdir(dir.c_str(), 0755);
        for (int d = 0; d < 100; d++) {
            std::string sub = dir + "/folder" + std::to_string(d);
            mkdir(sub.c_str(), 0755);
            // 101 is prime, so the 100 values of f give 100 different numbers in mixed order: f =
            // 0, 1, 2, 3 give file0_0, file37_1, file74_2, file10_3. Files are thus not created in
            // name order, and sorting has real work to do.
            for (int f = 0; f < INDEX_FILES / 100; f++)
                bench_write_file(sub + "/file" + std::to_string(f * 37 % 101) + "_" + std::to_string(f) + ".txt",
                                 "x");
        }
    }
    return dir;
}

void BM_Index10000_Build(benchmark::State &state)
{
    // tree() runs here, before the loop, so creating the files is not part of the measured time.
    use_folders(tree());
    for (auto _ : state) {
        vfs_reset_for_tests();
        vfs_build_index();
        if (g_file_index.count != INDEX_FILES)
            state.SkipWithError("wrong entry count");
    }
    vfs_reset_for_tests();
    state.SetItemsProcessed((int64_t)state.iterations() * INDEX_FILES);
}
BENCHMARK(BM_Index10000_Build)->Unit(benchmark::kMillisecond);

// The walk a user would write for the same list: every regular file's name below the folder kept
// and the names sorted without regard to case (symbolic links not followed).
std::vector<std::string> g_walk_names;
// Length of the folder path and its slash, cut from the front of each path. It is a global, like
// the list, because nftw passes no user pointer to its callback.
size_t g_walk_prefix;
int keep_entry(const char *path, const struct stat *st, int kind, struct FTW *)
{
    // FTW_F can also be reported for things like pipes and devices, hence the second test for a
    // regular file.
    if (kind == FTW_F && S_ISREG(st->st_mode))
        g_walk_names.emplace_back(path + g_walk_prefix);
    // A nonzero result would stop the walk early.
    return 0;
}

void BM_Index10000_WalkKeepSort(benchmark::State &state)
{
    const std::string &dir = tree();
    for (auto _ : state) {
        g_walk_names.clear();
        // clear() alone would keep the capacity. Asking for it to be released makes each iteration
        // pay for growing the list again.
        g_walk_names.shrink_to_fit();
        g_walk_prefix = dir.size() + 1;
        nftw(dir.c_str(), keep_entry, 32, FTW_PHYS);
        std::sort(g_walk_names.begin(), g_walk_names.end(),
                  [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        if (g_walk_names.size() != INDEX_FILES)
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(g_walk_names.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * INDEX_FILES);
}
BENCHMARK(BM_Index10000_WalkKeepSort)->Unit(benchmark::kMillisecond);

const std::string &archive_dir()
{
    static std::string dir;
    if (dir.empty()) {
        dir = root() + "/archive";
        mkdir(dir.c_str(), 0755);
        bench_write_file(dir + "/big.saf", bench_member_archive(ARCHIVE_MEMBERS));
    }
    return dir;
}

void BM_Archive1000_Build(benchmark::State &state)
{
    use_folders(archive_dir());
    for (auto _ : state) {
        vfs_reset_for_tests();
        vfs_build_index();
        // The folder holds one file, the archive, besides the 1,000 members packed in it, so 1,001
        // entries are expected.
        if (g_file_index.count != ARCHIVE_MEMBERS + 1)
            state.SkipWithError("wrong entry count");
    }
    vfs_reset_for_tests();
    state.SetItemsProcessed((int64_t)state.iterations() * ARCHIVE_MEMBERS);
}
BENCHMARK(BM_Archive1000_Build)->Unit(benchmark::kMillisecond);

// Reading the archive's header as a user would: each line's size and a copy of its name, then the
// names sorted without regard to case.
void BM_Archive1000_HeaderCopySort(benchmark::State &state)
{
    std::string path = archive_dir() + "/big.saf";
    for (auto _ : state) {
        FILE *f = fopen(path.c_str(), "rb");
        char line[1024];
        std::vector<std::pair<std::string, long>> members;
        // The header ends at a line holding just "-". fgets keeps the newline, so the comparison
        // includes it, and the member data after that line is not read.
        while (fgets(line, sizeof line, f) && strcmp(line, "-\n") != 0) {
            char *name = nullptr;
            long size = strtol(line, &name, 10);
            while (*name == ' ')
                name++;
            // strtol leaves name just behind the number. A line "12 a/b c.txt" gives size 12 and
            // name "a/b c.txt": leading spaces are skipped, inner ones stay, and strcspn drops the
            // newline if there is one.
            members.emplace_back(std::string(name, strcspn(name, "\n")), size);
        }
        fclose(f);
        std::sort(members.begin(), members.end(),
                  [](const std::pair<std::string, long> &a, const std::pair<std::string, long> &b) {
                      return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
                  });
        if (members.size() != ARCHIVE_MEMBERS)
            state.SkipWithError("wrong member count");
        benchmark::DoNotOptimize(members.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ARCHIVE_MEMBERS);
}
BENCHMARK(BM_Archive1000_HeaderCopySort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Gives the scan and gzip runs a data folder apart from the index trees. Each index run that
    // uses the file layer then switches to its own folder.
    use_folders(root() + "/empty");
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    // The last two arguments have to match the registered benchmark names exactly, ours first and
    // the baseline second, so renaming a benchmark function means changing its string here too.
    reporter.time_ratio("stream_scanf \"%f\" vs read + from_chars, 200,000 tokens", "BM_ScanFloat_Stream",
                         "BM_ScanFloat_ReadFromChars");
    reporter.time_ratio("gzip stream_read vs gzread, 16 MiB", "BM_GzipRead_Stream", "BM_GzipRead_Gzread");
    reporter.time_ratio("gzip stream_getc vs gzgetc, 16 MiB", "BM_GzipGetc_Stream", "BM_GzipGetc_Gzgetc");
    reporter.time_ratio("index of 10,000 files vs walk keeping and sorting the names", "BM_Index10000_Build",
                         "BM_Index10000_WalkKeepSort");
    reporter.time_ratio("index of a 1,000-member archive vs header read, names copied and sorted",
                         "BM_Archive1000_Build", "BM_Archive1000_HeaderCopySort");
    benchmark::Shutdown();
    vfs_reset_for_tests();
    return 0;
}
