// Bike assembly with a GL context: skins, part models with their variants and fallbacks, number-plate
// colours and texture memory, normal and specular maps, from the builder's data folder.
#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "bike/bike_startup.h"
#include "bike/physics.h"
#include "track/track_startup.h"

#include "core/core.h"
#include "core/globals.h"
#include "gfx/font.h"
#include "gfx/gfx_startup.h"
#include "gfx/model.h"
#include "gfx/texture.h"
#include "platform/wexl_window.h"
#include "bike/assembly_internal.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AssemblyGl : testing::Test {
    static WexlWindow *window;
    std::vector<Bike *> bikes;

    static void SetUpTestSuite()
    {
        window = wexl_open_gl_window("Kelvarro bike test", 64, 64, 24, 8, 24, 0, 0);
        if (!window)
            return;
        gfx_startup();
        font_load_all();
    }
    static void TearDownTestSuite()
    {
        model_cache_clear();
        if (window) {
            gfx_shutdown();
            wexl_close_gl_window(window);
        }
        window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(window, nullptr) << "no GL window (run under xvfb-run)";
        g_run_options = run_options_defaults();
        ASSERT_TRUE(track_startup(0));
        ASSERT_TRUE(bike_startup());
    }
    void TearDown() override
    {
        for (Bike *b : bikes)
            bike_free(b);
        bike_shutdown();
        track_shutdown();
    }
    Bike *make(const char *bike_skin, const char *wheels = nullptr, const char *rider = nullptr,
               const char *head = nullptr, const char *number = "23")
    {
        Bike *b = bike_create("crf450(2013)", 0, number, rider, head, bike_skin, wheels);
        if (b)
            bikes.push_back(b);
        return b;
    }
    // The colour of a texel of the plate's base level.
    static std::vector<unsigned char> plate_pixels(unsigned tid)
    {
        std::vector<unsigned char> px(128 * 128 * 4);
        glBindTexture(GL_TEXTURE_2D, tid);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};
WexlWindow *AssemblyGl::window = nullptr;

std::string last_message()
{
    const MessageRing &r = g_message_ring;
    return r.slots[(r.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS];
}

} // namespace

TEST_F(AssemblyGl, DefaultSkinsLoadEveryPart)
{
    Bike *b = make(nullptr);
    ASSERT_TRUE(b);
    const BikeParts &p = b->parts;
    for (Mesh *m : {p.frame_model, p.fork_upper_model, p.fork_lower_model, p.swingarm_model, p.front_wheel_model,
                    p.rear_wheel_model, p.head_model, p.rider_body_model, p.rider_body_fp_model,
                    p.side_plates_model, p.front_plate_model, p.rider_plate_model})
        EXPECT_NE(m, nullptr);
    EXPECT_STREQ(model_name(p.frame_model), "@crf450v2013_frame.qm");
    EXPECT_EQ(p.rider_body_model->bone_count, 9);
    EXPECT_STREQ(bike_get_bike_skin(b), "@crf450v2013.png");
    EXPECT_STREQ(bike_get_wheels_skin(b), "@wheels.png");
    EXPECT_STREQ(bike_get_rider_body_skin(b), "@rider_body.png");
    EXPECT_STREQ(bike_get_head_skin(b), "@rider_head.png");
    EXPECT_NE(p.number_plate, 0u);
    EXPECT_NE(p.rider_shape, nullptr);
}

