// The sample tracks on the real driver: each loads in render modes 1, 2 and 3 with the digest of the
// headless load, its ground textures build and its terrain draws without GL errors or cracks from
// cameras round the loop and from above, the ground covers every pixel it should (also when the depth
// test passes always, as in the scene), the lit normal-mapped ground of modes 2 and 3 looks like the
// software ground of mode 1, and track_free gives back every ground texture, the framebuffer object
// and the object lists.
#include "core/globals.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/shader.h"
#include "tests/track/track_gl_window.h"
#include "tests/track/track_loop_path.h"
#include "track/ground_draw.h"
#include "track/objects.h"
#include "track/track_load.h"
#include "track/track_startup.h"
#include "track/ground_draw_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int k_width = 512, k_height = 384;

struct SampleTrack {
    const char *folder;
    int level;
};
const SampleTrack k_tracks[] = {{"practice", 7}, {"valley", 10}};

WexlWindow *s_window;
std::vector<uint8_t> s_headless_digest[2];

std::vector<uint8_t> digest_now()
{
    return std::vector<uint8_t>(g_track_digest.bytes, g_track_digest.bytes + sizeof g_track_digest.bytes);
}

// Every GL object the loaded ground owns.
struct GroundObjects {
    std::vector<unsigned> textures;
    unsigned framebuffer = 0;
};

GroundObjects ground_objects(const Terrain *t)
{
    GroundObjects g;
    for (int l = 0; l < RING_LEVELS; l++)
        for (int i = 0; i < RING_SIDE; i++)
            for (int j = 0; j < RING_SIDE; j++)
                for (unsigned tex : {t->ring_textures[l][i][j], t->ring_normal_textures[l][i][j],
                                     t->ring_specular_textures[l][i][j]})
                    if (tex)
                        g.textures.push_back(tex);
    int b = terrain_blocks_side(t->detail_level);
    size_t blocks = (size_t)b * b * (t->block_normal_textures ? 3 : 1);
    for (size_t i = 0; i < blocks; i++)
        g.textures.push_back(t->block_textures[i]);
    if (t->atlas_textures)
        for (int i = 0; i < t->atlas_count * t->atlas_count; i++)
            g.textures.push_back(t->atlas_textures[i]);
    g.framebuffer = t->framebuffer;
    return g;
}

struct TrackLoadGl : testing::Test {
    RunOptions saved = g_run_options;
    int mark = 0;

    static void SetUpTestSuite()
    {
        // The headless loads first, before any GL context is known: the digest reads only files.
        ASSERT_TRUE(track_startup(0));
        g_track_render_mode = 1;
        for (int i = 0; i < 2; i++) {
            g_track_path = k_tracks[i].folder;
            ASSERT_EQ(track_load(), 1) << k_tracks[i].folder;
            s_headless_digest[i] = digest_now();
            track_free();
        }
        int programs = 0;
        s_window = track_gl_window_open("track load test", k_width, k_height, &programs);
        ASSERT_NE(s_window, nullptr);
        ASSERT_EQ(programs, 1) << "the normal-mapped ground draws through the terrain program";
    }
    static void TearDownTestSuite()
    {
        track_gl_window_close(s_window);
        s_window = nullptr;
        track_shutdown();
    }
    void SetUp() override
    {
        ASSERT_NE(s_window, nullptr);
        g_run_options = run_options_defaults();
        g_track_load_hooks = {};
        g_track_load_hooks.apply_fog = track_loop_apply_fog;
        g_editor_mode = 0;
        // Every build whole in its update, as these views expect; builds spread over updates end in
        // the same pictures (ground_draw_gl_test).
        g_ground_frame_budget_us = 0;
        mark = g_message_ring.next;
    }
    void TearDown() override
    {
        g_ground_frame_budget_us = GROUND_FRAME_BUDGET_US;
        track_free();
        g_track_path = nullptr;
        g_track_render_mode = 1;
        g_run_options = saved;
    }
    // The messages printed since the test began.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int m = mark; m != g_message_ring.next; m = (m + 1) % MESSAGE_RING_SLOTS)
            out.push_back(g_message_ring.slots[m]);
        return out;
    }
};

// A drawn view of the ground over a magenta clear: the pixels and the count of magenta ones in the
// rows from first_row up (GL rows, 0 at the bottom).
struct View {
    std::vector<unsigned char> px;
    int magenta = 0, dark = 0, counted = 0;
};

