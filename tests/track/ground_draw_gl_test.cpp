// The ground drawing on the real driver: each render mode builds the ground textures of a small
// procedural terrain and draws it crack-free from above (immediate mode and vertex arrays); the
// block texture of one square agrees across the three modes within a tolerance.
#include "core/globals.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/ground_gl.h"
#include "tests/track/procedural_ground.h"
#include "tests/track/track_gl_window.h"
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

WexlWindow *s_window;
const int k_side = 256;
// Copied before a test can install fake_clock, so TearDown and the runs without a budget have the
// real clock to go back to.
int64_t (*const s_steady_clock)() = g_ground_clock_us;

// One window and its GL context serve the whole suite, while every test gets a fresh Terrain. The
// run options, the frame budget and the clock are globals, so whatever a test changes in them has
// to be put back in TearDown.
struct GroundDrawGl : testing::Test {
    std::unique_ptr<Terrain> owner{new Terrain()};
    // Has to stay declared after owner, since members are initialised in declaration order and
    // this reads it.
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
        // A fatal failure in SetUp keeps the test body from running, so no test issues GL calls
        // without a window.
        ASSERT_NE(s_window, nullptr);
        g_run_options = run_options_defaults();
        g_ground_frame_budget_us = 0; // every build whole in its update, unless a test says otherwise
        terrain_reset(t);
    }
    void TearDown() override
    {
        // Also runs after an ASSERT that left a test early with its ground still made. After a
        // normal end the test has freed the ground already, so this call has to work on a freed
        // one.
        procedural_ground_free(t, &ground);
        g_run_options = saved;
        g_ground_frame_budget_us = GROUND_FRAME_BUDGET_US;
        g_ground_clock_us = s_steady_clock;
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
        // Comes before the viewport, clear and matrices because building textures may render too;
        // the state that the picture depends on is set afterwards.
        ground_update_textures(t);
        glViewport(0, 0, k_side, k_side);
        // Magenta marks pixels that no triangle covered.
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // At distance d the view is 1.6 * d wide, so from 150 above the highest point it covers
        // 240 units at that height. The square seen must stay inside the terrain, or the clear
        // colour at its edges would count as cracks.
        glFrustum(-0.8, 0.8, -0.8, 0.8, 1.0, 4000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Turns world down (0, -1, 0) into (0, 0, -1), the direction a GL camera looks. The
        // translation is given after it so that it acts on the vertices first.
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef(-c, -height, -c);
        terrain_draw(t);
        std::vector<unsigned char> px((size_t)k_side * k_side * 3);
        // Packs the rows without padding, as the size of px and the index arithmetic of the
        // callers expect.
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
            // Overwritten by every frame, so the checks below see only the picture after the last
            // of the 100 updates.
            std::vector<unsigned char> px;
            // The blocks, then every ring cell one per update.
            for (int frame = 0; frame < 100; frame++)
                px = draw_from_above(t->max_height + 150.0f);
            int magenta = 0, dark = 0;
            long sum[3] = {0, 0, 0};
            for (size_t i = 0; i < px.size(); i += 3) {
                // An exact comparison works because clear values 1 and 0 are stored as 255 and 0
                // in 8-bit channels. A single uncovered pixel is enough to fail the test.
                magenta += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255;
                dark += px[i] + px[i + 1] + px[i + 2] < 30;
                for (int k = 0; k < 3; k++)
                    sum[k] += px[i + k];
            }
            EXPECT_EQ(magenta, 0) << "mode " << mode << " immediate " << immediate;
            // Set KV_DEBUG_PNG to a file path to get the position of each uncovered pixel and the
            // picture itself. Rows count from the bottom, as glReadPixels delivers them: pixel
            // number 517 prints as "5 2".
            if (magenta && getenv("KV_DEBUG_PNG")) {
                for (size_t i = 0; i < px.size(); i += 3)
                    if (px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255)
                        printf("magenta at %zu %zu\n", (i / 3) % k_side, (i / 3) / k_side);
                image_write_png_rgb_flipped(getenv("KV_DEBUG_PNG"), px.data(), k_side, k_side);
            }
            // Allows 3276 of the 65536 pixels, about 5 percent, to have a channel sum below 30.
            EXPECT_LT(dark, k_side * k_side / 20) << "textured and shaded, not black";
            EXPECT_GT(sum[1], sum[2]) << "the green and brown tiles show";
            EXPECT_GT(t->triangles_drawn, 100);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
            procedural_ground_free(t, &ground);
        }
    }
}

