// The composed ground picture reaches its texture on the real driver: every level with mipmaps, level 0
// alone without them, texture 0 bound afterwards.
#include "gfx/gfx_startup.h"
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "gfx/image.h"
#include "platform/wexl_window.h"
#include "tests/track/terrain_fixture.h"
#include "track/ground_compose_internal.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

namespace {

// Checks composed ground blocks by reading them back from OpenGL. One window and one graphics
// startup serve the whole suite, while each test fills its own terrain with a patterned tile and
// shading. The test composes a square into the terrain's block buffer, then compares that buffer
// with what the driver returns for the texture.
WexlWindow *s_window;

struct ComposeGl : TerrainTest {
    RunOptions saved;
    std::vector<uint8_t> tile;
    static void SetUpTestSuite()
    {
        s_window = wexl_open_gl_window("compose test", 64, 64, 24, 0, 16, 0, 0);
        if (s_window)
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
        TerrainTest::SetUp();
        saved = g_run_options;
        t->render_mode = 1;
        t->block_size = 32;
        // A 16 x 16 tile of varied texels and varied shading, so that every level differs.
        tile.resize(image_chain_bytes(16, 16, 4));
        // Alpha is 255 in every fourth byte; the others wrap modulo 256, so byte 65 is 65 * 37 + 1
        // = 2406, stored as 102.
        for (size_t n = 0; n < tile.size(); n++)
            tile[n] = (n % 4) == 3 ? 255 : (uint8_t)(n * 37 + n / 64);
        t->tile_images[0] = tile.data();
        t->tile_image_width[0] = t->tile_image_height[0] = 16;
        // Shades run from 100 to 156, either side of the neutral 128, so the multiply both darkens
        // and brightens.
        for (size_t n = 0; n < terrain_sample_count(t->detail_level) * 3; n++)
            t->shading[n] = (uint8_t)(100 + n % 57);
    }
    void TearDown() override
    {
        t->tile_images[0] = nullptr;
        g_run_options = saved;
        TerrainTest::TearDown();
    }
    std::vector<uint8_t> read_level(unsigned tid, int level, int side)
    {
        std::vector<uint8_t> out((size_t)side * side * 3);
        // With the default alignment of 4, the 6-byte rows of the 2 x 2 level would be padded to 8
        // and overrun the 12-byte vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, tid);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
};

TEST_F(ComposeGl, LevelsReachTheTexture)
{
    std::vector<uint8_t> blank(image_chain_bytes(32, 32, 3), 0);
    unsigned tid = texture_upload_chain(blank.data(), 32, 32, 3, 0);
    ASSERT_NE(tid, 0u);

    g_run_options.ground_mipmaps = 1;
    ASSERT_TRUE(ground_compose_block(t, tid, 0, 0, 2));
    GLint bound = -1;
    // Queried before read_level, which binds texture 0 itself and would hide a binding left
    // behind.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    // Copied because the second compose overwrites the block buffer.
    std::vector<uint8_t> first(t->block_buffer, t->block_buffer + image_chain_bytes(32, 32, 3));
    const uint8_t *level = first.data();
    for (int L = 0, side = 32; side >= 1; L++, side /= 2) {
        std::vector<uint8_t> want(level, level + (size_t)side * side * 3);
        EXPECT_EQ(read_level(tid, L, side), want) << "level " << L;
        level += (size_t)side * side * 3;
    }

    // Without mipmaps only level 0 changes: level 1 keeps the first square's picture.
    g_run_options.ground_mipmaps = 0;
    ASSERT_TRUE(ground_compose_block(t, tid, 3, 7, 2));
    std::vector<uint8_t> second(t->block_buffer, t->block_buffer + 32 * 32 * 3);
    // If both squares looked alike, the level 0 comparison below would prove nothing.
    ASSERT_NE(second, std::vector<uint8_t>(first.begin(), first.begin() + 32 * 32 * 3));
    EXPECT_EQ(read_level(tid, 0, 32), second);
    // Level 1 follows the 3072 bytes of level 0 and takes 768.
    EXPECT_EQ(read_level(tid, 1, 16),
              std::vector<uint8_t>(first.begin() + 32 * 32 * 3, first.begin() + 32 * 32 * 3 + 16 * 16 * 3));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    GLuint name = tid;
    glDeleteTextures(1, &name);
}

} // namespace
