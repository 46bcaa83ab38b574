// Models against baselines over the same data: parsing a ".qm" file against reading the file and
// parsing its numbers with std::from_chars, and skinning on the main processor (four weighted bones
// per vertex, positions, normals and tangents) against one rigid transform of the same vertices.
// The closing lines give each pair's ratio measured in this run. The models are written to a folder
// below $TMPDIR (else /tmp), removed when the program ends.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/stream.h"
#include "gfx/model.h"

namespace {

enum { GRID = 200, BONES = 4 }; // 40,000 vertices

std::string g_dir;

// A grid mesh of GRID x GRID vertices; with bones, every vertex weighs all four bones.
std::string write_model(const char *name, int bones)
{
    std::string path = g_dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (bones)
        fprintf(f, "QM2 %d grid\n", bones);
    else
        fprintf(f, "QM1\n");
    fprintf(f, "32 1 0.8 0.8 0.8 %d %d\n", GRID * GRID, (GRID - 1) * (GRID - 1) * 2);
    uint32_t x = 7;
    for (int j = 0; j < GRID; j++)
        for (int i = 0; i < GRID; i++) {
            fprintf(f, "%g %g %g 0 1 0 %g %g", i * 0.05, 0.0, j * 0.05, i / (double)GRID, j / (double)GRID);
            for (int b = 0; b < bones; b++) {
                x = x * 1664525u + 1013904223u;
                fprintf(f, " %.4f", (x >> 8) / 16777216.0);
            }
            fputc('\n', f);
        }
    for (int j = 0; j + 1 < GRID; j++)
        for (int i = 0; i + 1 < GRID; i++) {
            int a = j * GRID + i;
            fprintf(f, "%d %d %d\n%d %d %d\n", a, a + GRID, a + 1, a + 1, a + GRID, a + GRID + 1);
        }
    fclose(f);
    return path;
}

long file_size(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

const std::string &rigid_path();
const std::string &skinned_path();

// The folder and its two models go when the program ends.
void remove_models()
{
    remove((g_dir + "/rigid.qm").c_str());
    remove((g_dir + "/skinned.qm").c_str());
    rmdir(g_dir.c_str());
}

const std::string &rigid_path()
{
    static std::string p = write_model("rigid.qm", 0);
    return p;
}

const std::string &skinned_path()
{
    static std::string p = write_model("skinned.qm", BONES);
    return p;
}

void parse(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        Mesh *m = model_read_file(path.c_str());
        if (!m) {
            state.SkipWithError("model did not read");
            return;
        }
        benchmark::DoNotOptimize(m->positions);
        mesh_free_chain(m);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * file_size(path));
}

void BM_QmParse_Rigid(benchmark::State &state) { parse(state, rigid_path()); }
void BM_QmParse_Skinned(benchmark::State &state) { parse(state, skinned_path()); }

// What a user would write instead: the whole file read at once, then every number parsed with
// std::from_chars into plain arrays of the same sizes (no tangents, no influence sorting).
struct Parsed {
    std::vector<float> floats;
    std::vector<int> ints;
};

std::string read_whole(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char piece[65536];
    for (size_t n; (n = fread(piece, 1, sizeof piece, f)) > 0;)
        bytes.append(piece, n);
    fclose(f);
    return bytes;
}

const char *skip_blanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        p++;
    return p;
}

template <typename T> bool next_number(const char **p, const char *end, T *out)
{
    const char *q = skip_blanks(*p, end);
    std::from_chars_result r = std::from_chars(q, end, *out);
    if (r.ec != std::errc())
        return false;
    *p = r.ptr;
    return true;
}

