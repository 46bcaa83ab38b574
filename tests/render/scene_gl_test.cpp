// The scene on the real driver: the sky box leaves no hole at a near far plane, billboards that overlap
// are drawn far to near whatever their list order, the lens flares read the frame buffer right (the sun
// behind a hill is not drawn, through a gap it is at full strength, at the edge it fades), and the
// loading screen covers the window with its title picture.
#include "core/globals.h"
#include "game/settings.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/texture.h"
#include "render/cameras.h"
#include "render/lens_flares.h"
#include "render/loading_screen.h"
#include "render/projection.h"
#include "render/render_startup.h"
#include "render/scene.h"
#include "tests/render/race_views.h"
#include "track/lighting.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int k_width = 320, k_height = 240;
WexlWindow *s_window;

std::vector<uint8_t> frame_pixels()
{
    std::vector<uint8_t> px((size_t)k_width * k_height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

const uint8_t *pixel(const std::vector<uint8_t> &px, int x, int y)
{
    return &px[((size_t)y * k_width + x) * 3];
}

struct SceneGl : testing::Test {
    TrackLighting saved_lighting = g_track_lighting;
    static void SetUpTestSuite()
    {
        s_window = race_views_open(k_width, k_height, 3);
        ASSERT_NE(s_window, nullptr);
        track_discover();
        g_track_path = "practice";
        ASSERT_EQ(track_load(), 1);
    }
    static void TearDownTestSuite()
    {
        race_views_close(s_window);
        s_window = nullptr;
    }
    void TearDown() override
    {
        g_track_lighting = saved_lighting;
        settings_reset();
    }
    // One frame: begun, drawn by draw, read back, swapped.
    template <typename Draw> std::vector<uint8_t> frame(Draw draw)
    {
        std::vector<uint8_t> px;
        if (FrameInfo *f = wexl_begin_frame(g_window)) {
            g_window_size[0] = f->width;
            g_window_size[1] = f->height;
            draw();
            px = frame_pixels();
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
            race_view_swap();
        }
        return px;
    }
};

} // namespace

// The box's corners lie just inside the far plane, whatever the track sets it to: from the middle of
// the track looking level and up, no pixel keeps the colour cleared before the scene.
TEST_F(SceneGl, SkyBoxHasNoHolesAtANearFarPlane)
{
    for (float far_plane : {5000.0f, 1000.0f, 300.0f}) {
        g_track_lighting.far_plane = far_plane;
        const float p[3] = {256, terrain_height_at(g_terrain, 256, 256) + 60, 256};
        for (float pitch : {0.0f, 0.6f, 1.2f}) {
            float R[9];
            yaw_pitch_basis(R, pitch, 0.7f);
            const std::vector<uint8_t> px = frame([&] {
                glClearColor(1, 0, 1, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                set_projection(k_width, k_height, 90);
                render_scene(p, R, 90, -1);
            });
            ASSERT_FALSE(px.empty());
            int holes = 0;
            for (size_t i = 0; i < px.size(); i += 3)
                holes += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255;
            EXPECT_EQ(holes, 0) << "far plane " << far_plane << " pitch " << pitch;
        }
    }
}

// Two billboards overlapping on the screen are drawn far to near, so the nearer one covers the other,
// whichever comes first in the list.
TEST_F(SceneGl, BillboardsDrawFarToNear)
{
    const unsigned white = texture_load("@colors/white.png");
    ASSERT_NE(white, 0u);
    const int saved_count = g_billboards.count;
    const float p[3] = {100, 300, 100}; // high above, away from the track's own billboards
    for (int near_first : {0, 1}) {
        g_billboards.count = saved_count;
        const int a = billboard_create(100, 290, 60, 10, 1, nullptr);  // 40 ft ahead
        const int b = billboard_create(100, 290, 80, 10, 1, nullptr); // 20 ft ahead
        Billboard *far_one = (Billboard *)grow_array_at(&g_billboards, near_first ? b : a);
        Billboard *near_one = (Billboard *)grow_array_at(&g_billboards, near_first ? a : b);
        far_one->z = 60;
        near_one->z = 80;
        far_one->y = near_one->y = 295; // 295 to 305 ft, round the eye
        far_one->texture = near_one->texture = white;
        far_one->tint[0] = 255, far_one->tint[1] = 0, far_one->tint[2] = 0;   // red far
        near_one->tint[0] = 0, near_one->tint[1] = 0, near_one->tint[2] = 255; // blue near
        float R[9];
        yaw_pitch_basis(R, 0, 3.14159265f); // looking along -z
        const std::vector<uint8_t> px = frame([&] {
            set_projection(k_width, k_height, 90);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_ALWAYS);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glLoadIdentity();
            const float view[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
            glMultMatrixf(view);
            glTranslatef(-p[0], -p[1], -p[2]);
            const float back[3] = {R[2], R[5], R[8]};
            draw_billboards(p, back);
        });
        ASSERT_FALSE(px.empty());
        const uint8_t *c = pixel(px, k_width / 2, k_height / 2);
        EXPECT_GT(c[2], 200) << "the near billboard on top (" << near_first << ")";
        EXPECT_LT(c[0], 60);
    }
    g_billboards.count = saved_count;
}

namespace {

// The flare's test on the real frame buffer: a bright sky at the far plane with a hill in front.
struct FlareScene {
    float sun_sx, sun_sy;    // where the sun's direction lies on the view plane
    bool hill;               // a dark hill in front of the sun
    bool gap;                // with a gap where the sun is
    bool bright_near_wall;   // instead: a white wall near the camera over the sun
};

} // namespace

TEST_F(SceneGl, LensFlaresReadTheFrameBuffer)
{
    ASSERT_GE(g_lens_flares.count, 1);
    LensFlare *flare = (LensFlare *)grow_array_at(&g_lens_flares, 0);
    const LensFlare saved = *flare;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float eye[3] = {0, 0, 0};
    struct Case {
        const char *what;
        FlareScene scene;
        float intensity;
    } cases[] = {
        {"the sun in clear sky", {0.3f, 0.2f, false, false, false}, 1},
        {"the sun behind a hill", {0.3f, 0.2f, true, false, false}, 0},
        {"the sun through a gap in the hill", {0.3f, 0.2f, true, true, false}, 1},
        {"the sun behind a white wall close by", {0.3f, 0.2f, false, false, true}, 0},
        {"the sun at the edge", {1.0f - 0.75f / 64, 0.0f, false, false, false}, 0.5f},
    };
    for (const Case &c : cases) {
        flare->kind = 1;
        flare->point[0] = c.scene.sun_sx;
        flare->point[1] = c.scene.sun_sy;
        flare->point[2] = -1;
        const std::vector<uint8_t> px = frame([&] {
            set_projection(k_width, k_height, 90); // half extents 1 and 0.75
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_BLEND);
            glDisable(GL_LIGHTING);
            glDisable(GL_FOG);
            glDisable(GL_CULL_FACE);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glLoadIdentity();
            auto quad = [](float x0, float y0, float x1, float y1, float z) {
                glBegin(GL_QUADS);
                glVertex3f(x0 * -z, y0 * -z, z);
                glVertex3f(x1 * -z, y0 * -z, z);
                glVertex3f(x1 * -z, y1 * -z, z);
                glVertex3f(x0 * -z, y1 * -z, z);
                glEnd();
            };
            glColor3f(1, 1, 1);
            quad(-2, -2, 2, 2, -4000); // the sky, white, far away
            if (c.scene.hill) {
                glColor3f(0.2f, 0.3f, 0.1f);
                const float s = c.scene.sun_sx, t = c.scene.sun_sy;
                if (c.scene.gap) {
                    quad(-2, -2, 2, t - 0.05f, -100);
                    quad(-2, t + 0.05f, 2, 2, -100);
                    quad(-2, -2, s - 0.05f, 2, -100);
                    quad(s + 0.05f, -2, 2, 2, -100);
                } else {
                    quad(-2, -2, 2, t + 0.3f, -100);
                }
            }
            if (c.scene.bright_near_wall) {
                glColor3f(1, 1, 1);
                quad(-2, -2, 2, 2, -50);
            }
            glLoadIdentity();
            glDepthFunc(GL_ALWAYS);
            draw_lens_flares(eye, identity);
        });
        ASSERT_FALSE(px.empty());
        EXPECT_NEAR(flare->intensity, c.intensity, 0.02f) << c.what;
    }
    *flare = saved;
}

// The title picture covers the 4:3 window from top to bottom, its sides cut off: the screen is not
// black anywhere.
TEST_F(SceneGl, LoadingScreenCoversTheWindow)
{
    ASSERT_NE(g_title_texture, 0u);
    const std::vector<uint8_t> px = frame([&] {
        set_projection(k_width, k_height, 110);
        draw_loading_screen("Loading the practice loop");
    });
    ASSERT_FALSE(px.empty());
    int black = 0;
    for (size_t i = 0; i < px.size(); i += 3)
        black += px[i] < 4 && px[i + 1] < 4 && px[i + 2] < 4;
    EXPECT_LT(black, (int)(px.size() / 3 / 50)) << "the picture fills the window (text and shadow aside)";
}