// Carries on from one run to the next and is not set back, so the clock never steps backwards.
int64_t s_fake_now = 0;
int64_t fake_clock()
{
    // Time moves only when it is asked for. After a first reading of 600 come 1200 and 1800, so a
    // budget of 1000 us is overrun by the second reading that follows.
    return s_fake_now += 600; // every render costs 600 us
}

// In the GL modes builds spread over updates under a budget end in the very textures of builds made
// whole, level 0 and the first smaller level alike: blocks, and every ring slot around the camera.
TEST_F(GroundDrawGl, BuildsSpreadOverUpdatesEndInTheSamePictures)
{
    for (int mode = 2; mode <= 3; mode++) {
        // Index 0 holds the builds made whole and index 1 the spread ones. Both are filled in the
        // same order, so equal positions can be compared.
        std::vector<std::vector<unsigned char>> pictures[2];
        for (int spread = 0; spread < 2; spread++) {
            ASSERT_TRUE(procedural_ground_make(t, &ground, 7, 2.0f, mode)) << mode;
            g_ground_frame_budget_us = spread ? 1000 : 0;
            g_ground_clock_us = spread ? fake_clock : s_steady_clock;
            t->view_position[0] = 150.0f;
            t->view_position[2] = 170.0f;
            int updates = 0, blocks_left_after_first = 0;
            // The cap of 3000 updates turns a build that never finishes into a failed check
            // instead of an endless loop.
            do {
                ground_update_textures(t); // the first one places the rings: every slot unbuilt
                if (updates++ == 0)
                    for (int i = 0; i < terrain_blocks_side(t->detail_level) * terrain_blocks_side(t->detail_level); i++)
                        blocks_left_after_first += t->block_stamps[i] == -1;
            } while (!ground_all_built(t) && updates < 3000);
            EXPECT_TRUE(ground_all_built(t)) << "mode " << mode << " spread " << spread;
            const int T = t->block_size;
            int blocks = terrain_blocks_side(t->detail_level) * terrain_blocks_side(t->detail_level);
            // With a normal map the texture names of a block table run on for three times the
            // block count, and all of them are compared.
            std::vector<unsigned> textures(t->block_textures, t->block_textures + blocks * (t->has_normal_map ? 3 : 1));
            for (auto &level : t->ring_textures)
                for (auto &row : level)
                    for (unsigned tex : row)
                        textures.push_back(tex);
            // Two entries go in per texture, which is why the comparison below prints i / 2 as the
            // texture and i % 2 as the level.
            for (unsigned tex : textures)
                for (int level = 0; level < 2; level++)
                    pictures[spread].push_back(ground_texture_texels(tex, T, level));
            // Guards the test itself: if the budget had not cut the first update short, both runs
            // would be whole builds and their equality would prove nothing.
            EXPECT_EQ(blocks_left_after_first > 0, spread == 1) << "the first update's renders, mode " << mode;
            procedural_ground_free(t, &ground);
        }
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        for (size_t i = 0; i < pictures[0].size(); i++)
            EXPECT_TRUE(pictures[0][i] == pictures[1][i]) << "mode " << mode << " texture " << i / 2 << " level " << i % 2;
    }
}

// The tile cells drawn in rows, then columns, a bind wherever the texture changes: the colour pass's
// tiles as they were drawn before they went one texture at a time.
void tiles_cell_by_cell(Terrain *t, int x, int z, int size)
{
    const int side = terrain_tiles_side(t->detail_level);
    // The block fills the target from -1 to 1, so 64 cells are 0.03125 wide each.
    const float cell = 2.0f / (float)size;
    gl_ground_blend(GL_GROUND_BLEND_OFF);
    gl_ground_texturing(1);
    gl_ground_tex_env(GL_GROUND_ENV_DECAL);
    gl_ground_colour(1.0f, 1.0f, 1.0f);
    unsigned bound = 0;
    for (int c = 0; c < size * size; c++) {
        int cx = c % size, cz = c / size;
        unsigned tex = t->tile_textures[t->tilemap[(size_t)(x + cx) + (size_t)side * (size_t)(z + cz)]];
        // The first cell needs its own test, because bound starts at 0 and a texture named 0 would
        // otherwise draw without a begin.
        if (c == 0 || tex != bound) {
            if (c)
                gl_ground_quads_end();
            // Stands between the end of one batch and the begin of the next, since GL allows no
            // bind inside a begin/end pair.
            gl_ground_bind(tex);
            bound = tex;
            gl_ground_quads_begin();
        }
        // Both edges use the same formula, so the right edge of one cell is exactly the left edge
        // of the next and no gap can open.
        float x0 = (float)cx * cell - 1.0f, x1 = (float)(cx + 1) * cell - 1.0f;
        float y0 = (float)cz * cell - 1.0f, y1 = (float)(cz + 1) * cell - 1.0f;
        // The coordinates run from 1/16 to 15/16, leaving out the outer sixteenth of the tile
        // picture on each side.
        gl_ground_quad_vertex(0.0625f, 0.0625f, x0, y0);
        gl_ground_quad_vertex(0.9375f, 0.0625f, x1, y0);
        gl_ground_quad_vertex(0.9375f, 0.9375f, x1, y1);
        gl_ground_quad_vertex(0.0625f, 0.9375f, x0, y1);
    }
    gl_ground_quads_end();
}

