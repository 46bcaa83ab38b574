// The ground drawing on the real driver: each render mode builds the ground textures of a small
// procedural terrain and draws it crack-free from above (immediate mode and vertex arrays); the
// block texture of one square agrees across the three modes within a tolerance.
#include "core/globals.h"
#include "gfx/gl_funcs_internal.h"
#include "tests/track/procedural_ground.h"
#include "tests/track/track_gl_window.h"
#include "track/ground_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

WexlWindow *s_window;
const int k_side = 256;

struct GroundDrawGl : testing::Test {
    std::unique_ptr<Terrain> owner{new Terrain()};
    Terrain *t = owner.get();
    ProceduralGround ground;
    RunOptions saved = g_run_options;

    static void SetUpTestSuite()
    {
        s_window = track_gl_window_open("ground test", k_side, k_side, nullptr);
        ASSERT_NE(s_window, nullptr);
    }
    static void TearDownTestSuite()
    {
        track_gl_window_close(s_window);
        s_window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_window, nullptr);
        g_run_options = run_options_defaults();
        terrain_reset(t);
    }
    void TearDown() override
    {
        procedural_ground_free(t, &ground);
        g_run_options = saved;
    }
    // The T x T RGB texels of level 0 of a texture.
    std::vector<unsigned char> texels(unsigned tex, int T)
    {
        std::vector<unsigned char> out((size_t)T * T * 3);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
    // Clears to magenta and draws the terrain looking straight down from above its centre.
    std::vector<unsigned char> draw_from_above(float height)
    {
        float c = t->world_size * 0.5f;
        t->view_position[0] = c;
        t->view_position[1] = height;
        t->view_position[2] = c;
        t->view_params[0] = 0.0f;
        t->view_params[1] = -1.0f;
        t->view_params[2] = 0.0f;
        ground_update_textures(t);
        glViewport(0, 0, k_side, k_side);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.8, 0.8, -0.8, 0.8, 1.0, 4000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef(-c, -height, -c);
        terrain_draw(t);
        std::vector<unsigned char> px((size_t)k_side * k_side * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_side, k_side, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

TEST_F(GroundDrawGl, EveryModeDrawsTheTerrainWithoutCracks)
{
    for (int mode = 1; mode <= 3; mode++) {
        for (int immediate = 0; immediate < 2; immediate++) {
            ASSERT_TRUE(procedural_ground_make(t, &ground, 7, 2.0f, mode)) << mode;
            g_run_options.immediate_mode = immediate;
            std::vector<unsigned char> px;
            // The blocks, then every ring cell one per update.
            for (int frame = 0; frame < 100; frame++)
                px = draw_from_above(t->max_height + 150.0f);
            int magenta = 0, dark = 0;
            long sum[3] = {0, 0, 0};
            for (size_t i = 0; i < px.size(); i += 3) {
                magenta += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255;
                dark += px[i] + px[i + 1] + px[i + 2] < 30;
                for (int k = 0; k < 3; k++)
                    sum[k] += px[i + k];
            }
            EXPECT_EQ(magenta, 0) << "mode " << mode << " immediate " << immediate;
            if (magenta && getenv("KV_DEBUG_PNG")) {
                for (size_t i = 0; i < px.size(); i += 3)
                    if (px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255)
                        printf("magenta at %zu %zu\n", (i / 3) % k_side, (i / 3) / k_side);
                image_write_png_rgb_flipped(getenv("KV_DEBUG_PNG"), px.data(), k_side, k_side);
            }
            EXPECT_LT(dark, k_side * k_side / 20) << "textured and shaded, not black";
            EXPECT_GT(sum[1], sum[2]) << "the green and brown tiles show";
            EXPECT_GT(t->triangles_drawn, 100);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
            procedural_ground_free(t, &ground);
        }
    }
}

TEST_F(GroundDrawGl, OneBlockAgreesAcrossTheThreeModes)
{
    std::vector<unsigned char> block[4];
    int T = 0;
    for (int mode = 1; mode <= 3; mode++) {
        ASSERT_TRUE(procedural_ground_make(t, &ground, 7, 2.0f, mode)) << mode;
        t->view_position[0] = t->view_position[2] = 10.0f;
        ground_update_textures(t); // every block at once
        T = t->block_size;
        block[mode] = texels(t->block_textures[3], T);
        procedural_ground_free(t, &ground);
    }
    for (int mode = 2; mode <= 3; mode++) {
        double total = 0.0;
        int far = 0;
        for (size_t i = 0; i < block[1].size(); i++) {
            int d = abs((int)block[mode][i] - (int)block[1][i]);
            total += d;
            far += d > 24;
        }
        double mean = total / (double)block[1].size();
        EXPECT_LT(mean, 4.0) << "mode " << mode << " against the software compositor";
        EXPECT_LT(far, (int)block[1].size() / 100) << "mode " << mode;
    }
}

} // namespace