View draw_view(Terrain *t, const float eye[3], const float forward[3], int updates, int first_row,
               int last_row, GLenum depth_function = GL_LESS)
{
    for (int k = 0; k < 3; k++) {
        t->view_position[k] = eye[k];
        t->view_params[k] = forward[k];
    }
    float m[16];
    track_loop_look_matrix(eye, forward, m);
    View v;
    for (int u = 0; u < updates; u++) {
        ground_update_textures(t);
        glViewport(0, 0, k_width, k_height);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(depth_function);
        glDepthMask(GL_TRUE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double near_plane = 0.5, half_w = near_plane; // 90 degrees across
        glFrustum(-half_w, half_w, -half_w * k_height / k_width, half_w * k_height / k_width, near_plane, 8000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(m);
        track_loop_scene_lighting();
        terrain_draw(t);
    }
    v.px.resize((size_t)k_width * k_height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, v.px.data());
    for (int y = first_row; y < last_row; y++)
        for (int x = 0; x < k_width; x++) {
            const unsigned char *p = &v.px[((size_t)y * k_width + x) * 3];
            v.magenta += p[0] == 255 && p[1] == 0 && p[2] == 255;
            v.dark += p[0] + p[1] + p[2] < 24;
            v.counted++;
        }
    return v;
}

void maybe_save(const View &v, const std::string &what)
{
    const char *dir = getenv("KV_TRACK_GL_PNG");
    if (dir)
        image_write_png_rgb_flipped((std::string(dir) + "/" + what + ".png").c_str(), v.px.data(), k_width, k_height);
}

// The mean difference of two pictures per channel, and the share of channels more than 48 apart.
void compare(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b, double *mean, double *far)
{
    double total = 0.0, count = 0.0;
    for (size_t i = 0; i < a.size(); i++) {
        int d = abs((int)a[i] - (int)b[i]);
        total += d;
        count += d > 48;
    }
    *mean = total / (double)a.size();
    *far = count / (double)a.size();
}

TEST_F(TrackLoadGl, SampleTracksLoadDrawAndFreeInEveryRenderMode)
{
    for (int i = 0; i < 2; i++) {
        const SampleTrack &track = k_tracks[i];
        std::vector<unsigned char> software_view; // from above in mode 1
        for (int choice = 0; choice < 3; choice++) { // "Software", "Hardware/Copy", "Hardware/Direct"
            const int mode = track_render_mode_for(choice);
            ASSERT_EQ(mode, choice + 1);
            SCOPED_TRACE(std::string(track.folder) + " mode " + std::to_string(mode));
            mark = g_message_ring.next;
            g_track_render_mode = mode;
            g_track_path = track.folder;
            ASSERT_EQ(track_load(), 1);
            Terrain *t = g_terrain;
            EXPECT_EQ(t->detail_level, track.level);
            EXPECT_EQ(t->render_mode, mode);
            EXPECT_EQ(t->has_normal_map, mode >= 2) << "the tracks light dynamically";
            EXPECT_EQ(digest_now(), s_headless_digest[i]) << "the digest reads the same files in every mode";
            if (mode == 3) {
                EXPECT_NE(t->framebuffer, 0u);
            }
            ASSERT_GE(track_loop_sections(), 4);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "after the load";

            // Cameras at rider height at a few places round the loop, pitched a little down: the lower
            // half of the picture is ground wherever the rider stands.
            const int n = track_loop_sections();
            for (double s : {0.0, 0.35 * n, 0.5 * n + 0.5, 0.8 * n}) {
                float eye[3], fwd[3];
                track_loop_camera(t, s, 6.0f, 0.15f, eye, fwd);
                View v = draw_view(t, eye, fwd, 12, 0, k_height / 2);
                maybe_save(v, std::string(track.folder) + "_m" + std::to_string(mode) + "_s" + std::to_string((int)(s * 10)));
                EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "at " << s;
                EXPECT_EQ(terrain_check_cracks(t, 0, 0, 0), 0) << "at " << s;
                EXPECT_EQ(v.magenta, 0) << "holes in the ground at " << s;
                EXPECT_LT(v.dark, v.counted / 20) << "black ground at " << s;
                EXPECT_GT(t->triangles_drawn, 500) << "at " << s;
                // The scene draws the terrain with the depth test passing always: the drawing order
                // alone must give the same picture.
                View always = draw_view(t, eye, fwd, 1, 0, k_height / 2, GL_ALWAYS);
                glDepthFunc(GL_LESS);
                double mean, far;
                compare(always.px, v.px, &mean, &far);
                EXPECT_LT(mean, 1.5) << "drawn in depth order at " << s;
                EXPECT_LT(far, 0.005) << "drawn in depth order at " << s;
            }
            // From high above the middle, looking straight down, without fog: the ground fills the
            // picture.
            {
                glFogf(GL_FOG_DENSITY, 0.0f);
                float c = t->world_size * 0.5f;
                float eye[3] = {c, t->max_height + 0.45f * t->world_size, c};
                float down[3] = {0.0f, -1.0f, 0.0f};
                View v = draw_view(t, eye, down, 4, 0, k_height);
                glFogf(GL_FOG_DENSITY, g_track_sky.fog_density);
                maybe_save(v, std::string(track.folder) + "_m" + std::to_string(mode) + "_above");
                EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
                EXPECT_EQ(terrain_check_cracks(t, 0, 0, 0), 0);
                EXPECT_EQ(v.magenta, 0);
                EXPECT_LT(v.dark, v.counted / 20);
                // The lit, normal-mapped ground of modes 2 and 3 looks like the shaded ground of the
                // software compositor: the same tiles and decals in the same places, lit alike.
                if (mode == 1)
                    software_view = v.px;
                else if (!software_view.empty()) {
                    double mean, far;
                    compare(v.px, software_view, &mean, &far);
                    printf("%s mode %d from above against mode 1: mean %.1f, %.2f%% far apart\n", track.folder, mode, mean, 100.0 * far);
                    EXPECT_LT(mean, 16.0);
                    EXPECT_LT(far, 0.05);
                }
            }
            for (const std::string &m : messages()) {
                EXPECT_EQ(m.find("rror"), std::string::npos) << m;
                EXPECT_EQ(m.find("Can't"), std::string::npos) << m;
            }

            GroundObjects held = ground_objects(t);
            EXPECT_GT(held.textures.size(), 16u);
            track_free();
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "after the free";
            int alive = 0;
            for (unsigned tex : held.textures)
                alive += glIsTexture(tex) == GL_TRUE;
            EXPECT_EQ(alive, 0) << "of " << held.textures.size() << " ground textures";
            if (held.framebuffer) {
                EXPECT_FALSE(g_gl_procs.glIsFramebufferEXT(held.framebuffer));
            }
            EXPECT_EQ(t->heights, nullptr);
            EXPECT_EQ(t->shading, nullptr);
            EXPECT_EQ(t->normal_map, nullptr);
            EXPECT_EQ(t->tilemap, nullptr);
            EXPECT_EQ(t->block_textures, nullptr);
            EXPECT_EQ(t->atlas_textures, nullptr);
            EXPECT_EQ(t->decals.count, 0);
            EXPECT_EQ(t->framebuffer, 0u);
            EXPECT_EQ(g_statues.count, 0);
            EXPECT_EQ(g_billboards.count, 0);
            EXPECT_EQ(g_flaggers.count, 0);
            EXPECT_EQ(g_lens_flares.count, 0);
            EXPECT_EQ(g_track_cameras.count, 0);
        }
    }
}

int64_t s_fake_now = 0;
int64_t fake_clock()
{
    return s_fake_now += 700; // every render costs 700 us
}

// The normal-mapped ground of the copy and framebuffer modes (three renders a square) built under the
// update's time budget, render by render over many updates, ends in the very textures (level 0 and
// the first smaller level) that builds made whole in their update give.
TEST_F(TrackLoadGl, BuildsSpreadOverUpdatesEndInTheSamePictures)
{
    int64_t (*steady)() = g_ground_clock_us;
    for (int mode = 2; mode <= 3; mode++) {
        SCOPED_TRACE("practice mode " + std::to_string(mode));
        std::vector<std::vector<unsigned char>> pictures[2];
        for (int spread = 0; spread < 2; spread++) {
            g_track_render_mode = mode;
            g_track_path = k_tracks[0].folder;
            ASSERT_EQ(track_load(), 1);
            Terrain *t = g_terrain;
            ASSERT_TRUE(t->has_normal_map);
            g_ground_frame_budget_us = spread ? 1000 : 0;
            g_ground_clock_us = spread ? fake_clock : steady;
            float eye[3], fwd[3];
            track_loop_camera(t, 0.3 * track_loop_sections(), 6.0f, 0.15f, eye, fwd);
            for (int k = 0; k < 3; k++) {
                t->view_position[k] = eye[k];
                t->view_params[k] = fwd[k];
            }
            int updates = 0, under_way = 0;
            do {
                ground_update_textures(t); // the first one places the rings: every slot unbuilt
                updates++;
                under_way += ground_build_under_way(t);
            } while (!ground_all_built(t) && updates < 5000);
            EXPECT_TRUE(ground_all_built(t));
            EXPECT_EQ(under_way > 0, spread == 1) << "builds went on over updates only with the budget";
            const int T = t->block_size;
            int blocks = terrain_blocks_side(t->detail_level) * terrain_blocks_side(t->detail_level);
            std::vector<unsigned> textures(t->block_textures, t->block_textures + 3 * blocks);
            for (int level = 0; level < RING_LEVELS; level++)
                for (int a = 0; a < RING_SIDE; a++)
                    for (int b = 0; b < RING_SIDE; b++)
                        for (unsigned tex : {t->ring_textures[level][a][b], t->ring_normal_textures[level][a][b],
                                             t->ring_specular_textures[level][a][b]})
                            textures.push_back(tex);
            for (unsigned tex : textures)
                for (int level = 0; level < 2; level++)
                    pictures[spread].push_back(ground_texture_texels(tex, T, level));
            track_free();
        }
        g_ground_clock_us = steady;
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        int differ = 0;
        for (size_t i = 0; i < pictures[0].size(); i++)
            differ += pictures[0][i] != pictures[1][i];
        EXPECT_EQ(differ, 0) << "of " << pictures[0].size() << " texture levels";
    }
}

} // namespace
