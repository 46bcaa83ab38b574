// The projection's extents and frustum, the overlay page and rectangle, and the loading screen's
// title fit, through the recording fake.
#include "core/globals.h"
#include "render/loading_screen.h"
#include "render/overlay.h"
#include "render/projection.h"
#include "tests/render/render_recorder.h"
#include "tests/support/log_capture.h"
#include "track/lighting.h"

#include <gtest/gtest.h>

#include <cmath>

// Horizontal up to 4:3; a wider window keeps the height a 4:3 window would have and sees more at the
// sides.
TEST(Projection, ExtentsTable)
{
    const float t110 = tanf(55 * 0.017453292f), t60 = tanf(30 * 0.017453292f);
    struct Case {
        float w, h, fov, half_width, half_height;
    } cases[] = {
        {1024, 768, 110, t110, t110 * 0.75f},            // 4:3
        {1280, 1024, 110, t110, t110 * 0.8f},            // 5:4: the horizontal angle of the setting
        {1920, 1080, 110, t110 * 0.75f * 16 / 9, t110 * 0.75f}, // 16:9: the 4:3 height, wider
        {800, 800, 60, t60, t60},
        {2000, 500, 60, t60 * 3, t60 * 0.75f},
    };
    for (const Case &c : cases) {
        const ViewExtents e = projection_extents(c.w, c.h, c.fov);
        EXPECT_NEAR(e.half_width, c.half_width, 1e-5f) << c.w << "x" << c.h;
        EXPECT_NEAR(e.half_height, c.half_height, 1e-5f) << c.w << "x" << c.h;
    }
}

// set_projection: the viewport of the truncated size, the frustum of the extents between the
// lighting's planes, the extents published and the modelview reset.
TEST(Projection, SetsViewportFrustumAndExtents)
{
    const TrackLighting saved = g_track_lighting;
    g_track_lighting.near_plane = 0.5f;
    g_track_lighting.far_plane = 3000;
    RenderRecording rec;
    rec.record.matrix[12] = 9;
    set_projection(640.7f, 480.7f, 90);
    EXPECT_EQ(rec.record.viewport[2], 640);
    EXPECT_EQ(rec.record.viewport[3], 480);
    EXPECT_NEAR(g_view_extents.half_width, 1.0f, 1e-6f);
    EXPECT_NEAR(rec.record.frustum[0], -0.5, 1e-6);
    EXPECT_NEAR(rec.record.frustum[1], 0.5, 1e-6);
    EXPECT_NEAR(rec.record.frustum[3], 0.5 * g_view_extents.half_height, 1e-6);
    EXPECT_EQ(rec.record.frustum[4], 0.5);
    EXPECT_EQ(rec.record.frustum[5], 3000);
    EXPECT_EQ(rec.record.matrix[12], 0.0f);
    g_track_lighting = saved;
}

// An overlay of n lines: one unit is a line of the window's height, the origin at the left edge one
// line below the top; the rectangle is blended, untextured, at z = 0 of that origin.
TEST(Projection, OverlayPageAndRectangle)
{
    g_view_extents = projection_extents(1024, 768, 90); // half width 1, half height 0.75
    RenderRecording rec;
    ui_begin_overlay(30);
    ui_fill_quad(0.5f, 0.25f, 1, 0.75f, 0, 1, 2, 0);
    ui_end_page();
    const RenderRecord &r = rec.record;
    ASSERT_EQ(r.vertices.size(), 4u);
    const float s = 1.5f / 30;
    float x0 = 9, x1 = -9, y0 = 9, y1 = -9, area = 0;
    for (int i = 0; i < 4; i++) {
        const RecordedVertex &a = r.vertices[i], &b = r.vertices[(i + 1) % 4];
        x0 = std::fmin(x0, a.x), x1 = std::fmax(x1, a.x), y0 = std::fmin(y0, a.y), y1 = std::fmax(y1, a.y);
        area += a.x * b.y - b.x * a.y;
        EXPECT_NEAR(a.z, -1.0f, 1e-6f);
    }
    EXPECT_NEAR(x0, -1.0f, 1e-6f) << "the left edge";
    EXPECT_NEAR(y1, 0.75f, 1e-6f) << "the top edge";
    EXPECT_NEAR(x1, -1.0f + 2 * s, 1e-6f);
    EXPECT_NEAR(y0, 0.75f - s, 1e-6f) << "one line down";
    EXPECT_GT(area, 0.0f) << "counter-clockwise, whichever corners were given first";
    EXPECT_FLOAT_EQ(r.vertices[0].colour[3], 0.75f);
    EXPECT_FALSE(r.texturing[0]);
    EXPECT_FALSE(r.caps[GL_SCENE_BLEND]) << "blending off again";
    EXPECT_TRUE(r.stack.empty());
}

// The 2:1 title covers the window: a 4:3 window shows its full height with the sides cut, a window
// wider than 2:1 its full width with top and bottom cut; the message is logged, an empty one is not.
TEST(LoadingScreen, TitleFitAndMessage)
{
    struct Case {
        float w, h;
        float x0, y0, x1, y1; // in view extents
    } cases[] = {{1024, 768, -1.5f, 0.75f, 1.5f, -0.75f}, {2560, 1000, -1.92f, 0.96f, 1.92f, -0.96f}};
    g_title_texture = 42;
    for (const Case &c : cases) {
        g_view_extents = projection_extents(c.w, c.h, 90);
        RenderRecording rec;
        draw_loading_screen("");
        std::vector<RecordedVertex> title;
        for (const RecordedVertex &v : rec.record.vertices)
            if (v.texture == 42)
                title.push_back(v);
        ASSERT_EQ(title.size(), 4u) << c.w;
        EXPECT_NEAR(title[0].x, c.x0, 1e-5f);
        EXPECT_NEAR(title[0].y, c.y0, 1e-5f);
        EXPECT_NEAR(title[2].x, c.x1, 1e-5f);
        EXPECT_NEAR(title[2].y, c.y1, 1e-5f);
        EXPECT_NEAR(title[0].z, -1.0f, 1e-6f) << "one unit in front of the eye";
        EXPECT_FLOAT_EQ(title[0].s, 0.0f);
        EXPECT_FLOAT_EQ(title[2].s, 1.0f);
        // The black backdrop fills the view exactly.
        EXPECT_NEAR(rec.record.vertices[0].x, -g_view_extents.half_width, 1e-6f);
        EXPECT_FALSE(rec.record.caps[GL_SCENE_DEPTH_TEST]);
    }
    g_title_texture = 0;
    LogCapture log;
    {
        RenderRecording rec;
        draw_loading_screen("Loading track");
        draw_loading_screen("");
    }
    const std::string text = log.text();
    const size_t first = text.find("Loading track\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("Loading track", first + 1), std::string::npos) << "logged once";
}
