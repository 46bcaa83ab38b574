// Setting widget records from texts: exact option texts, numbers read as "%f" and clamped, text
// fields cut to their capacity and zero-filled behind the text.
#include "game/widget_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fills cycler, slider, text field and integer variables from texts and checks both the returned
// flag and what is left in the record. A text that can't be used returns 0 and leaves the old
// value, so each record starts from a value that would show a change. Numbers outside a slider's
// range still count as read and return 1.
const char *const k_options[] = {"No", "Yes", "Always"};

TEST(WidgetValues, CyclerTakesOnlyTheExactOptionText)
{
    struct Case {
        const char *text;
        int result, index;
    } cases[] = {
        {"Always", 1, 2}, {"No", 1, 0}, {"yes", 0, 1}, {"Yes ", 0, 1}, {"", 0, 1}, {nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        // Starts at index 1, so a refused text must leave "Yes" chosen: "yes" fails on case and
        // "Yes " on the trailing blank, and neither falls back to option 0.
        CyclerWidget w{"Compress", k_options, 3, 1, {}};
        EXPECT_EQ(ui_cycler_set_by_text(&w, c.text), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(w.index, c.index) << (c.text ? c.text : "null");
    }
    CyclerWidget empty{"Track", nullptr, 0, 0, {}};
    EXPECT_EQ(ui_cycler_set_by_text(&empty, "x"), 0);
    EXPECT_STREQ(ui_cycler_text(&empty), "");
    CyclerWidget outside{"Compress", k_options, 3, 7, {}};
    EXPECT_STREQ(ui_cycler_text(&outside), "");
}

TEST(WidgetValues, SliderReadsANumberClampedToItsRange)
{
    struct Case {
        const char *text;
        int result;
        double value;
    } cases[] = {
        {"90", 1, 90},        {"  45.5", 1, 45.5},   {"90abc", 1, 90},   {"abc", 0, 110}, {"", 0, 110},
        {"500", 1, 170},      {"-3", 1, 10},         {"1e39", 1, 170},   {"-inf", 1, 10}, {"nan", 0, 110},
        {"0x1p6", 1, 64},     {"12,5", 1, 12},
    };
    for (const Case &c : cases) {
        SliderWidget s{"Field Of View", 110, 1, 10, 170, {}, 0, 0};
        EXPECT_EQ(ui_slider_set_by_text(&s, c.text), c.result) << c.text;
        EXPECT_EQ(s.value, c.value) << c.text;
    }
    // The number and the range are taken in single precision.
    SliderWidget share{"Rider Mass Distribution", 0.4, 0.01, 0.33, 0.5, {}, 0, 0};
    EXPECT_EQ(ui_slider_set_by_text(&share, "0.1"), 1);
    // 0.1 lies below the minimum 0.33, and the clamped result is 0.33 rounded to float and widened
    // again, which differs from the double 0.33.
    EXPECT_EQ(share.value, (double)0.33f);
    EXPECT_EQ(ui_slider_set_by_text(&share, "0.41"), 1);
    EXPECT_EQ(share.value, (double)0.41f);
}

TEST(WidgetValues, TextFieldKeepsTheFirstCapacityCharactersAndZerosTheRest)
{
    char buffer[5];
    // Filled with 'z' so that a byte left unwritten shows. The capacity is 4 and the buffer 5,
    // which leaves one byte for the closing zero.
    memset(buffer, 'z', sizeof buffer);
    TextFieldWidget f{"Number", 4, buffer, 2, 1, {}};
    EXPECT_EQ(ui_text_field_set(&f, "123456"), 1);
    EXPECT_EQ(std::string(buffer, 5), std::string("1234\0", 5));
    EXPECT_EQ(ui_text_field_set(&f, "9"), 1);
    EXPECT_EQ(std::string(buffer, 5), std::string("9\0\0\0\0", 5));
    // Setting a text doesn't move the cursor: it stays at 2 although "9" has one character.
    EXPECT_EQ(f.cursor, 2);
    EXPECT_EQ(ui_text_field_set(&f, nullptr), 1);
    EXPECT_EQ(buffer[0], 0);
}

TEST(WidgetValues, IntegersReadLikeD)
{
    struct Case {
        const char *text;
        int result, value;
    } cases[] = {
        {"640", 1, 640}, {" -7x", 1, -7}, {"x7", 0, 99}, {"", 0, 99}, {"99999999999", 0, 99}, {"+12", 1, 12},
    };
    for (const Case &c : cases) {
        // 99 must survive a text without a leading number and also 99999999999, which doesn't fit
        // an int.
        int v = 99;
        EXPECT_EQ(text_read_int(c.text, &v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

} // namespace
