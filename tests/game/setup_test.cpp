// The bike setup: the Stability preset table, the keys of the setup block with their special cases,
// the skin choices of the chosen model, the setup file round trip and the copy the bike code reads.
#include "bike/bike_setup.h"
#include "core/core.h"
#include "core/stream.h"
#include "game/settings.h"
#include "game/setup.h"
#include "tests/support/folders.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds setup keys as text to parse_setup_key, or through setup files, and checks the two places
// where the values end up. The widgets in g_settings.setup hold the sliders, choices and texts,
// and g_bike_setup is the copy the bike code reads. The fixture puts the settings back to their
// defaults in SetUp, so tests do not see each other's changes. Within a test the order of keys
// matters, because stability rewrites the handling sliders.
SetupRecords &setup()
{
    return g_settings.setup;
}

struct Setup : FreshFoldersTest {
    void SetUp() override
    {
        FreshFoldersTest::SetUp();
        settings_reset();
    }
};

// The fifteen handling sliders in the order of the preset table.
double handling(int i)
{
    // The order must match the columns of expect in the preset test, and i must stay below
    // STABILITY_PRESET_SLIDERS, as nothing checks it here.
    const SliderWidget *s[] = {&setup().leveling, &setup().roll_damping, &setup().roll_limit_angle,
                               &setup().roll_limit_factor, &setup().steering_damping, &setup().steering_strength,
                               &setup().direct_steering, &setup().max_steering_force, &setup().slow_damping_speed,
                               &setup().slow_damping_factor, &setup().land_damping_falloff,
                               &setup().land_damping_factor, &setup().full_lock_speed,
                               &setup().restricted_lock_speed, &setup().restricted_lock};
    return s[i]->value;
}

TEST_F(Setup, StabilityPresetsTheHandlingSliders)
{
    struct Case {
        const char *value;
        double expect[STABILITY_PRESET_SLIDERS];
    } cases[] = {
        {"100", {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25, 2, 10, 50, 5}},
        {"250", {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25, 2, 10, 50, 5}}, // the slider clamps first
        {"50", {20, 65, 42.5, 21, 45, 75, 1, 400, 40, 1.75, 0.25, 2, 10, 50, 7.5}},
        {"0", {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1, 10, 50, 45}},
        {"20", {20, 50, 45, 5, 45, 75, 1, 400, 40, 1, 0.125, 1.5, 10, 50, 15}},
        {"-5", {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1, 10, 50, 45}},
    };
    for (const Case &c : cases) {
        // Reset first, so a slider the preset fails to set shows its default and not the value of
        // the case before.
        settings_reset();
        EXPECT_EQ(parse_setup_key("stability", c.value), 1);
        for (int i = 0; i < STABILITY_PRESET_SLIDERS; i++)
            EXPECT_FLOAT_EQ(handling(i), c.expect[i]) << "stability " << c.value << ", slider " << i;
    }
    // Stability 100 gives Direct Steering exactly 0, and the bike code sees it.
    parse_setup_key("stability", "100");
    EXPECT_EQ(setup().direct_steering.value, 0.0);
    EXPECT_EQ(g_bike_setup.direct_steering, 0.0);
    EXPECT_EQ(g_bike_setup.roll_damping, 80.0);
}

TEST_F(Setup, AStabilityThatDoesNotReadChangesNothing)
{
    parse_setup_key("stability", "40");
    parse_setup_key("roll_damping", "33");
    // The 1 says the key is known, not that the value was taken. The preset must not run again
    // either, or roll_damping would lose its 33.
    EXPECT_EQ(parse_setup_key("stability", "firm"), 1);
    EXPECT_EQ(setup().stability.value, 40);
    EXPECT_EQ(setup().roll_damping.value, 33);
    // The handling lines of a written setup follow "stability" and win over its preset.
    ASSERT_TRUE(test_write_text(home + "mine", "stability=100\nroll_damping=33\n"));
    ASSERT_EQ(setup_read_file("@mine"), 1);
    EXPECT_EQ(setup().roll_damping.value, 33);
    // Shows that the preset did run: stability 100 alone sets roll_damping to 80 and
    // direct_steering to 0, and the later line changed just the first.
    EXPECT_EQ(setup().direct_steering.value, 0);
}

