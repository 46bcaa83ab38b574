// Uploads and the texture registry on the real driver: level sizes, wrapping, filters, border colour,
// compression and the memory count; names loaded once, case warnings, detail drops, links, animated
// textures and the collection of old generations.
#include "gfx/gfx_startup.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/texture.h"

#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_window.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs texture uploads and the registry of loaded names against a live driver, asking GL for
// sizes, filters and texels and the registry for names and messages. Test files go into the home
// folder and are loaded back under names that begin with "@". Registry, message ring, memory count
// and generation outlive a single test, so the written files have names of their own and the
// upload tests compare byte counts as differences. The generation must be 0 between tests, since
// textures loaded in generation 0 survive every collection.
WexlWindow *s_window;

struct Textures : testing::Test {
    static void SetUpTestSuite()
    {
        s_window = wexl_open_gl_window("texture test", 64, 64, 24, 0, 16, 0, 0);
        ASSERT_NE(s_window, nullptr);
        gfx_startup();
    }
    static void TearDownTestSuite()
    {
        gfx_shutdown();
        wexl_close_gl_window(s_window);
        s_window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_window, nullptr);
        // Options are reset before and after each test, so a changed texture_detail cannot shrink
        // the textures of the next one.
        g_run_options = run_options_defaults();
    }
    void TearDown() override { g_run_options = run_options_defaults(); }
};

// The real path of a game file in the home folder.
std::string home_path(const char *name)
{
    // The name is appended directly, so the search folder must end in a slash, and the name comes
    // without its "@".
    return std::string(vfs_search_dir(0)) + name;
}

// A failed assertion in a helper returns from the helper alone; the test goes on and fails again
// at the load.
void put_home(const char *name, const std::string &bytes)
{
    vfs_make_parent_dirs(home_path(name).c_str());
    ASSERT_TRUE(test_write_file(home_path(name), bytes.data(), bytes.size())) << name;
}

