// Models against baselines over the same data: parsing a ".qm" file against reading the file and
// parsing its numbers with std::from_chars, and skinning on the main processor (four weighted bones
// per vertex, positions, normals and tangents) against one rigid transform of the same vertices.
// When a display is there, skinning here and then drawing the moved vertices rigidly is timed against
// drawing the same mesh in the same pose with the bones applied in the vertex program (both through
// the lit program in one window, each frame cleared and finished with glFinish). The closing lines
// give each pair's ratio measured in this run. The models are written to a folder below $TMPDIR
// (else /tmp), removed when the program ends.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"
#include "tests/support/temp_folder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "core/stream.h"
#include "gfx/gfx_startup.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/model.h"
#include "gfx/shader.h"
#include "platform/wexl_window.h"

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

// --- Drawing the skinned mesh under a GL context ---

enum { SIDE = 256 };

// The window, the programs and the two copies of the skinned model: one read with shaders on (a display
// list carrying weights and bone indices, the bind pose left in place), one with shaders off (no list,
// its drawn vertices rewritten by every skinning). Set up by the first GL benchmark, so that the
// benchmarks before it read models without a context and compile no display lists.
struct GlBench {
    bool tried;
    const char *missing; // why the GL pair cannot run, null when it can
    WexlWindow *window;
    unsigned white; // a 1 x 1 white texture for the lit program to sample
    Mesh *gpu;
    Mesh *cpu;
};
GlBench g_gl;

const char *gl_missing()
{
    if (g_gl.tried)
        return g_gl.missing;
    g_gl.tried = true;
    g_gl.window = wexl_open_gl_window("Kelvarro model bench", SIDE, SIDE, 24, 8, 24, 0, 0);
    if (!g_gl.window)
        return g_gl.missing = "no display";
    g_run_options.shaders_on = 1;
    if (!gfx_startup() || !g_gl_caps.arb_multitexture || !g_run_options.shaders_on)
        return g_gl.missing = "no GLSL programs or multitexturing on this driver";
    const unsigned char texel[3] = {255, 255, 255};
    g_gl.white = texture_upload(texel, 1, 1, 3);
    g_run_options.shaders_on = 1;
    g_gl.gpu = model_read_file(skinned_path().c_str());
    g_run_options.shaders_on = 0;
    g_gl.cpu = model_read_file(skinned_path().c_str());
    g_run_options.shaders_on = 1;
    if (!g_gl.gpu || !g_gl.cpu || !g_gl.gpu->display_list)
        return g_gl.missing = "the skinned model did not load under GL";
    return nullptr;
}

void gl_close()
{
    if (g_gl.gpu)
        mesh_free_chain(g_gl.gpu);
    if (g_gl.cpu)
        mesh_free_chain(g_gl.cpu);
    if (g_gl.window) {
        if (g_gl.white)
            glDeleteTextures(1, &g_gl.white);
        gfx_shutdown();
        wexl_close_gl_window(g_gl.window);
    }
    g_gl = GlBench{};
}

// The grid seen from above at an angle, white, lit by one sun without fog, through the lit program.
void begin_skin_scene()
{
    glViewport(0, 0, SIDE, SIDE);
    glClearColor(0.1f, 0.1f, 0.15f, 1);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-12, 12, -12, 12, -40, 40);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat sun[4] = {0.4f, 0.7f, 0.6f, 0}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glFogf(GL_FOG_DENSITY, 0.0f);
    const GLfloat grey[4] = {0.8f, 0.8f, 0.8f, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g_gl.white);
    glRotatef(50, 1, 0, 0);
    glTranslatef(-5, 0, -5);
    shader_use(SHADER_LIT);
}

void end_skin_scene()
{
    shader_use(SHADER_FIXED);
    g_run_options.shaders_on = 1;
}

const float k_eye[3] = {0, 0, 0}, k_position[3] = {0, 0, 0}, k_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Ours on this path: the bones applied here, then the moved vertices sent as arrays and drawn rigidly.
void BM_SkinCpuDraw_Gl(benchmark::State &state)
{
    if (const char *why = gl_missing()) {
        state.SkipWithError(why);
        return;
    }
    Bones bones;
    Mesh *m = g_gl.cpu;
    begin_skin_scene();
    g_run_options.shaders_on = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mesh_skin_cpu(m, bones.centres, bones.translations, bones.rotations, BONES);
        model_draw(m, k_eye, k_position, k_rotation);
        glFinish();
    }
    end_skin_scene();
    state.SetItemsProcessed((int64_t)state.iterations() * m->vertex_count);
}

// The same pose with the bones applied by the vertex program to the mesh's display list.
void BM_SkinGpuDraw_Gl_Baseline(benchmark::State &state)
{
    if (const char *why = gl_missing()) {
        state.SkipWithError(why);
        return;
    }
    Bones bones;
    Mesh *m = g_gl.gpu;
    begin_skin_scene();
    g_run_options.shaders_on = 1;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model_draw_skinned(m, k_eye, k_position, k_rotation, bones.centres, bones.translations, bones.rotations,
                           BONES);
        glFinish();
    }
    end_skin_scene();
    state.SetItemsProcessed((int64_t)state.iterations() * m->vertex_count);
}

BENCHMARK(BM_QmParse_Rigid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QmBaseline_Rigid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QmParse_Skinned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QmBaseline_Skinned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinCpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinBaseline_OneTransform)->Unit(benchmark::kMicrosecond);
// Registered last: the window opens when the first of these runs.
BENCHMARK(BM_SkinCpuDraw_Gl)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SkinGpuDraw_Gl_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    g_dir = temp_folder("bench-models");
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    reporter.rate_ratio(".qm parsing (rigid) vs read + from_chars", "BM_QmParse_Rigid", "BM_QmBaseline_Rigid",
                        "bytes_per_second", 1e6, "MB/s");
    reporter.rate_ratio(".qm parsing (skinned) vs read + from_chars", "BM_QmParse_Skinned", "BM_QmBaseline_Skinned",
                        "bytes_per_second", 1e6, "MB/s");
    reporter.rate_ratio("CPU skinning vs one rigid transform", "BM_SkinCpu", "BM_SkinBaseline_OneTransform",
                        "items_per_second", 1e6, "M vertices/s");
    if (g_gl.missing) {
        printf("CPU skinning + rigid draw vs skinning in the vertex program: skipped, %s\n", g_gl.missing);
    } else if (g_gl.tried) {
        reporter.time_ratio("CPU skinning + rigid draw vs skinning in the vertex program",
                            "BM_SkinCpuDraw_Gl/real_time", "BM_SkinGpuDraw_Gl_Baseline/real_time");
        printf("GL renderer: %s\n", g_gl_caps.renderer);
    }
    gl_close();
    benchmark::Shutdown();
    return 0;
}
