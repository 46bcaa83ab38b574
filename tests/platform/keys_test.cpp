// Key names: the name table, the loose comparison, hex names, the game's default keys and the round trip.
#include "platform/window_internal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks the key-name table in both directions, along with the comparison and scancode map that
// feed it. Names go in through bind(), which folds a refusal into 0, a value no expected code
// uses, so one comparison covers both outcomes. Codes go the other way through wexl_button_name,
// and the round-trip test hands those names back to bind(). The scancode test starts one step
// earlier: its result is an offset that has to be added to WEXL_KEY_BASE before a name can be
// looked up.
int bind(const char *name)
{
    int code = 0;
    return wexl_bind_button(nullptr, &code, name) ? code : 0;
}

TEST(KeyNames, NamesTheDesignedCodes)
{
    // A hex name is an offset from 0x1000: "0x1c" gives 0x101C, the code "Enter" also gives, so
    // one key can answer to two names.
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"left shift", 0x102A},  {"LEFT_SHIFT", 0x102A}, {"Left\tShift", 0x102A}, {"0x1c", 0x101C},
        {"0x1C", 0x101C},        {"0x1ff", 0x11FF},      {"0x0", 0x1000},         {"Space", 0x1039},
        {" ", 0x1039},           {"space", 0x1039},      {"Close", 0xDEAD},       {"Mouse Left", 0x2000},
        {"mouse middle", 0x2001}, {"MOUSE_RIGHT", 0x2002}, {"Pause", 0x1045},     {"Num Lock", 0x1145},
        {"Keypad Enter", 0x111C}, {"Enter", 0x101C},     {"Q", 0x1010},           {"P", 0x1019},
        {"A", 0x101E},           {"L", 0x1026},          {"Z", 0x102C},           {"M", 0x1032},
        {"`", 0x1029},           {"\\", 0x102B},         {"Keypad *", 0x1037},    {"Right Ctrl", 0x111D},
        {"F11", 0x1057},         {"Delete", 0x1153},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bind(c.name), c.code) << '"' << c.name << '"';
}

TEST(KeyNames, RefusesWhatNamesNoKey)
{
    // Near misses of accepted spellings: "0x200" is one past the last offset 0x1ff, and the prefix
    // needs a small x although the digits may be capitals. The long entry has the value 0x1ff0, so
    // leading zeros must not hide a number that is out of range.
    const char *bad[] = {"left  shift", "0x200", "0x", "0x1g", "1c", "0X1c", "", "Left Shift ", "cursor-left",
                         "nosuchkey", "0x00000000000000000001ff0"};
    for (const char *b : bad)
        EXPECT_EQ(bind(b), 0) << '"' << b << '"';
}

TEST(KeyNames, GameDefaultsAndMenuKeys)
{
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        // control bindings
        {"left", 0x114B}, {"right", 0x114D}, {"x", 0x102D}, {"c", 0x102E}, {"v", 0x102F}, {"up", 0x1148},
        {"down", 0x1150}, {"z", 0x102C}, {"right ctrl", 0x111D}, {"b", 0x1030}, {"n", 0x1031}, {"m", 0x1032},
        {"pause", 0x1045}, {".", 0x1034}, {"\\", 0x102B}, {"/", 0x1035}, {"[", 0x101A}, {"]", 0x101B},
        {"t", 0x1014}, {"s", 0x101F},
        // menu keys
        {"enter", 0x101C}, {"keypad enter", 0x111C}, {"esc", 0x1001}, {"page up", 0x1149},
        {"page down", 0x1151},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bind(c.name), c.code) << '"' << c.name << '"';
}

