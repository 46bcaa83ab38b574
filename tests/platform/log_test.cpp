// The log's opening rules, stamps and flush commands; the settings table; the clock, sleep, message box
// and mutexes.
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct LogFixture : testing::Test {
    std::string dir;
    void SetUp() override
    {
        wexl_log_reset_for_tests();
        wexl_options_reset_for_tests();
        unsetenv("WEXL_LOGFILE");
        unsetenv("WEXL_LOGFILE_FLAGS");
        dir = test_make_temp_dir("log");
    }
    void TearDown() override
    {
        wexl_log_reset_for_tests();
        wexl_log_set_commit_hook(nullptr);
        unsetenv("WEXL_LOGFILE");
        unsetenv("WEXL_LOGFILE_FLAGS");
        setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
        wexl_options_reset_for_tests();
    }
    std::string contents(const std::string &path)
    {
        std::string s;
        EXPECT_TRUE(test_read_file(path, &s)) << path;
        return s;
    }
    // The log text with every "[h:mm:ss.hh] " stamp taken out.
    static std::string unstamped(const std::string &s)
    {
        std::string out;
        size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '[' && (i == 0 || s[i - 1] == '\n')) {
                size_t end = s.find("] ", i);
                if (end != std::string::npos) {
                    i = end + 2;
                    continue;
                }
            }
            out += s[i++];
        }
        return out;
    }
};

TEST_F(LogFixture, NamingMessageOpensPathAndIsNotWritten)
{
    std::string path = dir + "/100%s.txt";
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    wexl_log("hello %d\n", 7);
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)),
              "Logfile \"" + path + "\" opened\nWEXL 0.31\nhello 7\n");
}

TEST_F(LogFixture, NamingThroughTheFormattedCallStillTakesTheRawText)
{
    std::string path = dir + "/50%d%s%n.txt";
    wexl_log_raw("");
    wexl_log_reset_for_tests();
    const char *text = strdup(("WEXL_LOGFILE=" + path).c_str());
    wexl_log(text, 0); // the path must not be formatted
    wexl_log("x\n");
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)), "Logfile \"" + path + "\" opened\nWEXL 0.31\nx\n");
    free((void *)text);
}

TEST_F(LogFixture, LaterNamingMessageIsNeverALine)
{
    std::string path = dir + "/env.txt";
    setenv("WEXL_LOGFILE", path.c_str(), 1);
    wexl_log("first\n");
    wexl_log_raw(("WEXL_LOGFILE=" + dir + "/other.txt").c_str());
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)), "Logfile \"" + path + "\" opened\nWEXL 0.31\nfirst\n");
}

TEST_F(LogFixture, EnvironmentWinsAndAppendPrefix)
{
    std::string path = dir + "/append.txt";
    ASSERT_TRUE(test_write_text(path, "old\n"));
    setenv("WEXL_LOGFILE", (">>" + path).c_str(), 1);
    wexl_log_raw(("WEXL_LOGFILE=" + dir + "/ignored.txt").c_str());
    wexl_log("new\n");
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)), "old\nLogfile \"" + path + "\" opened\nWEXL 0.31\nnew\n");
    std::string ignored;
    EXPECT_FALSE(test_read_file(dir + "/ignored.txt", &ignored));
}

TEST_F(LogFixture, FlagsReplaceTheMode)
{
    std::string path = dir + "/flags.txt";
    ASSERT_TRUE(test_write_text(path, "kept\n"));
    setenv("WEXL_LOGFILE", (">" + path).c_str(), 1);
    setenv("WEXL_LOGFILE_FLAGS", "a", 1);
    wexl_log("line\n");
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)), "kept\nLogfile \"" + path + "\" opened\nWEXL 0.31\nline\n");
}

TEST_F(LogFixture, OrdinaryFirstLineLeavesNoLog)
{
    wexl_log("nobody hears this\n");
    std::string path = dir + "/late.txt";
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    wexl_log("nor this\n");
    std::string s;
    EXPECT_FALSE(test_read_file(path, &s));
}

TEST_F(LogFixture, ClosedLogDropsLinesAndNeverReopens)
{
    std::string path = dir + "/closed.txt";
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    wexl_log(nullptr);
    wexl_log("after close\n");
    EXPECT_EQ(contents(path).find("after close"), std::string::npos);
}

static int s_commits;
static void count_commit() { s_commits++; }

TEST_F(LogFixture, FlushCommands)
{
    std::string path = dir + "/flush.txt";
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    wexl_log_set_commit_hook(count_commit);
    s_commits = 0;
    wexl_log("a\n");
    EXPECT_EQ(s_commits, 1);
    wexl_log("\x13NOFLUSH");
    wexl_log("b\n");
    EXPECT_EQ(s_commits, 1);
    wexl_log("\x13noflush");
    wexl_log("\x13" "flush");
    wexl_log("c\n");
    EXPECT_EQ(s_commits, 1) << "command words are case-sensitive";
    wexl_log("\x13" "FLUSH");
    wexl_log("d\n");
    EXPECT_EQ(s_commits, 2);
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)), "Logfile \"" + path + "\" opened\nWEXL 0.31\na\nb\nc\nd\n");
}