TEST_F(Setup, KeysAreExactAndCountEvenWhenTheValueIsBad)
{
    struct Case {
        const char *key, *value;
        int result;
    } cases[] = {
        {"fov", "90", 0},          {"Bike", "kx125", 0},       {"front_brake", "normal", 1},
        {"front_brake", "Normal", 1}, {"name", "A very long name that goes on and on past sixty-three characters", 1},
        {"number", "12345", 1},    {"max_dab_speed", "fast", 1}, {"bike", "nosuchbike", 1},
    };
    // There is no reset between cases, so the checks below see the setup after the whole run.
    // Known keys with bad values count as 1, while fov and Bike, which are no setup keys, give 0.
    for (const Case &c : cases)
        EXPECT_EQ(parse_setup_key(c.key, c.value), c.result) << c.key << "=" << c.value;
    EXPECT_EQ(setup().front_brake.index, 0);
    EXPECT_EQ(std::string(setup().name.text), std::string("A very long name that goes on and on past sixty-three characters").substr(0, 63));
    // 12345 is cut to its first three characters.
    EXPECT_STREQ(setup().number.text, "123");
    EXPECT_EQ(setup().max_dab_speed.value, 20);
    EXPECT_STREQ(ui_cycler_text(&setup().bike), "450sxf(2013)");
}

TEST_F(Setup, AModelAliasSelectsItsModelAndResetsBikeGraphics)
{
    for (const char *name : {"crf250-red.png", "crf250-blue.png", "crf250-red_norm.png", "kx125-alt1.png"})
        ASSERT_TRUE(test_write_text(data + name, "x"));
    vfs_reset_for_tests();
    setup_list_skins();
    parse_setup_key("bike", "kx125");
    // The choices are default and alt1. Index 1 is chosen next so that the later change of model
    // has something to reset.
    ASSERT_EQ(setup().bike_texture.count, 2);
    setup().bike_texture.index = 1;
    EXPECT_STREQ(setup_skin_path(&setup().bike_texture), "@kx125-alt1.png");
    parse_setup_key("bike", "crf250");
    EXPECT_STREQ(ui_cycler_text(&setup().bike), "crf250(2008)");
    EXPECT_EQ(setup().bike_texture.index, 0);
    // The three are default, red and blue: crf250-red_norm.png is no choice of its own.
    EXPECT_EQ(setup().bike_texture.count, 3);
    EXPECT_STREQ(ui_cycler_text(&setup().bike_texture), "default");
    EXPECT_EQ(setup_skin_path(&setup().bike_texture), nullptr);
    EXPECT_EQ(parse_setup_key("bike_texture", "red"), 1);
    EXPECT_STREQ(setup_skin_path(&setup().bike_texture), "@crf250-red.png");
    char prefix[64];
    setup_model_skin_prefix("yz250f_se(2006)", prefix, sizeof prefix);
    EXPECT_STREQ(prefix, "yz250f_se-");
    setup_model_skin_prefix("450sxf(2013)", prefix, sizeof prefix);
    // The year is not dropped for every model: 2013 stays in this prefix as v2013, while
    // yz250f_se(2006) above loses its year.
    EXPECT_STREQ(prefix, "450sxfv2013-");
}

TEST_F(Setup, ASetupFileReadsBackAsItWasWritten)
{
    parse_setup_key("bike", "yz125");
    parse_setup_key("number", "42");
    parse_setup_key("stability", "70");
    parse_setup_key("stop_wheelies", "Front Only");
    parse_setup_key("rider_mass_distribution", "0.47");
    parse_setup_key("front_sprocket_adjustment", "-1");
    ASSERT_EQ(setup_write_file("@setups/mine"), 1);
    std::string first;
    ASSERT_TRUE(test_read_file(home + "setups/mine", &first));
    EXPECT_EQ(first.compare(0, 19, "bike=yz125\nname=Joe"), 0);
    EXPECT_NE(first.find("\nstop_wheelies=Front Only\n"), std::string::npos);
    EXPECT_NE(first.find("\nrider_mass_distribution=0.470000\n"), std::string::npos);
    int lines = 0;
    for (char c : first)
        lines += c == '\n';
    // Line feeds are counted, so a key left out or a last line without its line feed would both
    // fail.
    EXPECT_EQ(lines, SETUP_KEY_COUNT);

    // Without the reset the read could do nothing and the checks would still pass on the values
    // left from parse_setup_key.
    settings_reset();
    ASSERT_EQ(setup_read_file("@setups/mine"), 1);
    EXPECT_EQ(g_bike_setup.stop_wheelies, 2);
    EXPECT_EQ(g_bike_setup.front_sprocket_adjustment, -1);
    ASSERT_EQ(setup_write_file("@setups/mine"), 1);
    std::string second;
    ASSERT_TRUE(test_read_file(home + "setups/mine", &second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(setup_read_file("@setups/none"), 0);
}

} // namespace
