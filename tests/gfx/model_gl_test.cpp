// Models under a real GL context: skinning on the graphics processor against the main processor,
// levels of detail and passes through the draw counters, display lists, and a saved picture of text
// and lit models.
#include "gfx/gfx_startup.h"
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/font.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/model.h"
#include "gfx/render_stats.h"
#include "gfx/shader.h"
#include "platform/wexl_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int k_side = 256;

struct ModelGl : testing::Test {
    static WexlWindow *window;
    static bool shaders;
    static unsigned white;

    static void SetUpTestSuite()
    {
        window = wexl_open_gl_window("Kelvarro model test", k_side, k_side, 24, 8, 24, 0, 0);
        if (!window)
            return;
        g_run_options.shaders_on = 1;
        gfx_startup();
        shaders = g_run_options.shaders_on == 1;
        const unsigned char texel[3] = {255, 255, 255};
        white = texture_upload(texel, 1, 1, 3);
    }
    static void TearDownTestSuite()
    {
        model_cache_clear();
        if (window) {
            gfx_shutdown();
            wexl_close_gl_window(window);
        }
        window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(window, nullptr) << "no GL window (run under xvfb-run)";
        g_run_options = run_options_defaults();
        g_render_stats = RenderStats{};
        memset(g_listener.position, 0, sizeof g_listener.position);
    }
    void TearDown() override { shader_use(SHADER_FIXED); }

