// The log's opening rules, stamps, flush commands, commits to disk and writers on several threads; the
// settings table; the clock, sleep, message box and mutexes.
#include "core/core.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the log through real files and reads them back, then covers the settings, clock, message
// box, mutex and array helpers. A typical log test names a file by message or by WEXL_LOGFILE,
// writes lines, closes and compares the text with its stamps removed. The log's state and the
// parsed settings outlive a test, so the fixture resets both before and after it. Two hooks tell a
// line handed to the kernel from a request that the disk hold the file. The settings tests build
// on the log fixture because a complaint about a bad value shows up as a log line.
struct LogFixture : testing::Test {
    std::string dir;
    void SetUp() override
    {
        wexl_log_reset_for_tests();
        wexl_options_reset_for_tests();
        // A value inherited from the shell would win over the naming messages the tests send.
        unsetenv("WEXL_LOGFILE");
        unsetenv("WEXL_LOGFILE_FLAGS");
        dir = test_make_temp_dir("log");
    }
    void TearDown() override
    {
        wexl_log_reset_for_tests();
        wexl_log_set_commit_hook(nullptr);
        wexl_log_set_sync_hook(nullptr);
        unsetenv("WEXL_LOGFILE");
        unsetenv("WEXL_LOGFILE_FLAGS");
        // Left set on purpose after the test, so that later tests do not put up a window; the
        // reset follows so that the next lookup reads this text.
        setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
        wexl_options_reset_for_tests();
    }
    // Can be called while the log is still open. A file that can't be read is recorded as a
    // failure and yields an empty text, so the caller carries on.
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
            // A bracket counts as a stamp just at the start of a line. After a stamp is skipped
            // the previous character is a space, so "[0:00:01.20] [x] y" becomes "[x] y" and the
            // message keeps its own bracket.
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
    // The %s would be altered or read a missing argument if the path were ever used as a format.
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
    // Undoes the raw call above, so that the naming message is again the first thing the log
    // receives.
    wexl_log_reset_for_tests();
    const char *text = strdup(("WEXL_LOGFILE=" + path).c_str());
    // Formatted, %d would take the 0, and %s and %n would then use arguments that were not passed.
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
    // The log is already open on the environment's path, so this message neither switches files
    // nor appears as text.
    wexl_log_raw(("WEXL_LOGFILE=" + dir + "/other.txt").c_str());
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)), "Logfile \"" + path + "\" opened\nWEXL 0.31\nfirst\n");
}

TEST_F(LogFixture, EnvironmentWinsAndAppendPrefix)
{
    std::string path = dir + "/append.txt";
    ASSERT_TRUE(test_write_text(path, "old\n"));
    // The ">>" asks for appending and is not part of the name: the banner shows the bare path and
    // "old" survives.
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
    // The ">" prefix alone would start the file afresh; that "kept" survives shows the flags
    // overriding it.
    setenv("WEXL_LOGFILE_FLAGS", "a", 1);
    wexl_log("line\n");
    wexl_log_close();
    EXPECT_EQ(unstamped(contents(path)), "kept\nLogfile \"" + path + "\" opened\nWEXL 0.31\nline\n");
}

TEST_F(LogFixture, OrdinaryFirstLineLeavesNoLog)
{
    // With no file named yet, this first line settles that there is no log, and the naming message
    // below comes too late to open one.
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
    // A null format closes the log, so the file can be read without a further close.
    wexl_log(nullptr);
    wexl_log("after close\n");
    EXPECT_EQ(contents(path).find("after close"), std::string::npos);
}

// Plain ints are enough, since the tests that install the counting hooks log from a single thread.
// They keep their values between tests and have to be zeroed before use.
static int s_commits;
static void count_commit() { s_commits++; }
static int s_syncs;
static void count_sync() { s_syncs++; }