std::string last_message()
{
    // The ring's next field is the slot to be written next, so the latest message is one before
    // it. Adding the slot count first keeps the index from going negative: with next at 0 the
    // result is the last slot.
    int slot = (g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS;
    return g_message_ring.slots[slot];
}

// A flat RGB PNG in the home folder.
void put_png(const char *name, int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    // The writer flips the rows, which makes no difference to a picture of one colour.
    ASSERT_EQ(image_write_png_rgb_flipped((std::string("@") + name).c_str(), rgb.data(), w, h), 1);
}

// A 1 x 1 "Q7" picture.
std::string q7_texel(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    std::string s = "Q7 1 1\n";
    // The bytes are added one at a time because a channel may be 0, which would end a C string
    // early.
    s += (char)r;
    s += (char)g;
    s += (char)b;
    s += (char)a;
    return s;
}

// A level that does not exist reports width 0, which is how the tests find the end of a chain; -1
// would mean that GL answered nothing at all.
GLint level_param(GLuint tid, int level, GLenum what)
{
    GLint v = -1;
    glBindTexture(GL_TEXTURE_2D, tid);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

GLint param(GLuint tid, GLenum what)
{
    GLint v = -1;
    glBindTexture(GL_TEXTURE_2D, tid);
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

// Texel (0, 0) of level 0 as RGBA.
std::vector<unsigned char> first_texel(GLuint tid)
{
    // GL hands back a whole level, so the buffer has to hold all of it before it is cut down to
    // the first four bytes.
    int w = level_param(tid, 0, GL_TEXTURE_WIDTH), h = level_param(tid, 0, GL_TEXTURE_HEIGHT);
    std::vector<unsigned char> all((size_t)w * h * 4);
    glBindTexture(GL_TEXTURE_2D, tid);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    all.resize(4);
    return all;
}

// --- Uploads ---

TEST_F(Textures, LevelsWrappingFiltersAndTheMemoryCount)
{
    // A 4 x 1 chain has levels of 4, 2 and 1 texels, the height staying at 1: seven texels of
    // three bytes.
    unsigned char chain[7 * 3] = {};
    uint32_t before = g_texture_memory.bytes;
    GLuint tid = texture_upload_chain(chain, 4, 1, 3, UPLOAD_REPEAT_S);
    ASSERT_NE(tid, 0u);
    EXPECT_EQ(g_texture_memory.bytes - before, 7u * 3);
    const int widths[3] = {4, 2, 1};
    for (int L = 0; L < 3; L++) {
        EXPECT_EQ(level_param(tid, L, GL_TEXTURE_WIDTH), widths[L]) << L;
        EXPECT_EQ(level_param(tid, L, GL_TEXTURE_HEIGHT), 1) << L;
    }
    EXPECT_EQ(level_param(tid, 3, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(param(tid, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(param(tid, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // This filter reads the smaller levels. The single-level texture below must use plain
    // GL_LINEAR instead, since GL treats a texture with missing levels as incomplete when its
    // filter needs them.
    EXPECT_EQ(param(tid, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(param(tid, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    before = g_texture_memory.bytes;
    unsigned char rgba[2 * 2 * 4 + 4] = {};
    GLuint single = texture_upload_single_level(rgba, 2, 2, 4);
    // The buffer has room for a 1 x 1 level as well, but only the 2 x 2 x 4 = 16 bytes of the
    // first level may be counted.
    EXPECT_EQ(g_texture_memory.bytes - before, 16u);
    EXPECT_EQ(level_param(single, 1, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(param(single, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(single, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    // An odd row length needs byte alignment: a 1 x 1 RGB level right after a 2 x 2 one.
    unsigned char rows[5 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 200, 100, 50};
    GLuint small = texture_upload(rows, 2, 2, 3);
    unsigned char top[3] = {};
    glBindTexture(GL_TEXTURE_2D, small);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGB, GL_UNSIGNED_BYTE, top);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Level 1 starts at byte 12, where 200 stands. If the 6-byte rows were taken as padded to 8,
    // the upload would read the wrong bytes.
    EXPECT_EQ(top[0], 200);
    GLint alignment = 0;
    // The upload must put the alignment back to GL's default of 4, or later uploads elsewhere
    // would be read differently.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);

    GLuint all[3] = {tid, single, small};
    glDeleteTextures(3, all);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Textures, BorderColourFromTheEdges)
{
    const int n = 8;
    unsigned char *chain = image_alloc_chain(n, n, 3);
    for (int i = 0; i < n * n; i++) {
        chain[i * 3] = 255;
        chain[i * 3 + 1] = 0;
        chain[i * 3 + 2] = 0;
    }
    chain[0] = 0; // one corner of another colour
    // The upload takes the complete chain, so the smaller levels are built from the finished first
    // level before it.
    image_build_mips_rgb(chain, n, n);
    GLuint tid = texture_upload(chain, n, n, 3);
    float border[4] = {-1, -1, -1, -1};
    glBindTexture(GL_TEXTURE_2D, tid);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);
    // An average over the 28 edge texels would give 27/28, about 0.96. Expecting exactly 1 shows
    // that the odd corner has no weight in the border colour.
    EXPECT_FLOAT_EQ(border[0], 1);
    EXPECT_FLOAT_EQ(border[1], 0);
    EXPECT_FLOAT_EQ(border[2], 0);
    EXPECT_FLOAT_EQ(border[3], 0);
    glDeleteTextures(1, &tid);
    free(chain);
}

TEST_F(Textures, CompressedLevelsCountWhatTheDriverReports)
{
    const int n = 64;
    unsigned char *chain = image_alloc_chain(n, n, 3);
    // A varied pattern, wrapping at 256, fills all the levels at once; the sizes matter here, not
    // the picture.
    for (size_t i = 0; i < image_chain_bytes(n, n, 3); i++)
        chain[i] = (unsigned char)(i * 7);
    uint32_t before = g_texture_memory.bytes;
    GLuint tid = texture_upload_chain(chain, n, n, 3, UPLOAD_COMPRESS);
    uint32_t expected = 0;
    int w = n;
    // Walks 64, 32, and so on down to 1, where halving gives 0 and ends the loop. The driver is
    // free to leave a level uncompressed, so each one is asked and counted by its compressed size
    // or as three bytes a texel.
    for (int L = 0; w >= 1; L++, w /= 2) {
        if (level_param(tid, L, GL_TEXTURE_COMPRESSED_ARB))
            expected += (uint32_t)level_param(tid, L, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB);
        else
            expected += (uint32_t)(w * w * 3);
    }
    EXPECT_EQ(g_texture_memory.bytes - before, expected);
    glDeleteTextures(1, &tid);
    free(chain);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Textures, FittingToPowersOfTwoAndDroppingLevels)
{
    // Sizes round up to powers of two and each dropped level halves both sides: 300 x 200 becomes
    // 512 x 256, and 256 x 128 with one drop. 1024 x 1024 with two drops becomes 256 x 256, but
    // 1024 x 128 keeps its full size although two drops were asked for.
    struct Case {
        int w, h, drop, fw, fh;
    } cases[] = {
        {300, 200, 0, 512, 256}, {1024, 1024, 2, 256, 256}, {1024, 128, 2, 1024, 128}, {300, 200, 1, 256, 128},
    };
    for (const Case &c : cases) {
        size_t bytes = image_chain_bytes(c.w, c.h, 3);
        unsigned char *chain = image_alloc_chain(c.w, c.h, 3);
        memset(chain, 90, bytes);
        GLuint tid = texture_upload_fitted(chain, c.w, c.h, 3, c.drop, 0);
        EXPECT_EQ(level_param(tid, 0, GL_TEXTURE_WIDTH), c.fw) << c.w << "x" << c.h << " drop " << c.drop;
        EXPECT_EQ(level_param(tid, 0, GL_TEXTURE_HEIGHT), c.fh) << c.w << "x" << c.h << " drop " << c.drop;
        EXPECT_EQ(chain[0], 90); // the input stays with the caller, unchanged
        glDeleteTextures(1, &tid);
        free(chain);
    }
}

// --- The registry ---

TEST_F(Textures, ANameLoadsOnceAndOtherCaseWarns)
{
    put_home("twice.q6", "Q6 2 2\n" + std::string(12, '\x20'));
    GLuint tid = texture_load("@twice.q6");
    ASSERT_NE(tid, 0u);
    EXPECT_STREQ(texture_name(tid), "@twice.q6");
    // This file carries no descriptive text, so there is none to return.
    EXPECT_EQ(texture_info(tid), nullptr);
    // With the file gone, a second attempt to read it would fail; getting the same id back proves
    // that the answer comes from the registry.
    remove(home_path("twice.q6").c_str()); // no second open
    EXPECT_EQ(texture_load("@twice.q6"), tid);
    EXPECT_EQ(texture_load("@TWICE.Q6"), tid);
    EXPECT_EQ(last_message(), "Warning: case mismatch on '@TWICE.Q6'");
    // An id that was not registered gives null, not an empty name.
    EXPECT_EQ(texture_name(tid + 100000), nullptr);
    EXPECT_EQ(texture_load("@no-such-texture.png"), 0u);
}

TEST_F(Textures, DetailDropsLevelsAndBangKeepsFullDetail)
{
    put_png("big.png", 512, 512, 10, 20, 30);
    put_png("big2.png", 512, 512, 10, 20, 30);
    // Two levels dropped from 512 leave 128.
    g_run_options.texture_detail = 2;
    GLuint dropped = texture_load("@big.png");
    EXPECT_EQ(level_param(dropped, 0, GL_TEXTURE_WIDTH), 128);
    // The leading "!" applies when a texture is first loaded. This one is registered already, so
    // the reduced version comes back; the full size needs the second file.
    EXPECT_EQ(texture_load("!@big.png"), dropped); // loaded before with the drop
    GLuint full = texture_load("!@big2.png");
    EXPECT_EQ(level_param(full, 0, GL_TEXTURE_WIDTH), 512);
    // The "!" is an instruction and not part of the name that is kept.
    EXPECT_STREQ(texture_name(full), "@big2.png");
}

TEST_F(Textures, OtherSizesWarnAndUploadAsPowersOfTwo)
{
    put_png("odd.png", 100, 100, 1, 2, 3);
    GLuint tid = texture_load("@odd.png");
    ASSERT_NE(tid, 0u);
    EXPECT_EQ(last_message(), "Warning: Non power of 2 texture '@odd.png'");
    EXPECT_EQ(level_param(tid, 0, GL_TEXTURE_WIDTH), 128);
    EXPECT_EQ(level_param(tid, 0, GL_TEXTURE_HEIGHT), 128);
}

TEST_F(Textures, WrappingFromTheNameAndInfoTexts)
{
    // The end of the file name chooses the wrapping: "-repeat" in both directions, "-hrepeat"
    // across and "-vrepeat" down. A direction not named is clamped to the edge.
    GLuint both = texture_load("@textures/checker-repeat.png");
    ASSERT_NE(both, 0u);
    EXPECT_EQ(param(both, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(param(both, GL_TEXTURE_WRAP_T), GL_REPEAT);
    ASSERT_NE(texture_info(both), nullptr);
    EXPECT_STREQ(texture_info(both), "tiled ground sample [compress]\n");
    GLuint across = texture_load("@textures/fence-hrepeat.png");
    ASSERT_NE(across, 0u);
    EXPECT_EQ(param(across, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(param(across, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(level_param(across, 0, GL_TEXTURE_INTERNAL_FORMAT) != GL_RGB, true);
    put_home("plain-vrepeat.q6", "Q6 1 1\n\x01\x02\x03");
    GLuint down = texture_load("@plain-vrepeat.q6");
    EXPECT_EQ(param(down, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(param(down, GL_TEXTURE_WRAP_T), GL_REPEAT);
}

TEST_F(Textures, EveryPictureFormatOfTheDataFolderLoads)
{
    const char *names[] = {"@textures/sample.q6", "@textures/sample.q7", "@textures/sample.ppm",
                           "@textures/sample-text.ppm", "@textures/levels.png", "@textures/flipped.png",
                           "@colors/white.png"};
    for (const char *name : names) {
        GLuint tid = texture_load(name);
        EXPECT_NE(tid, 0u) << name;
        EXPECT_STREQ(texture_name(tid), name);
    }
    // "Q7" keeps its alpha through the texture loader.
    put_home("half.q7", q7_texel(10, 20, 30, 128));
    // Alpha 128 is neither of the values a lost channel would be likely to leave, 0 or 255.
    EXPECT_EQ(first_texel(texture_load("@half.q7"))[3], 128);
}

TEST_F(Textures, LinksAndCycles)
{
    GLuint target = texture_load("@textures/checker-repeat.png");
    // A link gives the id of the texture it points to, registered under the target's name, so no
    // second copy is uploaded.
    EXPECT_EQ(texture_load("@textures/checker.link"), target);
    EXPECT_STREQ(texture_name(texture_load("@textures/checker.link")), "@textures/checker-repeat.png");

    // Loaded first so that its id is known and can be compared with the results below.
    GLuint white = texture_load(TEXTURE_PLACEHOLDER_NAME);
    ASSERT_NE(white, 0u);
    put_home("missing.link", "LINK   @nothing-here.png  \n");
    // The first load reports the failure with 0. From then on the link's name stands for the
    // placeholder, so the second load gives the white texture. The blanks around the target name
    // are not part of it, which the file tests too.
    EXPECT_EQ(texture_load("@missing.link"), 0u);
    EXPECT_EQ(texture_load("@missing.link"), white);

    // Each link names the other. The load must come to an end and give the placeholder instead of
    // following the circle.
    put_home("a.link", "LINK @b.link");
    put_home("b.link", "LINK @a.link");
    EXPECT_EQ(texture_load("@a.link"), white);
    EXPECT_EQ(texture_load("@b.link"), white);
    EXPECT_EQ(texture_load("@a.link"), white);

    put_home("self.link", "LINK @self.link\n");
    EXPECT_EQ(texture_load("@self.link"), white);
}

// An animation of 1 x 1 frames: red, green, blue.
std::string anim_file(int steps, const char *table, int ticks, int loop)
{
    char head[128];
    // The header gives the number of steps, the number of frames (3 here), the ticks per step and
    // the loop flag; the table then names the frame shown at each step.
    snprintf(head, sizeof head, "ANIM1\n%d 3 %d %d\n%s\n", steps, ticks, loop, table);
    return head + q7_texel(255, 0, 0, 255) + "\n" + q7_texel(0, 255, 0, 255) + "\n" + q7_texel(0, 0, 255, 255);
}

// Recognises the frame by its one lit channel: red is 0, green 1, and anything else counts as
// blue, 2. The id stays the same while its picture changes, so the texels have to be read again
// each time.
int shown(GLuint tid)
{
    std::vector<unsigned char> t = first_texel(tid);
    return t[0] ? 0 : t[1] ? 1 : 2;
}

TEST_F(Textures, AnimationsStepHoldLoopPauseAndRestart)
{
    put_home("once.seq", anim_file(3, "0 1 2", 10, 0));
    put_home("loop.seq", anim_file(3, "0 1 2", 10, 1));
    GLuint once = texture_load("@once.seq");
    GLuint loop = texture_load("@loop.seq");
    ASSERT_NE(once, 0u);
    ASSERT_NE(loop, 0u);
    EXPECT_STREQ(texture_name(once), "@once.seq");
    EXPECT_EQ(shown(once), 0);
    // At ten ticks a step, time 15 is in step 1, 20 begins step 2, and 30 would be step 3, past
    // the end of the table.
    texture_step_animations(15);
    EXPECT_EQ(shown(once), 1);
    texture_step_animations(20);
    EXPECT_EQ(shown(once), 2);
    EXPECT_EQ(shown(loop), 2);
    texture_step_animations(30);
    EXPECT_EQ(shown(once), 2) << "held at the last step";
    EXPECT_EQ(shown(loop), 0) << "looped back";
    // A time before the start shows the first step; a negative time must not lead to a negative
    // index.
    texture_step_animations(-5);
    EXPECT_EQ(shown(loop), 0);

    texture_pause_animation(loop);
    // Running, time 45 would be step 4, which loops to frame 1; still seeing frame 0 proves the
    // pause.
    texture_step_animations(45);
    EXPECT_EQ(shown(loop), 0) << "paused";
    // Restarting also ends the pause and makes 41 the new start, so step 1 begins at 51 and not at
    // a multiple of ten.
    EXPECT_EQ(texture_restart_animation(loop, 41), loop);
    texture_step_animations(41);
    EXPECT_EQ(shown(loop), 0);
    texture_step_animations(51);
    EXPECT_EQ(shown(loop), 1);
    texture_step_animations(30); // before the start: the first step
    EXPECT_EQ(shown(loop), 0);

    texture_pause_animation(12345); // not an animation: ignored
    // The id comes back unchanged, so a caller can pass ordinary textures through as well.
    EXPECT_EQ(texture_restart_animation(12345, 0), 12345u);
}

TEST_F(Textures, TheBuilderAnimationMixesPredictiveAndPngFrames)
{
    GLuint tid = texture_load("@textures/flag.seq");
    ASSERT_NE(tid, 0u);
    EXPECT_EQ(level_param(tid, 0, GL_TEXTURE_WIDTH), 16);
    TextureAnim *a = texture_find_animation(tid);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->frame_count, 3);
    // Four steps over three frames: the table is separate from the frames, and at least one of
    // them is shown twice.
    EXPECT_EQ(a->step_count, 4);
    EXPECT_EQ(a->loop, 1);
}

TEST_F(Textures, BadAnimationsAreRefused)
{
    // An RGB picture of the same 1 x 1 size as the "Q7" frames, so the depth case can fail on its
    // channel count alone.
    put_png("pixel.png", 1, 1, 9, 9, 9);
    // A null message means that the refusal alone is checked. In the mismatch cases the first
    // frame is good and fixes the size and depth that the second one breaks.
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"zero-ticks.seq", anim_file(3, "0 1 2", 0, 0), nullptr},
        {"negative-ticks.seq", anim_file(3, "0 1 2", -4, 0), nullptr},
        {"index.seq", anim_file(3, "0 3 1", 10, 0), "Frame index 3 out of range reading .seq"},
        {"negative-index.seq", anim_file(3, "0 -1 1", 10, 0), "Frame index -1 out of range reading .seq"},
        {"no-steps.seq", "ANIM1 0 1 10 0\n", nullptr},
        {"short-table.seq", "ANIM1 3 1 10 0\n0 0", nullptr},
        {"sizes.seq", "ANIM1 1 2 10 0\n0\n" + q7_texel(1, 2, 3, 4) + "\nQ7 2 1\n12345678",
         "Width/height mismatch reading .seq"},
        {"size-png.seq", "ANIM1 1 2 10 0\n0\n" + q7_texel(1, 2, 3, 4) + "\nPNG @colors/white.png\n",
         "Width/height mismatch reading .seq"},
        {"depth.seq", "ANIM1 1 2 10 0\n0\n" + q7_texel(1, 2, 3, 4) + "\nPNG @pixel.png\n", "Depth mismatch reading .seq"},
        {"word.seq", "ANIM1 1 1 10 0\n0\nGIF x\n", "Error reading .seq frame 0"},
        {"eof.seq", "ANIM1 1 1 10 0\n0\n", "EOF while reading .seq"},
        {"png.seq", "ANIM1 1 1 10 0\n0\nPNG   @no-such-frame.png  \n", "Can't read @no-such-frame.png"},
    };
    for (const Case &c : cases) {
        put_home(c.name, c.bytes);
        std::string name = std::string("@") + c.name;
        EXPECT_EQ(texture_load(name.c_str()), 0u) << c.name;
        // A refused file must not leave an entry behind under id 0.
        EXPECT_EQ(texture_name(0), nullptr);
        if (c.message) {
            // The message has to be the latest in the ring, so nothing may be logged after it
            // during the load.
            EXPECT_EQ(last_message(), c.message) << c.name;
        }
    }
}

TEST_F(Textures, GenerationsAreCollectedButGenerationZeroStays)
{
    put_home("gen0.q6", "Q6 4 4\n" + std::string(48, '\x11'));
    put_home("trackA.q6", "Q6 4 4\n" + std::string(48, '\x22'));
    put_home("trackB.q6", "Q6 4 4\n" + std::string(48, '\x33'));
    put_home("animA.seq", anim_file(1, "0", 10, 0));
    put_home("pictureA.q6", "Q6 2 2\n" + std::string(12, '\x44'));
    int start = g_texture_memory.generation;
    // The permanent texture below counts as permanent because it is loaded in generation 0, so an
    // earlier test that left another number would spoil this one.
    ASSERT_EQ(start, 0);
    GLuint permanent = texture_load("@gen0.q6");
    unsigned char *pixels0;
    int w, h;
    ASSERT_EQ(image_load("@textures/sample.q6", &pixels0, &w, &h), 1);

    g_texture_memory.generation = 1; // track A
    GLuint a = texture_load("@trackA.q6");
    GLuint b = texture_load("@trackB.q6");
    GLuint anim = texture_load("@animA.seq");
    unsigned char *picture;
    ASSERT_EQ(image_load("@pictureA.q6", &picture, &w, &h), 1);
    EXPECT_STREQ(image_name(picture), "@pictureA.q6");

    g_texture_memory.generation = 2; // track B asks for B again
    // Cleared so that the next check sees the whole contribution of one texture: 16 + 4 + 1 = 21
    // texels of three bytes, 63.
    g_texture_memory.bytes = 0;
    // Asking for a name again moves its entry to the current generation without a new upload. That
    // is what saves this texture from the collection below, while the other one of generation 1
    // goes.
    EXPECT_EQ(texture_load("@trackB.q6"), b);
    EXPECT_EQ(g_texture_memory.bytes, (4u * 4 + 2 * 2 + 1) * 3) << "the adopted texture counts again";
    texture_collect_old();
    EXPECT_EQ(texture_name(a), nullptr);
    // The registry forgetting the name is not enough; the driver must have released the texture
    // too.
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_EQ(texture_name(anim), nullptr);
    EXPECT_EQ(texture_find_animation(anim), nullptr);
    // After the collection the pointer serves as a lookup key and its pixels must not be read.
    EXPECT_EQ(image_name(picture), nullptr);
    EXPECT_STREQ(texture_name(b), "@trackB.q6");
    EXPECT_STREQ(texture_name(permanent), "@gen0.q6");
    EXPECT_TRUE(glIsTexture(permanent));
    EXPECT_STREQ(image_name(pixels0), "@textures/sample.q6");

    g_texture_memory.generation = 3;
    // Nobody asked for B in generation 3, so its mark is still 2 and it goes now.
    texture_collect_old();
    EXPECT_EQ(texture_name(b), nullptr);
    EXPECT_STREQ(texture_name(permanent), "@gen0.q6");
    // A collected name loads again.
    GLuint again = texture_load("@trackA.q6");
    EXPECT_NE(again, 0u);
    // A texture of the current generation survives a collection, so collecting right after a load
    // is harmless.
    texture_collect_old();
    EXPECT_STREQ(texture_name(again), "@trackA.q6");
    // Later tests must load in generation 0 again.
    g_texture_memory.generation = 0;
}

TEST_F(Textures, PicturesAreRegisteredAsRgbaChains)
{
    unsigned char *pixels;
    int w, h;
    ASSERT_EQ(image_load("@textures/sample.ppm", &pixels, &w, &h), 1);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    // A 32 x 32 chain has 1024 + 256 + 64 + 16 + 4 + 1 = 1365 texels, so the last one is the 1 x 1
    // level. A PPM has no alpha, so the 255 found there was filled in while loading.
    size_t texels = image_chain_bytes(32, 32, 4) / 4;
    EXPECT_EQ(pixels[(texels - 1) * 4 + 3], 255) << "alpha on every level";
    unsigned char *again;
    ASSERT_EQ(image_load("@textures/SAMPLE.ppm", &again, &w, &h), 1);
    // The same pointer comes back, not an equal copy; another letter case costs a warning but no
    // second decoding.
    EXPECT_EQ(again, pixels);
    EXPECT_EQ(last_message(), "Warning: case mismatch on '@textures/SAMPLE.ppm'");
    ASSERT_EQ(image_load("@textures/fence-hrepeat.png", &pixels, &w, &h), 1);
    EXPECT_EQ(w, 64);
    put_home("wide.q7", "Q7 300 2\n" + std::string(300 * 2 * 4, '\0'));
    ASSERT_EQ(image_load("@wide.q7", &pixels, &w, &h), 1);
    // Each side is rounded up by itself: 300 becomes 512, while 2 is a power of two already and
    // stays.
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(image_load("@not-there.q6", &pixels, &w, &h), 0);
}

} // namespace