TEST(KeyNames, EveryKeyCodeRoundTripsThroughItsName)
{
    // Two codes sharing a name could not both round-trip; the set reports which name is shared.
    std::set<std::string> seen;
    for (int code = WEXL_KEY_BASE; code <= WEXL_KEY_LAST; code++) {
        const char *name = wexl_button_name(nullptr, code);
        // Must stop the test here, because the lines below build a std::string from the pointer.
        ASSERT_NE(name, nullptr) << std::hex << code;
        EXPECT_EQ(bind(name), code) << std::hex << code << " \"" << name << '"';
        EXPECT_TRUE(seen.insert(name).second) << "duplicate name " << name;
    }
    // Close and the mouse buttons are checked apart from the loop over key codes, but obey the
    // same round trip.
    int specials[] = {WEXL_CLOSE, WEXL_MOUSE_LEFT, WEXL_MOUSE_MIDDLE, WEXL_MOUSE_RIGHT};
    for (int c : specials)
        EXPECT_EQ(bind(wexl_button_name(nullptr, c)), c);
    EXPECT_STREQ(wexl_button_name(nullptr, 0x1032), "M");
    EXPECT_STREQ(wexl_button_name(nullptr, 0x1039), "Space");
    // A code without a word for a name falls back to the hex form of its offset, which bind()
    // accepts.
    EXPECT_STREQ(wexl_button_name(nullptr, 0x1000), "0x0");
    EXPECT_STREQ(wexl_button_name(nullptr, 0x11FF), "0x1ff");
    EXPECT_EQ(wexl_button_name(nullptr, 'A'), nullptr);
    // One past 0x11FF, the highest key code, so there is no name, not even a hex one.
    EXPECT_EQ(wexl_button_name(nullptr, 0x1200), nullptr);
}

TEST(KeyNames, LooseComparison)
{
    EXPECT_EQ(loose_name_compare("Left Shift", "LEFT_SHIFT"), 0);
    EXPECT_EQ(loose_name_compare("a\nb", "A_B"), 0);
    EXPECT_EQ(loose_name_compare("", ""), 0);
    EXPECT_LT(loose_name_compare("abc", "abd"), 0);
    EXPECT_GT(loose_name_compare("abd", "ABC"), 0);
    // Blanks match one for one and runs are not collapsed, which is why "left  shift" is refused
    // above.
    EXPECT_NE(loose_name_compare("a  b", "a b"), 0);
    EXPECT_NE(loose_name_compare("ab", "abc"), 0);
    // Bytes above 0x7f compare as they are.
    EXPECT_EQ(loose_name_compare("\xc3\xa9", "\xc3\xa9"), 0);
    EXPECT_NE(loose_name_compare("\xc3\xa9", "\xc3\x89"), 0);
}

TEST(KeyNames, SdlScancodesMapToSetOneCodes)
{
    // Spot checks of the fixed table; every mapped code has a name that names it again.
    EXPECT_EQ(scan_code_for_sdl_scancode(4 /* A */), 0x01E);
    EXPECT_EQ(scan_code_for_sdl_scancode(40 /* Return */), 0x01C);
    EXPECT_EQ(scan_code_for_sdl_scancode(88 /* keypad Enter */), 0x11C);
    EXPECT_EQ(scan_code_for_sdl_scancode(72 /* Pause */), 0x045);
    EXPECT_EQ(scan_code_for_sdl_scancode(83 /* Num Lock */), 0x145);
    EXPECT_EQ(scan_code_for_sdl_scancode(228 /* right Ctrl */), 0x11D);
    EXPECT_EQ(scan_code_for_sdl_scancode(0), -1);
    EXPECT_EQ(scan_code_for_sdl_scancode(-5), -1);
    EXPECT_EQ(scan_code_for_sdl_scancode(100000), -1);
    for (int sc = 0; sc < 512; sc++) {
        int scan = scan_code_for_sdl_scancode(sc);
        if (scan < 0)
            continue;
        // Keeps the code within the named range; past it the name would be null and std::string
        // could not take it.
        ASSERT_LE(scan, 0x1FF);
        const char *name = wexl_button_name(nullptr, WEXL_KEY_BASE + scan);
        // rfind with start 0 returns 0 just when the name begins with "0x", the sign of the hex
        // fallback.
        EXPECT_NE(std::string(name).rfind("0x", 0), 0u) << "scancode " << sc << " has no name";
    }
}

}  // namespace
