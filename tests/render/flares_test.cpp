// The lens flares through the recording fake: the depth mapping, where the elements sit, and the
// visibility by the read pixel and depth with the fade at the view's edges.
#include "core/core.h"
#include "game/settings.h"
#include "render/lens_flares.h"
#include "render/projection.h"
#include "tests/render/render_recorder.h"
#include "track/lighting.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const float k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float k_origin[3] = {0, 0, 0};

struct FlareTest : ::testing::Test {
    TrackLighting saved = g_track_lighting;
    void SetUp() override
    {
        settings_reset();
        grow_array_free(&g_lens_flares);
        grow_array_init(&g_lens_flares, sizeof(LensFlare));
        g_track_lighting.near_plane = 0.5f;
        g_track_lighting.far_plane = 5000;
        RenderRecording rec;
        set_projection(1000, 750, 90); // half extents 1 and 0.75, 1000 x 750 pixels
    }
    void TearDown() override
    {
        grow_array_free(&g_lens_flares);
        g_track_lighting = saved;
        settings_reset();
    }
    LensFlare *add(int kind, float x, float y, float z)
    {
        LensFlare f{};
        f.kind = kind;
        f.point[0] = x, f.point[1] = y, f.point[2] = z;
        grow_array_append(&g_lens_flares, &f);
        return (LensFlare *)grow_array_at(&g_lens_flares, g_lens_flares.count - 1);
    }
};

// The depth-buffer value of an eye distance z between the planes.
float window_depth(float z, float n, float f)
{
    return f / (f - n) * (1 - n / z);
}

} // namespace

TEST_F(FlareTest, LinearDepthMapsTheEyeDistanceBetweenThePlanes)
{
    for (float z : {0.5f, 1.0f, 100.0f, 2000.0f, 5000.0f})
        EXPECT_NEAR(linear_depth(window_depth(z, 0.5f, 5000)), (z - 0.5f) / 4999.5f, 2e-4f) << z;
    EXPECT_NEAR(linear_depth(0), 0.0f, 1e-6f);
    EXPECT_NEAR(linear_depth(1), 1.0f, 1e-6f);
}

// [0, 1] on the source, [0, -1] mirrored through the centre, [0, 0] in the centre, a sideways; each
// element a quad of its half-size in its colour times the intensity, additively.
TEST_F(FlareTest, ElementPlacement)
{
    LensFlare *f = add(1, 0.2f, 0.1f, -1);
    const float offsets[4][2] = {{0, 1}, {0, -1}, {0, 0}, {0.5f, 0}};
    for (int k = 0; k < 4; k++) {
        f->offsets[k][0] = offsets[k][0];
        f->offsets[k][1] = offsets[k][1];
        f->sizes[k] = 0.05f * (k + 1);
        f->colours[k][0] = 1, f->colours[k][1] = 0.5f, f->colours[k][2] = 0.25f;
        f->textures[k] = 60 + k;
    }
    f->element_count = 4;
    RenderRecording rec;
    rec.record.pixel[0] = rec.record.pixel[1] = rec.record.pixel[2] = 250;
    rec.record.depth = 1.0f;
    draw_lens_flares(k_origin, k_identity);
    EXPECT_FLOAT_EQ(f->intensity, 1.0f);
    EXPECT_FLOAT_EQ(f->state[0], 0.2f);
    EXPECT_FLOAT_EQ(f->state[1], 0.1f);
    const float centres[4][2] = {{0.2f, 0.1f}, {-0.2f, -0.1f}, {0, 0}, {0.05f, -0.1f}};
    ASSERT_EQ(rec.record.vertices.size(), 16u);
    for (int k = 0; k < 4; k++) {
        const RecordedVertex *q = &rec.record.vertices[4 * k];
        const float s = 0.05f * (k + 1);
        EXPECT_NEAR((q[0].x + q[2].x) / 2, centres[k][0], 1e-6f) << k;
        EXPECT_NEAR((q[0].y + q[2].y) / 2, centres[k][1], 1e-6f) << k;
        EXPECT_NEAR(q[2].x - q[0].x, 2 * s, 1e-6f);
        EXPECT_NEAR(q[0].y - q[2].y, 2 * s, 1e-6f);
        EXPECT_FLOAT_EQ(q[0].z, -1.0f);
        EXPECT_EQ(q[0].texture, 60u + k);
        EXPECT_FLOAT_EQ(q[0].colour[1], 0.5f);
    }
    EXPECT_EQ(rec.record.blend_func, GL_SCENE_BLEND_ALPHA_ADD);
    EXPECT_TRUE(rec.record.caps[GL_SCENE_BLEND]) << "blending left on";
    // "Enable Lens Flares" "No": nothing read, nothing drawn.
    g_settings.lens_flares.index = 0;
    RenderRecording off;
    draw_lens_flares(k_origin, k_identity);
    EXPECT_EQ(off.record.pixel_reads, 0);
    EXPECT_TRUE(off.record.vertices.empty());
}

// A flare counts only in view, on a pixel with every channel above 223 (the depth is read only then),
// at a depth no nearer than its threshold: 0.4 of the way to the far plane for the sun, for a point
// source its own distance less a quarter foot; it fades over the outermost 1/32 of the smaller half
// extent.
TEST_F(FlareTest, Visibility)
{
    struct Case {
        const char *what;
        int kind;
        float source[3];
        uint8_t pixel;
        float depth_z; // eye distance of the pixel's depth
        float intensity;
        int depth_reads;
    } cases[] = {
        {"the sun in clear sky", 1, {0.2f, 0.1f, -1}, 255, 5000, 1, 1},
        {"the sun behind a near hill", 1, {0.2f, 0.1f, -1}, 255, 500, 0, 1},
        {"the sun behind a dark hill", 1, {0.2f, 0.1f, -1}, 223, 5000, 0, 0},
        {"the sun behind the camera", 1, {0, 0, 1}, 255, 5000, 0, 0},
        {"the sun out of view", 1, {3, 0, -1}, 255, 5000, 0, 0},
        {"at the edge fade's middle", 1, {1 - 0.75f / 64, 0, -1}, 255, 5000, 0.5f, 1},
        {"a lamp 1000 ft away against the sky", 0, {0, 0, -1000}, 255, 5000, 1, 1},
        {"a lamp 1000 ft away, just past it", 0, {0, 0, -1000}, 255, 1001, 1, 1},
        {"a lamp 1000 ft away, behind a wall at 900 ft", 0, {0, 0, -1000}, 255, 900, 0, 1},
    };
    for (const Case &c : cases) {
        LensFlare f{};
        f.kind = c.kind;
        memcpy(f.point, c.source, sizeof f.point);
        RenderRecording rec;
        rec.record.pixel[0] = rec.record.pixel[1] = rec.record.pixel[2] = c.pixel;
        rec.record.depth = window_depth(c.depth_z, 0.5f, 5000);
        lens_flare_visibility(&f, k_origin, k_identity);
        EXPECT_NEAR(f.intensity, c.intensity, 1e-4f) << c.what;
        EXPECT_EQ(rec.record.depth_reads, c.depth_reads) << c.what;
    }
}