TEST_F(AssemblyGl, SkinVariantsAndFallbacks)
{
    // Variant parts beside the plain ones.
    Bike *blue = make("@skins/crf450v2013-blue-std.png", "@skins/wheels-gold-std.png",
                      "@skins/rider_body-black-std.png", "@skins/rider_head-red-std.png");
    ASSERT_TRUE(blue);
    EXPECT_STREQ(model_name(blue->parts.frame_model), "@crf450v2013_frame-blue.qm");
    EXPECT_STREQ(model_name(blue->parts.swingarm_model), "@crf450v2013_swingarm-blue.qm");
    EXPECT_STREQ(model_name(blue->parts.rear_wheel_model), "@rear_wheel-gold.qm");
    EXPECT_STREQ(model_name(blue->parts.rider_body_model), "@rider_body-black.qm");
    EXPECT_STREQ(model_name(blue->parts.head_model), "@rider_head-red.qm");
    EXPECT_STREQ(bike_get_bike_skin(blue), "@skins/crf450v2013-blue-std.png");

    // Parts of this variant live only in the skin's folder.
    Bike *black = make("@skins/crf450v2013-black-std.png");
    ASSERT_TRUE(black);
    EXPECT_STREQ(model_name(black->parts.frame_model), "@skins/crf450v2013_frame-black.qm");

    // A skin without '-' uses the plain parts with its own texture... which is missing here, so the
    // model's own skin takes over; a missing variant skin falls back the same way, after a warning.
    Bike *custom = make("@skins/custom.png");
    ASSERT_TRUE(custom);
    EXPECT_STREQ(model_name(custom->parts.frame_model), "@crf450v2013_frame.qm");
    EXPECT_STREQ(bike_get_bike_skin(custom), "@crf450v2013.png");

    print_message("-");
    Bike *purple = make("@skins/crf450v2013-purple-x.png");
    ASSERT_TRUE(purple);
    EXPECT_STREQ(model_name(purple->parts.frame_model), "@crf450v2013_frame.qm");
    EXPECT_STREQ(bike_get_bike_skin(purple), "@crf450v2013.png");
    bool warned = false;
    for (int k = 1; k <= 12; k++) {
        const MessageRing &r = g_message_ring;
        std::string m = r.slots[(r.next + MESSAGE_RING_SLOTS - k) % MESSAGE_RING_SLOTS];
        if (m == "Warning: Can't load @crf450v2013_frame-purple.qm or @skins/crf450v2013_frame-purple.qm")
            warned = true;
        if (m == "-")
            break;
    }
    EXPECT_TRUE(warned);

    // A refused name is the default skin.
    Bike *outside = make("@../../etc/x-y-z.png");
    ASSERT_TRUE(outside);
    EXPECT_STREQ(bike_get_bike_skin(outside), "@crf450v2013.png");
}

TEST_F(AssemblyGl, NumberPlateColoursAndTextureMemory)
{
    const uint32_t before = g_texture_memory.bytes;
    Bike *b = make("@skins/crf450v2013-blue-std.png"); // background (0, 0, 0.6), digits white
    ASSERT_TRUE(b);
    ASSERT_NE(b->parts.number_plate, 0u);
    std::vector<unsigned char> px = plate_pixels(b->parts.number_plate);
    // A texel of the background near the plate's corner (inside the transparent ring).
    const unsigned char *bg = &px[(2 * 128 + 2) * 4];
    EXPECT_EQ(bg[0], 0);
    EXPECT_EQ(bg[1], 0);
    EXPECT_EQ(bg[2], 153);
    bool white_digit = false;
    for (size_t i = 0; i < px.size(); i += 4)
        white_digit |= px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255 && px[i + 3] == 255;
    EXPECT_TRUE(white_digit);

    const uint32_t with_plate = g_texture_memory.bytes;
    EXPECT_GE(with_plate - before, (uint32_t)BIKE_NUMBER_PLATE_BYTES);
    bike_free(b);
    bikes.clear();
    EXPECT_EQ(g_texture_memory.bytes, with_plate - BIKE_NUMBER_PLATE_BYTES);

    // A bike whose plate was never uploaded lowers nothing, and the count never wraps below zero.
    bike_shutdown();
    ASSERT_TRUE(bike_startup());
    Bike *plain = make(nullptr);
    ASSERT_TRUE(plain);
    glDeleteTextures(1, &plain->parts.number_plate);
    plain->parts.number_plate = 0;
    const uint32_t now = g_texture_memory.bytes;
    bike_free(plain);
    bikes.clear();
    EXPECT_EQ(g_texture_memory.bytes, now);
    Bike *again = make(nullptr);
    ASSERT_TRUE(again);
    g_texture_memory.bytes = 100;
    bike_free(again);
    bikes.clear();
    EXPECT_EQ(g_texture_memory.bytes, 0u);
}

TEST_F(AssemblyGl, NormalAndSpecularMapsOnlyWithShaders)
{
    g_run_options.shaders_on = 0;
    Bike *off = make(nullptr);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->parts.bike_skin_normal, 0u);
    EXPECT_EQ(off->parts.wheels_specular, 0u);

    g_run_options.shaders_on = 1;
    Bike *on = make("@skins/crf450v2013-blue-std.png");
    ASSERT_TRUE(on);
    // The blue skin has no maps of its own: its normal map is the default's variant, its specular map
    // (which has no variant) is not found at all; the wheels use the plain maps.
    EXPECT_STREQ(texture_name(on->parts.bike_skin_normal), "@crf450v2013-blue_norm.png");
    EXPECT_EQ(on->parts.bike_skin_specular, 0u);
    EXPECT_STREQ(texture_name(on->parts.wheels_normal), "@wheels_norm.png");
    EXPECT_STREQ(texture_name(on->parts.wheels_specular), "@wheels_spec.png");
    Bike *plain = make(nullptr);
    ASSERT_TRUE(plain);
    EXPECT_STREQ(texture_name(plain->parts.bike_skin_specular), "@crf450v2013_spec.png");
    (void)last_message;
}