// The colour pass's tiles, one texture at a time, give the texels (level 0 and the next) of the cells
// drawn one by one in order, over a block whose tiles change at almost every cell.
TEST_F(GroundDrawGl, TilesOneTextureAtATimeGiveTheTexelsOfCellByCell)
{
    for (int mode = 2; mode <= 3; mode++) {
        ASSERT_TRUE(procedural_ground_make(t, &ground, 7, 2.0f, mode)) << mode;
        const int side = terrain_tiles_side(t->detail_level);
        unsigned r = 99;
        for (int k = 0; k < 64; k++)
            for (int i = 0; i < 64; i++) {
                // A fixed seed gives the same tiles on every run, and unsigned overflow wraps by
                // definition. The index comes from the bits above 16 because the low bits of such
                // a generator repeat quickly.
                r = r * 1103515245u + 12345u;
                t->tilemap[(size_t)(64 + i) + (size_t)side * (size_t)k] = (uint8_t)((r >> 16) % 4);
            }
        const int T = t->block_size;
        // Borrows the textures of two blocks as render targets, one for the code under test and
        // one for the reference drawn by hand.
        unsigned ours = t->block_textures[1], plain = t->block_textures[2];
        ASSERT_TRUE(ground_begin_block_render(t, ours));
        ground_draw_block_colour(t, 64, 0, 64);
        gl_ground_finish_target(mode == 3, ours, T, 1);
        ASSERT_TRUE(ground_begin_block_render(t, plain));
        tiles_cell_by_cell(t, 64, 0, 64);
        // From here the rest of the colour pass is repeated by hand: decals over the tiles, then
        // the shading multiplied on top. The order matters, as the shading has to darken the
        // decals too.
        ground_draw_block_decals(t, 64, 0, 64, GROUND_PASS_COLOUR);
        gl_ground_blend(GL_GROUND_BLEND_MULTIPLY);
        gl_ground_texturing(1);
        // Twice the tile numbers 64, 0, 64, because the ground has two height steps to a tile.
        ground_set_atlas_matrix(t, 128, 0, 128);
        gl_ground_tex_env(GL_GROUND_ENV_DECAL);
        gl_ground_quads_begin();
        gl_ground_quad_vertex(-1.0f, -1.0f, -1.0f, -1.0f);
        gl_ground_quad_vertex(1.0f, -1.0f, 1.0f, -1.0f);
        gl_ground_quad_vertex(1.0f, 1.0f, 1.0f, 1.0f);
        gl_ground_quad_vertex(-1.0f, 1.0f, -1.0f, 1.0f);
        gl_ground_quads_end();
        // Undoes the atlas matrix, which would otherwise shift the texture coordinates of later
        // draws.
        gl_ground_texture_identity();
        gl_ground_finish_target(mode == 3, plain, T, 1);
        for (int level = 0; level < 2; level++)
            EXPECT_TRUE(ground_texture_texels(ours, T, level) == ground_texture_texels(plain, T, level))
                << "mode " << mode << " level " << level;
        procedural_ground_free(t, &ground);
    }
}

TEST_F(GroundDrawGl, OneBlockAgreesAcrossTheThreeModes)
{
    // Indexed by mode, so entry 0 stays empty.
    std::vector<unsigned char> block[4];
    int T = 0;
    for (int mode = 1; mode <= 3; mode++) {
        ASSERT_TRUE(procedural_ground_make(t, &ground, 7, 2.0f, mode)) << mode;
        t->view_position[0] = t->view_position[2] = 10.0f;
        ground_update_textures(t); // every block at once
        T = t->block_size;
        block[mode] = ground_texture_texels(t->block_textures[3], T, 0);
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
        // The mean catches an overall shift in brightness or colour, while the count below catches
        // a small area that is badly wrong: at most 1 percent of the values may differ by more
        // than 24.
        EXPECT_LT(mean, 4.0) << "mode " << mode << " against the software compositor";
        EXPECT_LT(far, (int)block[1].size() / 100) << "mode " << mode;
    }
}

} // namespace