// Lines reach the kernel as they are written: another reader of the file sees them while the log is
// still open. Under "NOFLUSH" they are held back until "FLUSH"; the disk is asked to hold the file
// only at close.
TEST_F(LogFixture, FlushCommandsAndCommitToDiskAtClose)
{
    std::string path = dir + "/flush.txt";
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    wexl_log_set_commit_hook(count_commit);
    wexl_log_set_sync_hook(count_sync);
    // Zeroed after the log is opened, so writing the banner is not counted.
    s_commits = 0;
    s_syncs = 0;
    // Reads the file anew at each call, so it finds just what has left the log's own buffer. The
    // "] " in the searches ties a letter to the end of its stamp.
    auto seen = [&](const char *line) { return contents(path).find(line) != std::string::npos; };
    wexl_log("a\n");
    EXPECT_TRUE(seen("] a\n"));
    EXPECT_EQ(s_commits, 1);
    // A leading \x13 marks a command: it changes how lines are held and is not written itself.
    wexl_log("\x13NOFLUSH");
    wexl_log("b\n");
    EXPECT_FALSE(seen("] b\n"));
    EXPECT_EQ(s_commits, 1);
    wexl_log("\x13noflush");
    // The literal is split because f is a hex digit and would be taken into the \x13 escape.
    wexl_log("\x13" "flush");
    wexl_log("c\n");
    EXPECT_FALSE(seen("] c\n")) << "command words are case-sensitive";
    EXPECT_EQ(s_commits, 1);
    wexl_log("\x13" "FLUSH");
    EXPECT_TRUE(seen("] b\n] c\n") || (seen("] b\n") && seen("] c\n"))) << "held-back lines go out at FLUSH";
    wexl_log("d\n");
    EXPECT_TRUE(seen("] d\n"));
    // The two counts belong to a and d, which went out at once; releasing b and c at FLUSH adds
    // none.
    EXPECT_EQ(s_commits, 2);
    EXPECT_EQ(s_syncs, 0) << "no line waits for the disk";
    wexl_log("\x13NOFLUSH");
    wexl_log("e\n");
    // The line e is still held here, so the close has to write it out before asking the disk for
    // the file.
    wexl_log_close();
    EXPECT_EQ(s_syncs, 1);
    EXPECT_EQ(unstamped(contents(path)), "Logfile \"" + path + "\" opened\nWEXL 0.31\na\nb\nc\nd\ne\n");
}

// The other moments of a commit to disk: before a message box (whether or not one can be shown) and
// at the out-of-memory exit. Held-back lines are in the file by then.
TEST_F(LogFixture, CommitToDiskBeforeAMessageBox)
{
    std::string path = dir + "/box.txt";
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    wexl_log_set_sync_hook(count_sync);
    s_syncs = 0;
    // With lines held back, the text can be in the file below just because the message box pushed
    // it out; the log is not closed before the read.
    wexl_log("\x13NOFLUSH");
    wexl_log("before the box\n");
    setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
    wexl_options_reset_for_tests();
    testing::internal::CaptureStderr();
    wexl_message_box("Title", "text");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_syncs, 1);
    EXPECT_NE(contents(path).find("] before the box\n"), std::string::npos);
}

// The exit test runs in a child process, where a counter would be lost to the parent; text on
// standard error gets across and also shows the order.
static void announce_sync() { fputs("log committed\n", stderr); }

TEST_F(LogFixture, CommitToDiskBeforeTheOutOfMemoryExit)
{
    std::string path = dir + "/fatal.txt";
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    wexl_log_set_sync_hook(announce_sync);
    setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
    wexl_options_reset_for_tests();
    // The pattern is anchored at its start, so the commit must come before the error text as well
    // as happen.
    EXPECT_EXIT(
        {
            wexl_log("\x13NOFLUSH");
            wexl_log("last words\n");
            out_of_memory_exit();
        },
        testing::ExitedWithCode(1), "^log committed\n.*Error: Out of virtual memory");
    EXPECT_NE(contents(path).find("] last words\n"), std::string::npos);
}

// Lines of the threads tests: "T<thread> <index> " and a fixed tail, long enough that a torn line shows.
static const char k_tail[] = "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog";

// Checks that text (after the banner) is only whole stamped lines of the threads tests, and that each
// thread's lines come in order without a gap. next[t] is the count of thread t's lines found. Returns
// the first fault, or an empty text.
static std::string check_thread_lines(const std::string &text, int threads, std::vector<int> *next)
{
    next->assign(threads, 0);
    size_t at = text.find("WEXL 0.31\n");
    if (at == std::string::npos)
        return "no banner";
    // Steps over the ten characters of the banner line, newline included.
    at += 10;
    std::string last_stamp;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return "a line without its end: " + text.substr(at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t close = line.find("] ");
        // %n stores how many characters were read and does not add to sscanf's result of 2. It
        // leaves used at 0 if matching stops earlier; otherwise used shows where the tail must
        // begin.
        int t, index, used = 0;
        if (line[0] != '[' || close == std::string::npos ||
            sscanf(line.c_str() + close + 2, "T%d %d %n", &t, &index, &used) != 2 || used == 0 || t < 0 ||
            t >= threads || line.compare(close + 2 + used, std::string::npos, k_tail) != 0)
            return "a torn line: " + line;
        // Hours are not padded, so lengths are compared before text: "[9:59:59.99" is shorter than
        // "[10:00:00.00" and earlier, though it sorts after it as text.
        std::string stamp = line.substr(0, close);
        // Stamps are taken under the lock, so they never run backwards in the file.
        if (stamp.size() < last_stamp.size() || (stamp.size() == last_stamp.size() && stamp < last_stamp))
            return "a stamp out of order: " + line;
        last_stamp = stamp;
        // The count so far is also the next index due: after T0 0 and T0 1, a T0 3 is refused
        // because 2 was due, and so is a second T0 1.
        if (index != (*next)[t])
            return "thread " + std::to_string(t) + " line " + std::to_string(index) + " where " +
                   std::to_string((*next)[t]) + " was due";
        (*next)[t]++;
    }
    return "";
}