TEST(LogStamp, HoursMinutesSecondsHundredths)
{
    struct Case {
        int64_t ms;
        const char *stamp;
    } cases[] = {
        {3725500, "[1:02:05.50] "},
        {0, "[0:00:00.00] "},
        {59999, "[0:00:59.99] "},
        {90000000, "[25:00:00.00] "},
    };
    for (const Case &c : cases) {
        char out[48];
        wexl_format_stamp(out, sizeof out, c.ms);
        EXPECT_STREQ(out, c.stamp) << c.ms;
    }
}

struct OptionsFixture : LogFixture {
    std::string log_path;
    void use(const char *options)
    {
        log_path = dir + "/options-log.txt";
        wexl_log_raw(("WEXL_LOGFILE=" + log_path).c_str());
        setenv("WEXL_OPTIONS", options, 1);
        wexl_options_reset_for_tests();
    }
    int complaints(const char *name)
    {
        wexl_log_close();
        std::string s = contents(log_path), line = std::string("unrecognized setting for ") + name + "\n";
        int n = 0;
        for (size_t at = s.find(line); at != std::string::npos; at = s.find(line, at + 1))
            n++;
        return n;
    }
};

TEST_F(OptionsFixture, BooleanWords)
{
    use("[a:yes][b:on][c:no][d:off][e:maybe][f:YES]");
    EXPECT_EQ(wexl_option_bool("a", 0), 1);
    EXPECT_EQ(wexl_option_bool("b", 0), 1);
    EXPECT_EQ(wexl_option_bool("c", 1), 0);
    EXPECT_EQ(wexl_option_bool("d", 1), 0);
    EXPECT_EQ(wexl_option_bool("e", 1), 1);
    EXPECT_EQ(wexl_option_bool("f", 0), 0);
    EXPECT_EQ(wexl_option_bool("missing", 1), 1);
    EXPECT_EQ(complaints("e"), 1);
}

TEST_F(OptionsFixture, Numbers)
{
    use("[sound-rate:44100][neg: -5][open:123][bad:]][plus:+7");
    EXPECT_EQ(wexl_option_int("sound-rate", 22050), 44100);
    EXPECT_EQ(wexl_option_int("neg", 0), -5);
    EXPECT_EQ(wexl_option_int("open", 0), 123);
    EXPECT_EQ(wexl_option_int("bad", 22050), 22050);
    EXPECT_EQ(wexl_option_int("plus", 0), 7);
    EXPECT_EQ(wexl_option_int("none", 9), 9);
    EXPECT_EQ(complaints("bad"), 1);
}

TEST_F(OptionsFixture, KeysAreCutAtSixtyCharacters)
{
    std::string sixty(60, 'k');
    use(("[" + sixty + ":yes]").c_str());
    EXPECT_EQ(wexl_option_bool((sixty + "tail-ignored").c_str(), 0), 1);
    EXPECT_EQ(wexl_option_bool(sixty.substr(1).c_str(), 0), 0);
}

TEST_F(OptionsFixture, ExactCaseSensitiveKey)
{
    use("[Dsnd:no][dsnd:no]");
    EXPECT_EQ(wexl_option_bool("dsnd", 1), 0);
    use("[Dsnd:no]");
    EXPECT_EQ(wexl_option_bool("dsnd", 1), 1);
}

TEST(Clock, MillisecondResolutionAndSleep)
{
    int s, us;
    EXPECT_EQ(wexl_time(&s, &us), 1);
    EXPECT_EQ(us % 1000, 0);
    EXPECT_LT(us, 1000000);

    int64_t start = wexl_time_ms();
    wexl_sleep(0, 500);
    EXPECT_GE(wexl_time_ms(), start + 1) << "half a millisecond waits for the clock to tick";

    start = wexl_time_ms();
    wexl_sleep(0, 25000);
    int64_t took = wexl_time_ms() - start;
    EXPECT_GE(took, 25);
    EXPECT_LT(took, 200);
}

TEST(MessageBox, FallsBackToStandardErrorAndCuts)
{
    setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
    wexl_options_reset_for_tests();
    std::string text(2000, 'x');
    testing::internal::CaptureStderr();
    wexl_message_box("Title", "%s", text.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Title: " + std::string(1023, 'x') + "\n");
}

TEST(LastError, KeepsTheText)
{
    static const char text[] = "device lost";
    wexl_error(text);
    EXPECT_EQ(wexl_last_error(), text);
}

TEST(Mutex, RecursiveAndExclusive)
{
    WexlMutex *m = mutex_create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mutex_lock(m), 1);
    EXPECT_EQ(mutex_lock(m), 1) << "the owner may lock again";
    int counter = 0;
    std::thread other([&] {
        mutex_lock(m);
        counter++;
        mutex_unlock(m);
    });
    wexl_sleep(0, 20000);
    EXPECT_EQ(counter, 0) << "held twice, released once: still held";
    mutex_unlock(m);
    EXPECT_EQ(counter, 0);
    mutex_unlock(m);
    other.join();
    EXPECT_EQ(counter, 1);
    mutex_close(m);
}

TEST(WexlArrayAppend, DoublesAndZeroFills)
{
    WexlArray a{nullptr, 0, 0, (int)sizeof(int)};
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(array_append(&a, &i), 1);
    ASSERT_EQ(array_append(&a, nullptr), 1);
    EXPECT_EQ(a.count, 41);
    EXPECT_EQ(a.capacity, 64);
    EXPECT_EQ(((int *)a.data)[39], 39);
    EXPECT_EQ(((int *)a.data)[40], 0);
    free(a.data);
}

} // namespace
