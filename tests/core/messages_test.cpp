// The message ring and print_message: what the log gets and what the ring keeps.
#include "core/core.h"
#include "core/globals.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// Sends messages through print_message and compares the ring's slots and counters, or the log
// file's text, with expected values. SetUp points the log at a file in a temporary folder, empties
// the ring and holds g_now at 100, so deadlines come out as fixed numbers. The tests move the
// clock by setting g_now; log_text closes the log before reading it, so it belongs after the last
// print.
struct RingFixture : testing::Test {
    std::string log_path;
    void SetUp() override
    {
        wexl_log_reset_for_tests();
        log_path = test_make_temp_dir("ring") + "/log.txt";
        wexl_log_raw(("WEXL_LOGFILE=" + log_path).c_str());
        g_message_ring = MessageRing{};
        g_message_ring.line_limit = 5;
        message_ring_clear();
        g_now = 100.0;
    }
    void TearDown() override { wexl_log_reset_for_tests(); }
    // The log without its two opening lines and without stamps.
    std::string log_text()
    {
        wexl_log_close();
        std::string s;
        EXPECT_TRUE(test_read_file(log_path, &s));
        s = std::regex_replace(s, std::regex("\\[[0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9]{2}\\] "), "");
        for (int i = 0; i < 2; i++)
            s = s.substr(s.find('\n') + 1);
        return s;
    }
};

TEST_F(RingFixture, LogLineEndings)
{
    print_message("plain");
    print_message("ends\n");
    print_message("");
    print_message("\033[31mred\033[0m\n");
    print_message("100% sure");
    // The reset follows the red line's own newline, so it stands in front of the next message.
    // Text that ends in a newline gets no second one, and the percent sign comes through as plain
    // text.
    EXPECT_EQ(log_text(), "plain\nends\n\n\033[31mred\033[0m\n\033[0m100% sure\n");
    EXPECT_STREQ(g_message_ring.slots[3], "\033[31mred\033[0m\n") << "the ring keeps the text without the reset";
}

TEST_F(RingFixture, SlotCutAt127)
{
    std::string t127(127, 'a'), t200(200, 'b');
    print_message(t127.c_str());
    print_message(t200.c_str());
    EXPECT_EQ(std::string(g_message_ring.slots[0]), t127);
    EXPECT_EQ(std::string(g_message_ring.slots[1]), std::string(127, 'b'));
    EXPECT_NE(log_text().find(t200 + "\n"), std::string::npos) << "the log gets the whole text";
}

TEST_F(RingFixture, WrapsAtSlotThousandAndLimitsVisibleLines)
{
    for (int i = 0; i < 1000; i++)
        print_message(("m" + std::to_string(i)).c_str());
    // Messages 0 to 999 fill slots 0 to 999, which brings the write position back to 0.
    EXPECT_EQ(g_message_ring.next, 0);
    EXPECT_EQ(g_message_ring.visible_lines, 5);
    print_message("newest");
    EXPECT_STREQ(g_message_ring.slots[0], "newest");
    EXPECT_STREQ(g_message_ring.slots[999], "m999");
    EXPECT_EQ(g_message_ring.next, 1);
    EXPECT_DOUBLE_EQ(g_message_ring.deadline, 102.0);
}

TEST_F(RingFixture, LinesRetireOneByOneAfterTheDeadline)
{
    for (int i = 0; i < 6; i++)
        print_message("x");
    EXPECT_EQ(g_message_ring.visible_lines, 5);
    g_now = 101.9;
    message_ring_expire();
    EXPECT_EQ(g_message_ring.visible_lines, 5);
    g_now = 102.5;
    message_ring_expire();
    EXPECT_EQ(g_message_ring.visible_lines, 4);
    // Printing at 100 set the deadline to 102. Retiring a line at 102.5 moves it five seconds on,
    // so another call at the same time retires nothing.
    EXPECT_DOUBLE_EQ(g_message_ring.deadline, 107.5);
    message_ring_expire();
    EXPECT_EQ(g_message_ring.visible_lines, 4);
}

} // namespace
