// The shader programs on the real driver: capabilities, building all seven programs, counted
// switches, uniforms, a build failure, and drawn pictures read back from the frame buffer.
#include "core/globals.h"
#include "gfx/gfx_startup.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/render_stats.h"
#include "gfx/shader.h"
#include "platform/wexl_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Proves the shader programs on a live GL context by setting values or drawing, then asking the
// driver what it holds. One window and one start-up serve the whole suite, so the tests share the
// program table, the switch counter and GL's light, material and fog state. The drawing tests
// follow one path: set that state, bind one-texel textures, select a program, set the bone
// uniforms, draw a quad and read pixels back. Expected colours are worked out from the inputs, so
// a change to the shader formulas shows up as a wrong pixel. A test may leave the table empty,
// because the per-test set-up builds it again.
WexlWindow *s_window;

struct Shaders : testing::Test {
    static void SetUpTestSuite()
    {
        s_window = wexl_open_gl_window("shader test", 64, 64, 24, 0, 16, 0, 0);
        ASSERT_NE(s_window, nullptr);
        // The window has to be open first: GL calls need a current context.
        gfx_startup();
    }
    static void TearDownTestSuite()
    {
        // GL objects are released while the context still exists, so the window closes last.
        gfx_shutdown();
        wexl_close_gl_window(s_window);
        s_window = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test makes GL
        // calls without a window.
        ASSERT_NE(s_window, nullptr);
        // Slot 1 stands for the whole table. A failed build or a shutdown can leave it at 0, and
        // then all the programs are built again before the next test.
        if (!g_shader_programs.program[1]) {
            ASSERT_EQ(shader_init_programs(), 1);
        }
        // A test that stops at a fatal assertion may leave its program selected; starting from
        // slot 0 keeps that out of the next test's switch counts and drawing.
        shader_use(0);
    }
};

// Reads the value from the named program, not from the one in use, so it needs no switch and
// leaves the counter alone. A uniform that is absent, or that the driver dropped as unused, has
// location -1; the result is then -99, which matches none of the values the tests expect.
GLint uniform_int(int slot, const char *name)
{
    GLint v = -99;
    GLint location = g_gl_procs.glGetUniformLocationARB(shader_program_handle(slot), name);
    if (location != -1)
        g_gl_procs.glGetUniformivARB(shader_program_handle(slot), location, &v);
    return v;
}

TEST_F(Shaders, CapabilitiesOfTheDriver)
{
    EXPECT_STRNE(g_gl_caps.vendor, "NULL");
    EXPECT_STRNE(g_gl_caps.renderer, "NULL");
    EXPECT_STREQ(g_gl_caps.version, (const char *)glGetString(GL_VERSION));
    // GL's version text begins with "major.minor", so "4.5 ..." would give 4 and 5. Parsing it
    // here checks the stored numbers independently of the start-up code.
    int major = 0, minor = 0;
    sscanf(g_gl_caps.version, "%d.%d", &major, &minor);
    EXPECT_EQ(g_gl_caps.major_version, major);
    EXPECT_EQ(g_gl_caps.minor_version, minor);
    EXPECT_EQ(g_gl_caps.arb_multitexture, 1);
    EXPECT_EQ(g_gl_caps.arb_vertex_shader, 1);
    EXPECT_EQ(g_gl_caps.arb_fragment_shader, 1);
    EXPECT_EQ(g_gl_caps.ext_framebuffer_object, 1);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    EXPECT_EQ(g_gl_caps.texture_units, units);
    // draw_quad sends coordinates to units 0 to 3, so a driver with fewer than four units could
    // not run the drawing tests.
    EXPECT_GE(g_gl_caps.texture_units, 4);
    // Views the table as an array of pointers. This holds as long as the struct contains nothing
    // but GL_PROC_COUNT pointers in the order of k_gl_proc_names; a member of another kind would
    // break the loop, and another order would name the wrong function in a failure.
    const void *const *procs = (const void *const *)&g_gl_procs;
    for (int i = 0; i < GL_PROC_COUNT; i++)
        EXPECT_NE(procs[i], nullptr) << k_gl_proc_names[i];
}