    // A camera at (1.5, 1, 6) looking down -z at a scene lit by a sun from the upper right front.
    static void begin_scene(float r = 0.1f, float g = 0.1f, float b = 0.15f)
    {
        glViewport(0, 0, k_side, k_side);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat sun[4] = {0.4f, 0.7f, 0.6f, 0}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1},
                      ambient[4] = {0.2f, 0.2f, 0.2f, 1}, specular[4] = {1, 1, 1, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
        const GLfloat model_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glFogf(GL_FOG_DENSITY, 0.0f);
        glTranslatef(-1.5f, -1.0f, -6.0f);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const GLfloat grey[4] = {0.8f, 0.8f, 0.8f, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
        const GLfloat one[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
        glColor4f(1, 1, 1, 1);
    }
    static std::vector<unsigned char> read_back()
    {
        glFinish();
        std::vector<unsigned char> px((size_t)k_side * k_side * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_side, k_side, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

WexlWindow *ModelGl::window;
bool ModelGl::shaders;
unsigned ModelGl::white;

// The limb's pose: bone 0 at rest, bone 1 turned 90 degrees about z at the joint x = 1, bone 2 carried
// along with it (its joint x = 2 lands at (1, 1, 0)).
struct Pose {
    float centres[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    float translations[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    float rotations[27] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1};
};

// Pixels differing by more than 24 in some channel.
int differing(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        for (int k = 0; k < 3; k++)
            if (std::abs(a[i + k] - b[i + k]) > 24) {
                n++;
                break;
            }
    return n;
}

// Pixels that are not the clear colour.
int covered(const std::vector<unsigned char> &a, const std::vector<unsigned char> &background)
{
    return differing(a, background);
}

TEST_F(ModelGl, SkinningOnTheGraphicsProcessorMatchesTheMainProcessor)
{
    if (!shaders)
        GTEST_SKIP() << "no GLSL programs on this driver";
    Pose pose;
    const float eye[3] = {0, 0, 0}, position[3] = {0, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    g_run_options.shaders_on = 1;
    Mesh *gpu = model_read_file("@models/sample_skinned.qm");
    g_run_options.shaders_on = 0;
    Mesh *cpu = model_read_file("@models/sample_skinned.qm");
    ASSERT_NE(gpu, nullptr);
    ASSERT_NE(cpu, nullptr);
    EXPECT_NE(gpu->display_list, 0u); // with shaders every mesh keeps a list
    EXPECT_EQ(cpu->display_list, 0u); // without, a skinned mesh changes every draw

    begin_scene();
    const std::vector<unsigned char> background = read_back();

    // Both through the lit program: the bones on the graphics processor ...
    begin_scene();
    g_run_options.shaders_on = 1;
    shader_use(SHADER_LIT);
    model_draw_skinned(gpu, eye, position, rotation, pose.centres, pose.translations, pose.rotations, 3);
    const std::vector<unsigned char> on_gpu = read_back();
    // ... and the same program drawing the vertices skinned here.
    begin_scene();
    g_run_options.shaders_on = 0;
    mesh_skin_cpu(cpu, pose.centres, pose.translations, pose.rotations, 3);
    model_draw(cpu, eye, position, rotation);
    const std::vector<unsigned char> on_cpu = read_back();
    shader_use(SHADER_FIXED);
    // The rest pose, for contrast.
    begin_scene();
    shader_use(SHADER_LIT);
    g_run_options.shaders_on = 1;
    model_draw(gpu, eye, position, rotation);
    const std::vector<unsigned char> at_rest = read_back();
    shader_use(SHADER_FIXED);

    const int area = covered(on_gpu, background);
    EXPECT_GT(area, 1500);
    EXPECT_LT(differing(on_gpu, on_cpu), area / 100) << "of " << area;
    EXPECT_GT(differing(on_gpu, at_rest), area / 4);

    // The program as it runs with shaders off (fixed-function lighting, skinned here) covers the
    // same pixels.
    cpu->display_list = 0;
    begin_scene();
    model_draw_skinned(cpu, eye, position, rotation, pose.centres, pose.translations, pose.rotations, 3);
    const std::vector<unsigned char> fixed = read_back();
    int silhouette_mismatch = 0;
    for (size_t i = 0; i < fixed.size(); i += 3) {
        bool a = memcmp(&fixed[i], &background[i], 3) != 0, b = memcmp(&on_gpu[i], &background[i], 3) != 0;
        silhouette_mismatch += a != b;
    }
    EXPECT_LT(silhouette_mismatch, area / 100);

    model_free_lods(gpu->next_level);
    mesh_free_chain(gpu);
    mesh_free_chain(cpu);
}

TEST_F(ModelGl, LevelsAndPassesThroughTheCounters)
{
    g_run_options.shaders_on = 0;
    Mesh *ball = model_load("@models/sample_lod.qm");
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->next_level, nullptr);
    ASSERT_NE(ball->next_level->next_level, nullptr);
    const float eye[3] = {0, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        float distance;
        const Mesh *level;
    } cases[] = {{10, ball}, {16, ball->next_level}, {63, ball->next_level}, {64, ball->next_level->next_level}};
    begin_scene();
    for (const Case &c : cases) {
        g_render_stats = RenderStats{};
        const float position[3] = {c.distance, 0, 0};
        model_draw(ball, eye, position, rotation);
        EXPECT_EQ(g_render_stats.model_vertices, c.level->vertex_count) << c.distance;
        EXPECT_EQ(g_render_stats.model_triangles, c.level->triangle_count) << c.distance;
    }
    // Rigid lit meshes keep display lists; an environment-mapped one without shaders does not.
    EXPECT_NE(ball->display_list, 0u);
    Mesh *chrome = model_load("@models/sample_chrome.qm");
    ASSERT_NE(chrome, nullptr);
    ASSERT_NE(chrome->next, nullptr);
    EXPECT_EQ(chrome->next->display_list, 0u);
    // The lit pass draws the base only; the reflection pass the dome only.
    const float near[3] = {0, 0, 0};
    g_render_stats = RenderStats{};
    model_draw(chrome, eye, near, rotation);
    EXPECT_EQ(g_render_stats.model_vertices, chrome->vertex_count);
    g_render_stats = RenderStats{};
    model_draw_reflection(chrome, eye, near, rotation);
    EXPECT_EQ(g_render_stats.model_vertices, chrome->next->vertex_count);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Immediate mode and vertex arrays draw the same picture as the display list.
    std::vector<unsigned char> pictures[3];
    for (int way = 0; way < 3; way++) {
        begin_scene();
        const Mesh *m = ball;
        if (way == 0)
            glCallList(m->display_list);
        else if (way == 1)
            mesh_draw_arrays(m);
        else
            mesh_draw_immediate(m);
        pictures[way] = read_back();
    }
    EXPECT_LT(differing(pictures[0], pictures[1]), 50);
    EXPECT_LT(differing(pictures[0], pictures[2]), 50);
}

TEST_F(ModelGl, MaterialsOfThePasses)
{
    g_run_options.shaders_on = 0;
    const char *tri = "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
    std::string text = std::string("QM1\n0.05 1 0.5 0.5 0.5 3 1\n") + tri + "-2 1 1 0.5 0 3 1\n" + tri +
                       "-1 0.5 0.2 0.4 0.8 3 1\n" + tri + "10 1 1 1 1 3 1\n" + tri;
    const char *build = getenv("KV_BUILD_DIR");
    std::string path = std::string(build ? build : ".") + "/passes_test.qm";
    Stream *s = stream_open(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    stream_puts(s, text.c_str());
    stream_close(s);
    Mesh *m = model_read_file(path.c_str());
    remove(path.c_str());
    ASSERT_NE(m, nullptr);
    g_model_lighting = {{0.3f, 0.25f, 0.2f}, {0.1f, 0.15f, 0.05f}};
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    begin_scene();
    g_render_stats = RenderStats{};
    model_draw(m, eye, at, rotation);
    // The lit mesh and the glowing one; the pass ends at the environment-mapped mesh, so the lit mesh
    // after it is never drawn.
    EXPECT_EQ(g_render_stats.model_triangles, 2);
    GLfloat v[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.3f);
    EXPECT_FLOAT_EQ(v[2], 0.2f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[1], 0.15f);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    // Drawing only the first mesh leaves its exponent: 0.05 is raised to 0.125.
    Mesh *second = m->next;
    m->next = nullptr;
    model_draw(m, eye, at, rotation);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_FLOAT_EQ(v[0], 0.125f);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    m->next = second;
    // The reflection pass: the tint scaled by the strength, opaque, with coordinates on the map.
    g_render_stats = RenderStats{};
    model_draw_reflection(m, eye, at, rotation);
    EXPECT_EQ(g_render_stats.model_triangles, 1);
    glGetFloatv(GL_CURRENT_COLOR, v);
    EXPECT_FLOAT_EQ(v[0], 0.1f);
    EXPECT_FLOAT_EQ(v[1], 0.2f);
    EXPECT_FLOAT_EQ(v[2], 0.4f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    const Mesh *env = m->next->next;
    for (int i = 0; i < env->vertex_count * 2; i++) {
        EXPECT_GE(env->texcoords[i], 0.0f);
        EXPECT_LE(env->texcoords[i], 1.0f);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    mesh_free_chain(m);
    g_model_lighting = {{0.2f, 0.2f, 0.2f}, {0, 0, 0}};
}

// One picture of lit models and shadowed text, saved under the build folder for a look.
TEST_F(ModelGl, PictureOfTextAndLitModels)
{
    g_run_options.shaders_on = 0;
    font_load_all();
    ASSERT_NE(g_font_main.texture, 0u);
    Mesh *box = model_load("@models/sample_rigid.qm");
    Mesh *ball = model_load("@models/sample_lod.qm");
    Mesh *limb = model_load("@models/sample_skinned.qm");
    ASSERT_TRUE(box && ball && limb);
    const float eye[3] = {0, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, at[3] = {0, 0, 0};
    begin_scene(0.25f, 0.35f, 0.5f);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 0.0f);
    model_draw(box, eye, at, rotation);
    glTranslatef(2.6f, 0.0f, -0.5f);
    glScalef(0.8f, 0.8f, 0.8f);
    model_draw(ball, eye, at, rotation);
    glPopMatrix();
    glPushMatrix();
    glTranslatef(-0.5f, 1.6f, 0.0f);
    glScalef(0.6f, 0.6f, 0.6f);
    Pose pose;
    model_draw_skinned(limb, eye, at, rotation, pose.centres, pose.translations, pose.rotations, 3);
    glPopMatrix();

    // Text over it in screen units: lines 20 pixels high.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, k_side, 0, k_side, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(8, k_side - 28, 0);
    glScalef(20, 20, 1);
    text_draw_shadowed(1, 1, 1, 1, "Kelvarro \x1b[1;31mRED\x1b[0m \x1b[32mgreen\x1b[0m 123");
    glTranslatef(0, -1, 0);
    text_draw_shadowed_grey("Models: lit, glowing, skinned");
    const std::vector<unsigned char> px = read_back();
    const char *build = getenv("KV_BUILD_DIR");
    std::string path = std::string(build ? build : ".") + "/text_and_model.png";
    EXPECT_EQ(image_write_png_rgb_flipped(path.c_str(), px.data(), k_side, k_side), 1) << path;
    // The glowing lamp shows its own colour whatever the light.
    int lamp = 0;
    for (size_t i = 0; i < px.size(); i += 3)
        lamp += px[i] > 230 && px[i + 1] > 190 && px[i + 1] < 230 && px[i + 2] < 100;
    EXPECT_GT(lamp, 20);
}

} // namespace