// Two threads log at once, each line going out at once, and again with lines held back for bigger
// writes.
TEST_F(LogFixture, TwoThreadsWriteWholeLinesAndLoseNone)
{
    enum { LINES = 3000 };
    for (bool flush : {true, false}) {
        // A closed log does not reopen, so the second pass needs a reset before it can name its
        // own file.
        wexl_log_reset_for_tests();
        std::string path = dir + (flush ? "/threads-flush.txt" : "/threads-held.txt");
        wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
        if (!flush)
            wexl_log("\x13NOFLUSH");
        std::atomic<int> ready{0};
        auto writer = [&](int t) {
            ready++;
            // Both writers spin until the other has started, so that their lines really overlap.
            while (ready.load() < 2) {
            }
            for (int i = 0; i < LINES; i++)
                wexl_log("T%d %d %s\n", t, i, k_tail);
        };
        std::thread a(writer, 0), b(writer, 1);
        a.join();
        b.join();
        wexl_log_close();
        std::vector<int> next;
        EXPECT_EQ(check_thread_lines(contents(path), 2, &next), "") << "flush " << flush;
        // Lines missing from the end leave no gap for the checker to find; the totals catch them.
        EXPECT_EQ(next, std::vector<int>({LINES, LINES})) << "flush " << flush;
    }
}

// A close while another thread writes: the close waits for the line in progress, every line logged
// before the close is in the file whole, and lines after it are dropped.
TEST_F(LogFixture, CloseRacingAWriter)
{
    // The close falls at a different point in each round, from about 50 lines in the first to
    // about 240 in the last.
    for (int round = 0; round < 20; round++) {
        wexl_log_reset_for_tests();
        std::string path = dir + "/race" + std::to_string(round) + ".txt";
        wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
        std::atomic<int> written{0};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int i = 0; !stop.load(); i++) {
                wexl_log("T0 %d %s\n", i, k_tail);
                // Stored after the call returns, so written counts finished calls and may lag the
                // file by one line.
                written.store(i + 1);
            }
        });
        // One limit of ten seconds serves both waits, so a stuck writer cannot keep them going
        // forever.
        int64_t deadline = wexl_time_ms() + 10000;
        while (written.load() < 50 + round * 10 && wexl_time_ms() < deadline)
            wexl_sleep(0, 0);
        // The counts on either side of the close bound what the file may hold. With before 60 and
        // after 63, it must have 60 to 64 lines; the extra one is a line written but not yet
        // counted.
        int before = written.load();
        wexl_log_close();
        int after = written.load();
        // Lets the writer make further calls on the closed log, so that there are lines whose
        // absence means something.
        while (written.load() < after + 20 && wexl_time_ms() < deadline)
            wexl_sleep(0, 0);
        int total = written.load();
        // The writer is joined before the first ASSERT, since leaving the test with a running
        // thread object would end the program.
        stop = true;
        writer.join();
        ASSERT_GT(total, after + 1) << "the writer went on after the close";
        std::vector<int> next;
        ASSERT_EQ(check_thread_lines(contents(path), 1, &next), "") << "round " << round;
        EXPECT_GE(next[0], before) << "round " << round << ": a line logged before the close is lost";
        EXPECT_LE(next[0], after + 1) << "round " << round << ": a line after the close was written";
    }
}

TEST(LogStamp, HoursMinutesSecondsHundredths)
{
    // 3725500 ms is 1 h, 2 min and 5.5 s. Hundredths are cut, not rounded, so 59999 stays at
    // 59.99, and hours run on past a day to 25.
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
    // Opens the log before the new settings are looked up, so that a complaint has a file to go
    // to.
    void use(const char *options)
    {
        log_path = dir + "/options-log.txt";
        wexl_log_raw(("WEXL_LOGFILE=" + log_path).c_str());
        setenv("WEXL_OPTIONS", options, 1);
        wexl_options_reset_for_tests();
    }
    // Closes the log, so it belongs at the end of a test. The newline in the search text keeps "e"
    // from matching a longer name that starts with it.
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
    // For a to d the default is the opposite of the expected answer, so falling back to it would
    // show. An unknown word keeps the default, and "YES" does not count as yes.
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
    // Covers loose syntax: a space before the number, a stray "]" between entries, a plus sign and
    // a last entry without its closing bracket. An empty value gives the default and one
    // complaint.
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
    // 59 characters must not match the 60-character key, so cutting long names does not turn the
    // lookup into a partial match.
    EXPECT_EQ(wexl_option_bool(sixty.substr(1).c_str(), 0), 0);
}