TEST_F(Shaders, AllSevenProgramsBuildWithTheirSamplers)
{
    // Empties the table so that the build below starts from nothing, whatever the set-up left.
    delete_shader_programs();
    // Taken after the deletion, so the difference covers the build alone.
    int before = g_render_stats.shader_switches;
    ASSERT_EQ(shader_init_programs(), 1);
    for (int slot = 1; slot <= 7; slot++) {
        EXPECT_NE(shader_program_handle(slot), 0u) << slot;
        EXPECT_NE(g_shader_programs.vertex[slot], 0u) << slot;
        EXPECT_NE(g_shader_programs.fragment[slot], 0u) << slot;
    }
    // Slot 0 is the fixed-function pipeline and 8 lies past the last program; both answer 0 rather
    // than a handle.
    EXPECT_EQ(shader_program_handle(0), 0u);
    EXPECT_EQ(shader_program_handle(8), 0u);
    // Seven sampler bindings, each a switch to the slot and one back.
    EXPECT_EQ(g_render_stats.shader_switches - before, 14);
    EXPECT_EQ(g_shader_programs.current, 0);
    // A sampler's value is the number of the texture unit it reads. The bindings checked here
    // (nmap in 3, 4, 5 and 7, smap in 5 and 7, base in 6) are the seven behind the count of 14
    // switches.
    EXPECT_EQ(uniform_int(3, "nmap"), 1);
    EXPECT_EQ(uniform_int(4, "nmap"), 1);
    EXPECT_EQ(uniform_int(5, "nmap"), 1);
    EXPECT_EQ(uniform_int(5, "smap"), 2);
    EXPECT_EQ(uniform_int(6, "base"), 1);
    EXPECT_EQ(uniform_int(7, "nmap"), 1);
    EXPECT_EQ(uniform_int(7, "smap"), 2);
    // Uniforms start at zero when a program is linked, so a sampler on unit 0 needs no binding and
    // adds nothing to the switch count.
    EXPECT_EQ(uniform_int(1, "tex"), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Shaders, OnlyRealSwitchesAreCounted)
{
    int before = g_render_stats.shader_switches;
    shader_use(3);
    // Selecting the current slot again must not count, so the two calls together add 1.
    shader_use(3);
    EXPECT_EQ(g_render_stats.shader_switches - before, 1);
    EXPECT_EQ(g_shader_programs.current, 3);
    // Asks the driver which program is in use, so the table's idea of the current slot is checked
    // against GL's own.
    EXPECT_EQ((unsigned)g_gl_procs.glGetHandleARB(GL_PROGRAM_OBJECT_ARB), shader_program_handle(3));
    // Slots outside the table are ignored: slot 3 stays current and the count stays at 1.
    shader_use(8);
    shader_use(-1);
    EXPECT_EQ(g_shader_programs.current, 3);
    EXPECT_EQ(g_render_stats.shader_switches - before, 1);
    shader_use(0);
    EXPECT_EQ(g_render_stats.shader_switches - before, 2);
    EXPECT_EQ((unsigned)g_gl_procs.glGetHandleARB(GL_PROGRAM_OBJECT_ARB), 0u);
}

TEST_F(Shaders, BoneAndEnvironmentUniforms)
{
    shader_use(1);
    const float centres[6] = {1, 2, 3, 4, 5, 6};
    const float moves[6] = {7, 8, 9, 10, 11, 12};
    // The values run from 0 to 17, nine to a bone, so the second bone's matrix must begin with 9
    // and end with 17. A wrong stride between bones would show at once.
    float rotations[18];
    for (int i = 0; i < 18; i++)
        rotations[i] = (float)i;
    shader_set_bone_uniforms(2, centres, moves, rotations);
    unsigned p = shader_program_handle(1);
    float v[9];
    // Element 1 is the second bone, whose centre is the second triple of the array: 4, 5, 6.
    g_gl_procs.glGetUniformfvARB(p, g_gl_procs.glGetUniformLocationARB(p, "bone_c[1]"), v);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[2], 6);
    g_gl_procs.glGetUniformfvARB(p, g_gl_procs.glGetUniformLocationARB(p, "bone_r[1]"), v);
    EXPECT_EQ(v[0], 9);
    EXPECT_EQ(v[8], 17);
    EXPECT_EQ(uniform_int(1, "nbones"), 2);

    // n = 0 sets only the bone count.
    const float zeros[30] = {};
    // Had a count of 0 still copied the arrays, bone_c[1] would now read 0 instead of the 4 set
    // before.
    shader_set_bone_uniforms(0, zeros, zeros, zeros);
    EXPECT_EQ(uniform_int(1, "nbones"), 0);
    g_gl_procs.glGetUniformfvARB(p, g_gl_procs.glGetUniformLocationARB(p, "bone_c[1]"), v);
    EXPECT_EQ(v[0], 4);

    // Nothing while the fixed-function slot is current.
    shader_use(0);
    // If this call reached program 1, nbones would become 1; it must still read 0.
    shader_set_bone_uniforms(1, moves, moves, rotations);
    EXPECT_EQ(uniform_int(1, "nbones"), 0);

    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Unlike the bone uniforms, the matrix reaches its programs while slot 0 is current, and slot
    // 0 is current again afterwards. The loop below checks two of the programs that hold it.
    shader_set_env_matrix(m);
    EXPECT_EQ(g_shader_programs.current, 0);
    for (int slot : {2, 4}) {
        unsigned q = shader_program_handle(slot);
        g_gl_procs.glGetUniformfvARB(q, g_gl_procs.glGetUniformLocationARB(q, "envmat"), v);
        // GL keeps columns: the first column of m is (1, 4, 7).
        EXPECT_EQ(v[0], 1);
        EXPECT_EQ(v[1], 4);
        EXPECT_EQ(v[2], 7);
        EXPECT_EQ(v[3], 2);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Draws a quad over the viewport at eye depth 5 (orthographic, depth range 0..10) with normal +z.
void draw_quad(float x0, float x1)
{
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With the eye looking along -z, z = -5 lies halfway between the planes 0 and 10, which gives
    // window depth 0.5. The fog value expected in the lit test depends on this.
    glOrtho(-1, 1, -1, 1, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    // Resetting the matrix here does not disturb the sun: GL transformed its position when set_sun
    // stored it.
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    const float corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
    for (const auto &c : corners) {
        // All four corners get the same coordinates on each unit, so interpolation leaves them
        // constant over the quad and the choice of pixel to read does not matter. They must come
        // before glVertex3f, which emits the vertex with the values current at that moment.
        g_gl_procs.glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0.5f, 0.5f);
        g_gl_procs.glMultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 0, 0);
        g_gl_procs.glMultiTexCoord4fARB(GL_TEXTURE2_ARB, 1, 0, 0, 0);
        g_gl_procs.glMultiTexCoord4fARB(GL_TEXTURE3_ARB, 0, 0, 0, 0);
        glVertex3f(c[0], c[1], -5);
    }
    glEnd();
}

// Coordinates count from the lower left corner, so (32, 32) is at the middle of the 64 x 64
// viewport. Bytes become 0..1, for example 128 gives about 0.502; alpha is read and dropped.
void read_pixel(int x, int y, float rgb[3])
{
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    for (int i = 0; i < 3; i++)
        rgb[i] = p[i] / 255.0f;
}

// Makes a 1 x 1 texture, so that sampling it anywhere gives the same colour. It stays bound on the
// given unit, unit 0 is made active again, and the caller deletes it.
GLuint one_texel(GLenum unit, const unsigned char rgba[4])
{
    GLuint t;
    g_gl_procs.glActiveTextureARB(unit);
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g_gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
    return t;
}

// A position with w = 0 is a direction, so distance plays no part. GL multiplies it by the
// modelview matrix in force at this call, hence the identity first: x, y and z are then eye-space
// values.
void set_sun(float x, float y, float z)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float position[4] = {x, y, z, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

TEST_F(Shaders, LitFoggedQuadThroughProgramOne)
{
    const unsigned char white[4] = {255, 255, 255, 255};
    GLuint tex = one_texel(GL_TEXTURE0_ARB, white);
    set_sun(0, 0, 1);
    const float one[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.5f, 0.25f, 0.125f, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, one);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    const float model_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    // Black specular takes the highlight out, which leaves ambient, diffuse and fog to account for
    // the pixel.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    // Blue fog adds its share, 1 - f, to the third channel alone, so the expected red and green
    // are just the lit colour dimmed.
    const float fog_colour[4] = {0, 0, 1, 1};
    glFogfv(GL_FOG_COLOR, fog_colour);
    glFogf(GL_FOG_DENSITY, 1.0f);
    glBindTexture(GL_TEXTURE_2D, tex);
    shader_use(SHADER_LIT);
    // With a count of 0 the arrays are not used, so null will do. The call is still needed: the
    // program keeps its uniforms, and a bone count from an earlier test would move the quad.
    shader_set_bone_uniforms(0, nullptr, nullptr, nullptr);
    draw_quad(-1, 1);
    shader_use(0);
    // Ambient 0.2 + 0.2 x 0.2 = 0.24, plus the diffuse term at full light; fog at depth 0.5 (window
    // depth of eye distance 5 in 0..10, w = 1) keeps e^-0.5 of the colour.
    float f = expf(-0.5f);
    // With f about 0.607 this comes to roughly 0.449, 0.297 and 0.615.
    const float expected[3] = {(0.24f + 0.5f) * f, (0.24f + 0.25f) * f, (0.24f + 0.125f) * f + (1 - f)};
    float got[3];
    read_pixel(32, 32, got);
    // The tolerance is three steps of an 8-bit channel, room for rounding in the shader and the
    // frame buffer.
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], expected[i], 3.0f / 255) << "channel " << i;
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Shaders, SkinningMovesVerticesByTheirBones)
{
    const unsigned char white[4] = {255, 255, 255, 255};
    GLuint tex = one_texel(GL_TEXTURE0_ARB, white);
    set_sun(0, 0, 1);
    const float one[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
    // Density 0 makes the fog factor e^0 = 1, so the lit colour arrives unchanged.
    glFogf(GL_FOG_DENSITY, 0.0f);
    glBindTexture(GL_TEXTURE_2D, tex);
    shader_use(SHADER_LIT);
    // One bone at the origin that moves everything right by 1: the quad over x -1..0 lands on 0..1.
    const float centre[3] = {0, 0, 0}, move[3] = {1, 0, 0};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shader_set_bone_uniforms(1, centre, move, identity);
    draw_quad(-1, 0);
    shader_use(0);
    float left[3], right[3];
    // Pixel 16 is x = -0.5, inside the quad as it was sent; pixel 48 is x = 0.5, inside it after
    // the move. Without skinning the two results would change places.
    read_pixel(16, 32, left);
    read_pixel(48, 32, right);
    EXPECT_LT(left[0], 0.05f);
    // White diffuse under a sun facing the quad reaches full brightness by itself. Ambient or
    // specular light left by another test can only add to it, so a lower bound is enough.
    EXPECT_GT(right[0], 0.9f);
    glDeleteTextures(1, &tex);
}

TEST_F(Shaders, SpecularMapAlphaChoosesTheExponent)
{
    const unsigned char white[4] = {255, 255, 255, 255};
    const unsigned char flat_normal[4] = {128, 128, 255, 255};
    // The sun leans so that the reflected view and the light meet at cos = 0.9.
    set_sun(0, sqrtf(1 - 0.81f), 0.9f);
    const float black[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1};
    // With ambient and diffuse light black and no fog, the pixel shows the specular term and
    // nothing else.
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, one);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 2.0f);
    glFogf(GL_FOG_DENSITY, 0.0f);
    // The exponent is alpha / 255 x 128 + 0.125, but from 127.875 up the material's shininess
    // takes over. Alpha 255 therefore gives 0.9^2 = 0.81 where 0.9^128 would be black, and alpha
    // 128 gives 0.9^64.4, about 0.001.
    struct Case {
        unsigned char alpha;
        float expected;
    } cases[] = {
        {255, 0.81f},                                          // 128.125 >= 127.875: material shininess 2
        {128, powf(0.9f, 128.0f / 255.0f * 128.0f + 0.125f)}, // about 64.4: nearly black
    };
    for (const Case &c : cases) {
        const unsigned char spec[4] = {255, 255, 255, c.alpha};
        GLuint t0 = one_texel(GL_TEXTURE0_ARB, white);
        GLuint t1 = one_texel(GL_TEXTURE1_ARB, flat_normal);
        GLuint t2 = one_texel(GL_TEXTURE2_ARB, spec);
        g_gl_procs.glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, t1);
        g_gl_procs.glActiveTextureARB(GL_TEXTURE2_ARB);
        glBindTexture(GL_TEXTURE_2D, t2);
        g_gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
        glBindTexture(GL_TEXTURE_2D, t0);
        shader_use(SHADER_NORM_SPEC_LIT);
        shader_set_bone_uniforms(0, nullptr, nullptr, nullptr);
        draw_quad(-1, 1);
        shader_use(0);
        float got[3];
        read_pixel(32, 32, got);
        // The inputs are grey, so one channel is enough.
        EXPECT_NEAR(got[0], c.expected, 0.03f) << "alpha " << (int)c.alpha;
        GLuint all[3] = {t0, t1, t2};
        glDeleteTextures(3, all);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Shaders, AFailedBuildDeletesEveryProgram)
{
    ASSERT_EQ(shader_init_programs(), 1);
    // The failed build clears the table, so the old handles are copied here to ask the driver
    // about them afterwards. Index 0 is not used.
    unsigned built[4];
    for (int slot = 1; slot <= 3; slot++)
        built[slot] = shader_program_handle(slot);
    // Slot 4 again, with a fragment shader that cannot compile.
    ShaderPrograms &p = g_shader_programs;
    // The failure is in slot 4 alone, yet the whole table must come back empty: a partly built set
    // of programs is not kept.
    EXPECT_EQ(shader_build_program(&p.program[4], &p.vertex[4], &p.fragment[4], shader_source(4)->vertex,
                                   "void main() { this does not compile }", "norm_env"),
              0);
    for (int slot = 0; slot < SHADER_SLOTS; slot++) {
        EXPECT_EQ(p.program[slot], 0u) << slot;
        EXPECT_EQ(p.vertex[slot], 0u) << slot;
        EXPECT_EQ(p.fragment[slot], 0u) << slot;
    }
    // The objects themselves are gone: asking for their type is an error now.
    for (int slot = 1; slot <= 3; slot++) {
        GLint type = 0;
        // GL keeps errors until they are read. Draining them first ensures that the error found
        // below comes from this query.
        while (glGetError() != GL_NO_ERROR) {
        }
        g_gl_procs.glGetObjectParameterivARB(built[slot], GL_OBJECT_TYPE_ARB, &type);
        EXPECT_NE(glGetError(), (GLenum)GL_NO_ERROR) << slot;
    }
}

} // namespace

namespace {

// Normal mapping draws through the programs: start-up leaves it on only when they were built, and
// turns it off when shaders were not asked for (or the driver lacks them, or a build failed).
TEST_F(Shaders, NormalMappingStaysOnlyWithTheProgramsBuilt)
{
    // Both passes change the global options, so the whole struct is kept and put back at the end.
    const RunOptions kept = g_run_options;
    for (int asked : {1, 0}) {
        SCOPED_TRACE(asked);
        gfx_shutdown();
        g_run_options.shaders_on = asked;
        // Asked for in both passes, so a 0 afterwards can only come from start-up turning it off.
        g_run_options.normal_mapping = 1;
        // Leaving the shaders out is not a failure: start-up must return 1 in both passes.
        ASSERT_EQ(gfx_startup(), 1);
        EXPECT_EQ(g_run_options.shaders_on, asked);
        EXPECT_EQ(g_run_options.normal_mapping, asked);
        EXPECT_EQ(g_shader_programs.program[1] != 0, asked == 1);
    }
    gfx_shutdown();
    g_run_options = kept;
    // The last pass left the driver without programs; a fresh start with the kept options gives
    // later tests the usual state.
    gfx_startup();
}

} // namespace
