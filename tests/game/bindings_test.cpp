// Control bindings: the capture of a key or an axis, the mapping onto the control channels and the
// reading of an axis binding.
#include "core/globals.h"
#include "game/bindings.h"
#include "game/settings.h"
#include "game/shell.h"
#include "platform/wexl.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Named keys are coded as WEXL_KEY_BASE plus an offset, apart from plain character codes such as
// the 'q' used below.
const int k_esc = WEXL_KEY_BASE + 0x01;
const int k_key_x = WEXL_KEY_BASE + 0x2D;

// g_binding_capture is a global that points into g_settings, so each test starts from reset
// settings and ends its capture afterwards; one left running would carry over into the next test.
struct Capture : testing::Test {
    void SetUp() override
    {
        settings_reset();
        shell_reset();
        g_key_codes[MENU_KEY_ESC] = k_esc;
        g_window = nullptr;
    }
    void TearDown() override { binding_capture_end(); }
    ControlBinding &throttle() { return g_settings.bindings[BINDING_THROTTLE]; }
};

TEST_F(Capture, AKeyPressBindsItsNameAndEndsTheCapture)
{
    // Starting from an axis binding lets the test show that a key press clears axis_name, so a
    // binding holds a key or an axis and not both.
    parse_binding(&throttle(), "(0.1,0.9)Pad axis 1");
    binding_capture_start(&throttle());
    EXPECT_EQ(binding_capture_key(k_key_x, 0), 0) << "a release is not the capture's";
    // A result of 1 means the event was used up, not that something was bound: the capture keeps
    // waiting for a named key.
    EXPECT_EQ(binding_capture_key('q', 1), 1) << "a character without a name is swallowed";
    EXPECT_EQ(g_binding_capture, &throttle());
    EXPECT_EQ(binding_capture_key(k_key_x, 1), 1);
    EXPECT_EQ(g_binding_capture, nullptr);
    EXPECT_STREQ(throttle().key_name, wexl_button_name(nullptr, k_key_x));
    EXPECT_EQ(throttle().button_code, k_key_x);
    EXPECT_EQ(throttle().axis_name, nullptr);
    EXPECT_EQ(binding_capture_key(k_key_x, 1), 0) << "no capture runs";
}

TEST_F(Capture, EscCancelsAndLeavesTheBinding)
{
    g_run_options.verbose = 1;
    LogCapture log;
    binding_capture_start(&throttle());
    EXPECT_EQ(binding_capture_key(k_esc, 1), 1);
    g_run_options.verbose = 0;
    EXPECT_EQ(g_binding_capture, nullptr);
    // "x" is the default throttle key that settings_reset put there; a cancel must not touch it.
    EXPECT_STREQ(throttle().key_name, "x");
    EXPECT_TRUE(log.has("Done watching pots"));
}

TEST_F(Capture, TheAxisMovedFurthestFromRestBindsInItsDirection)
{
    const char *names[] = {"Pad axis 0", "Pad axis 1", "Pad axis 2", nullptr};
    // Distance counts without its sign: -20000 beats 19000, and the negative direction then shows
    // in both ends of the range. The threshold is half of 32768, so 17000 binds and 16384 does
    // not.
    struct Case {
        int raw[3];
        int bound;
        const char *axis;
        float lo, hi;
    } cases[] = {
        {{1000, -20000, 19000}, 1, "Pad axis 1", -0.0625f, -0.9375f},
        {{1000, 17000, -17000}, 1, "Pad axis 1", 0.0625f, 0.9375f}, // the first of equal ones
        {{0, 0, 32767}, 1, "Pad axis 2", 0.0625f, 0.9375f},
        {{16384, -16384, 0}, 0, nullptr, 0, 1}, // exactly half way is not enough
    };
    for (const Case &c : cases) {
        settings_reset();
        binding_capture_start(&throttle());
        EXPECT_EQ(binding_capture_take_axis(names, c.raw, 3), c.bound);
        const ControlBinding &b = throttle();
        EXPECT_STREQ(b.axis_name ? b.axis_name : "(null)", c.axis ? c.axis : "(null)");
        // A miss keeps the default key and leaves the capture running, hence the explicit end at
        // the bottom of the loop.
        EXPECT_EQ(b.key_name == nullptr, c.bound == 1);
        EXPECT_EQ(b.lo, c.lo);
        EXPECT_EQ(b.hi, c.hi);
        EXPECT_EQ(g_binding_capture == nullptr, c.bound == 1);
        binding_capture_end();
    }
}

TEST_F(Capture, ACapturedAxisReadsZeroAtRestAndOneAtTheEndItWasMovedTo)
{
    const char *names[] = {"Trigger", nullptr};
    int raw[] = {-30000};
    binding_capture_start(&throttle());
    ASSERT_EQ(binding_capture_take_axis(names, raw, 1), 1);
    // The raw value is divided by 32768 and mapped from the captured range -0.0625 to -0.9375 onto
    // 0 to 1. So -2048 is -0.0625 and gives 0, -16384 is -0.5 and gives 0.4375 / 0.875 = 0.5, and
    // -30720 is -0.9375 and gives 1. Values past either end are clamped, which makes the opposite
    // direction read 0.
    struct Case {
        int raw;
        float value;
    } cases[] = {{0, 0}, {-2048, 0}, {-16384, (0.5f - 0.0625f) / 0.875f}, {-30720, 1}, {-32767, 1}, {32767, 0}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(binding_axis_value(&throttle(), c.raw), c.value) << c.raw;
}

TEST(ControlMapping, TwelveBindingsFeedTheNineChannels)
{
    settings_reset();
    // The extra entry holds the terminator, whose null binding is checked after the loop.
    ControlMapping table[CONTROL_MAPPING_ENTRIES + 1];
    control_mapping_init(table);
    // Opposed controls share one channel with opposite weights, as Left and Right do on channel 0,
    // which is how twelve rows fit into channels 0 to 8.
    struct Row {
        const char *label;
        int channel;
        float weight;
    } rows[] = {
        {"Left", 0, 1},        {"Right", 0, -1},      {"Throttle", 1, 1},     {"Front Brake", 2, 1},
        {"Rear Brake", 3, 1},  {"Upshift", 4, 1},     {"Downshift", 4, -1},   {"Clutch", 5, 1},
        {"Sit/Dab", 6, 1},     {"Back up", 7, 1},     {"Lean Forward", 8, -1}, {"Lean Backward", 8, 1},
    };
    for (int i = 0; i < CONTROL_MAPPING_ENTRIES; i++) {
        EXPECT_STREQ(table[i].binding->label, rows[i].label);
        EXPECT_EQ(table[i].channel, rows[i].channel);
        EXPECT_EQ(table[i].weight, rows[i].weight);
        EXPECT_EQ(table[i].value, 0);
    }
    EXPECT_EQ(table[CONTROL_MAPPING_ENTRIES].binding, nullptr);
    EXPECT_STREQ(table[8].binding->key_name, "right ctrl");
}

} // namespace