TEST_F(OptionsFixture, ExactCaseSensitiveKey)
{
    use("[Dsnd:no][dsnd:no]");
    EXPECT_EQ(wexl_option_bool("dsnd", 1), 0);
    // This is the half that proves case matters: with just "Dsnd" present, "dsnd" keeps its
    // default of 1.
    use("[Dsnd:no]");
    EXPECT_EQ(wexl_option_bool("dsnd", 1), 1);
}

TEST(Clock, MillisecondResolutionAndSleep)
{
    int s, us;
    EXPECT_EQ(wexl_time(&s, &us), 1);
    // The clock reports microseconds but moves in whole milliseconds, so the last three digits are
    // zero.
    EXPECT_EQ(us % 1000, 0);
    EXPECT_LT(us, 1000000);

    int64_t start = wexl_time_ms();
    wexl_sleep(0, 500);
    EXPECT_GE(wexl_time_ms(), start + 1) << "half a millisecond waits for the clock to tick";

    // Never short; not far too long either, judged by the best of a few tries, since a busy machine may
    // stretch any one of them.
    int64_t best = INT64_MAX;
    // Stops at the first try under 100 ms, while the lower bound of 25 ms is checked on each try
    // made.
    for (int attempt = 0; attempt < 5 && best >= 100; attempt++) {
        start = wexl_time_ms();
        wexl_sleep(0, 25000);
        int64_t took = wexl_time_ms() - start;
        EXPECT_GE(took, 25);
        best = took < best ? took : best;
    }
    EXPECT_LT(best, 100);
}

TEST(MessageBox, FallsBackToStandardErrorAndCuts)
{
    setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
    wexl_options_reset_for_tests();
    std::string text(2000, 'x');
    testing::internal::CaptureStderr();
    wexl_message_box("Title", "%s", text.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    // The text is cut to 1023 characters; the title and the newline come on top of that.
    EXPECT_EQ(err, "Title: " + std::string(1023, 'x') + "\n");
}

TEST(LastError, KeepsTheText)
{
    static const char text[] = "device lost";
    wexl_error(text);
    // EXPECT_EQ on C strings compares addresses, not letters, so the same pointer has to come
    // back.
    EXPECT_EQ(wexl_last_error(), text);
}

TEST(Mutex, RecursiveAndExclusive)
{
    WexlMutex *m = mutex_create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mutex_lock(m), 1);
    EXPECT_EQ(mutex_lock(m), 1) << "the owner may lock again";
    std::atomic<int> counter{0};
    std::atomic<bool> trying{false};
    std::thread other([&] {
        trying = true;
        mutex_lock(m);
        counter++;
        mutex_unlock(m);
    });
    int64_t deadline = wexl_time_ms() + 10000;
    // The flag is raised just before the lock call, so seeing it means the other thread is about
    // to block.
    while (!trying.load() && wexl_time_ms() < deadline)
        wexl_sleep(0, 1000);
    ASSERT_TRUE(trying.load());
    wexl_sleep(0, 20000); // time for a faulty lock to let the other thread through
    EXPECT_EQ(counter.load(), 0) << "held twice, released once: still held";
    // The first of two unlocks leaves the owner's count at one, so the counter must still be 0
    // after another pause.
    mutex_unlock(m);
    wexl_sleep(0, 20000);
    EXPECT_EQ(counter.load(), 0);
    mutex_unlock(m);
    // Joining makes the increment certain before it is read, and ends the other thread's use of
    // the mutex before it is closed.
    other.join();
    EXPECT_EQ(counter.load(), 1);
    mutex_close(m);
}

TEST(WexlArrayAppend, DoublesAndZeroFills)
{
    // Starts with no storage at all, so the first append has to allocate.
    WexlArray a{nullptr, 0, 0, (int)sizeof(int)};
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(array_append(&a, &i), 1);
    // A null element appends a zeroed one. It is the 41st, too many for 32 places, so doubling
    // leads to a capacity of 64.
    ASSERT_EQ(array_append(&a, nullptr), 1);
    EXPECT_EQ(a.count, 41);
    EXPECT_EQ(a.capacity, 64);
    EXPECT_EQ(((int *)a.data)[39], 39);
    EXPECT_EQ(((int *)a.data)[40], 0);
    // The caller releases the storage itself, with plain free.
    free(a.data);
}

} // namespace