bool parse_from_chars(const std::string &bytes, Parsed *out)
{
    const char *p = bytes.data(), *end = p + bytes.size();
    int version = 0, bones = 0;
    if (end - p < 2 || p[0] != 'Q' || p[1] != 'M')
        return false;
    p += 2;
    if (!next_number(&p, end, &version))
        return false;
    if (version == 2) {
        if (!next_number(&p, end, &bones))
            return false;
        p = skip_blanks(p, end);
        while (p < end && !(*p == ' ' || (*p >= '\t' && *p <= '\r')))
            p++;
    }
    float material[5];
    int vertices = 0, triangles = 0;
    for (float &m : material)
        if (!next_number(&p, end, &m))
            return false;
    if (!next_number(&p, end, &vertices) || !next_number(&p, end, &triangles))
        return false;
    out->floats.resize((size_t)vertices * (8 + bones));
    out->ints.resize((size_t)triangles * 3);
    for (float &v : out->floats)
        if (!next_number(&p, end, &v))
            return false;
    for (int &i : out->ints)
        if (!next_number(&p, end, &i))
            return false;
    return true;
}

void baseline(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        Parsed parsed; // allocated per model, as the reader allocates its mesh
        std::string bytes = read_whole(path);
        if (!parse_from_chars(bytes, &parsed)) {
            state.SkipWithError("baseline did not parse");
            return;
        }
        benchmark::DoNotOptimize(parsed.floats.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * file_size(path));
}

void BM_QmBaseline_Rigid(benchmark::State &state) { baseline(state, rigid_path()); }
void BM_QmBaseline_Skinned(benchmark::State &state) { baseline(state, skinned_path()); }

struct Bones {
    float centres[3 * BONES], translations[3 * BONES], rotations[9 * BONES];
    Bones()
    {
        for (int b = 0; b < BONES; b++) {
            float a = 0.3f * (b + 1), c = std::cos(a), s = std::sin(a);
            const float r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
            for (int k = 0; k < 9; k++)
                rotations[b * 9 + k] = r[k];
            for (int k = 0; k < 3; k++) {
                centres[b * 3 + k] = 0.5f * b;
                translations[b * 3 + k] = 0.25f * k;
            }
        }
    }
};

void BM_SkinCpu(benchmark::State &state)
{
    Mesh *m = model_read_file(skinned_path().c_str());
    Bones bones;
    for (auto _ : state) {
        mesh_skin_cpu(m, bones.centres, bones.translations, bones.rotations, BONES);
        benchmark::DoNotOptimize(m->positions[0]);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * m->vertex_count);
    mesh_free_chain(m);
}

// The same vertices through one rotation and translation: no weights, no normalising.
void BM_SkinBaseline_OneTransform(benchmark::State &state)
{
    Mesh *m = model_read_file(skinned_path().c_str());
    Bones bones;
    const int n = m->vertex_count;
    const float *r = bones.rotations, *t = bones.translations;
    for (auto _ : state) {
        for (int v = 0; v < n; v++) {
            for (int a = 0; a < 3; a++) {
                const float *src = a == 0 ? m->positions : (a == 1 ? m->normals : m->tangents);
                float *dst = const_cast<float *>(src);
                const float *p = src + (size_t)(n + v) * 3;
                float q[3];
                for (int k = 0; k < 3; k++)
                    q[k] = r[k] * p[0] + r[3 + k] * p[1] + r[6 + k] * p[2] + (a == 0 ? t[k] : 0.0f);
                dst[v * 3] = q[0];
                dst[v * 3 + 1] = q[1];
                dst[v * 3 + 2] = q[2];
            }
        }
        benchmark::DoNotOptimize(m->positions[0]);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * n);
    mesh_free_chain(m);
}

BENCHMARK(BM_QmParse_Rigid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QmBaseline_Rigid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QmParse_Skinned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QmBaseline_Skinned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinCpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinBaseline_OneTransform)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-bench-models-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return 1;
    g_dir = pattern;
    atexit(remove_models);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.rate_ratio(".qm parsing (rigid) vs read + from_chars", "BM_QmParse_Rigid", "BM_QmBaseline_Rigid",
                        "bytes_per_second", 1e6, "MB/s");
    reporter.rate_ratio(".qm parsing (skinned) vs read + from_chars", "BM_QmParse_Skinned", "BM_QmBaseline_Skinned",
                        "bytes_per_second", 1e6, "MB/s");
    reporter.rate_ratio("CPU skinning vs one rigid transform", "BM_SkinCpu", "BM_SkinBaseline_OneTransform",
                   "items_per_second", 1e6, "M vertices/s");
    benchmark::Shutdown();
    return 0;
}
