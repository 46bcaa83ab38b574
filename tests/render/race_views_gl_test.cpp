// A 20-rider race drawn on the real driver: every view draws it without GL errors into a picture that
// is not one flat colour, and after 600 frames drawn across all the views (from the start procedure to
// a few seconds after the gate drop) every body of every rider is the same to the bit as in the same
// race ridden without drawing; the first-person orientation print goes to standard error.
#include "gfx/gl_funcs_internal.h"
#include "tests/render/race_rig.h"
#include "tests/render/race_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const int k_width = 320, k_height = 240;
const int k_riders = 20, k_viewed = 9;
const int k_frames = 600, k_ticks_per_frame = 4;

WexlWindow *s_window;

struct RaceViewsGl : testing::Test {
    static void SetUpTestSuite()
    {
        s_window = race_views_open(k_width, k_height, 3);
        ASSERT_NE(s_window, nullptr);
    }
    static void TearDownTestSuite()
    {
        race_views_close(s_window);
        s_window = nullptr;
    }
};

// How many distinct colours the frame buffer holds, up to a few hundred.
int colours_in_frame()
{
    std::vector<uint8_t> px((size_t)k_width * k_height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, k_width, k_height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < px.size() && seen.size() < 300; i += 3 * 7) {
        const uint32_t c = (uint32_t)px[i] << 16 | (uint32_t)px[i + 1] << 8 | px[i + 2];
        bool found = false;
        for (uint32_t s : seen)
            found = found || s == c;
        if (!found)
            seen.push_back(c);
    }
    return (int)seen.size();
}

} // namespace

TEST_F(RaceViewsGl, EveryViewDrawsAndDrawingLeavesEveryBodyAlone)
{
    ASSERT_NE(s_window, nullptr);
    RaceRig drawn;
    ASSERT_TRUE(drawn.start("valley", k_riders));
    g_view_slot = k_viewed;
    race_views_reset(g_riders[k_viewed]);
    const std::vector<dReal> at_start = drawn.bodies();
    int views_seen = 0;
    for (int frame = 0; frame < k_frames; frame++) {
        const int view = frame * RACE_VIEWS / k_frames;
        for (int t = 0; t < k_ticks_per_frame; t++) {
            drawn.tick();
            race_view_tick(view, g_riders[k_viewed]);
        }
        race_view_draw(view);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << race_view_name(view) << " frame " << frame;
        if (frame % (k_frames / RACE_VIEWS) == k_frames / RACE_VIEWS / 2) {
            EXPECT_GT(colours_in_frame(), 20) << race_view_name(view) << " draws a picture";
            views_seen++;
        }
        race_view_swap();
    }
    EXPECT_EQ(views_seen, RACE_VIEWS);
    const std::vector<dReal> after_drawing = drawn.bodies();
    drawn.stop();
    EXPECT_NE(after_drawing, at_start) << "the race moved";

    RaceRig undrawn;
    ASSERT_TRUE(undrawn.start("valley", k_riders));
    for (int t = 0; t < k_frames * k_ticks_per_frame; t++)
        undrawn.tick();
    const std::vector<dReal> without_drawing = undrawn.bodies();
    undrawn.stop();
    ASSERT_EQ(after_drawing.size(), without_drawing.size());
    EXPECT_EQ(memcmp(after_drawing.data(), without_drawing.data(), after_drawing.size() * sizeof(dReal)), 0)
        << "drawing changed the simulation";
}

// "--print-orientation" writes one line per first-person frame to standard error: standard output may
// carry the video.
TEST_F(RaceViewsGl, PrintedOrientationGoesToStandardError)
{
    ASSERT_NE(s_window, nullptr);
    RaceRig rig;
    ASSERT_TRUE(rig.start("valley", 2));
    g_view_slot = 0;
    race_views_reset(g_riders[0]);
    g_print_orientation = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    race_view_draw(VIEW_FIRST_PERSON);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    g_print_orientation = 0;
    race_view_swap();
    rig.stop();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.compare(0, 2, "t="), 0) << err;
    EXPECT_NE(err.find(" z2="), std::string::npos) << err;
}
