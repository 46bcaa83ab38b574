// "--warp" soaks: the program left racing at a hundred ticks a frame for minutes when built with the
// sanitizers (seconds otherwise), then ended by SIGTERM. Two runs side by side: the practice race
// with its computer rider, and a demo of an 8-rider lap played to its end, after which the race restarts
// (warp turns the lineup) and runs on without riders. Each ends with status 0 and no report of a
// leak of the program's own or of undefined behaviour.
#include "tests/app/harness_race.h"
#include "tests/app/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool k_sanitized = true;
#else
constexpr bool k_sanitized = false;
#endif
#else
constexpr bool k_sanitized = false;
#endif

constexpr int k_soak_ms = k_sanitized ? 150000 : 15000;

void prepare(ProgramRun *run)
{
    std::string suppressions = std::string(getenv("KV_SOURCE_DIR")) + "/tools/lsan.supp";
    // The leak report is read here rather than ending the program with an error (see own_leaks).
    run->extra_env = {"ASAN_OPTIONS=detect_leaks=1", "LSAN_OPTIONS=exitcode=0:suppressions=" + suppressions,
                      "UBSAN_OPTIONS=print_stacktrace=1"};
}

// The leaks of a report whose stack reaches the program's own code (a frame in the kelvarro binary
// after the allocator's, or in one of its source files). A leak that never does is an outside
// library's: Mesa's driver, for one, is unloaded before the check, so its frames cannot be named for
// a suppression.
std::string own_leaks(const std::string &err)
{
    std::string own;
    const std::string binary = "/game/kelvarro+", source = getenv("KV_SOURCE_DIR");
    for (size_t at = err.find(" leak of "); at != std::string::npos; at = err.find(" leak of ", at + 1)) {
        size_t end = err.find("\n\n", at);
        std::string block = err.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t first = block.find("#1 ");
        std::string callers = first == std::string::npos ? std::string() : block.substr(first);
        if (callers.find(binary) != std::string::npos || callers.find(source) != std::string::npos)
            own += block + "\n";
    }
    return own;
}

void expect_clean_end(ProgramRun *run)
{
    run->terminate();
    EXPECT_EQ(run->wait_end(120000), 0) << run->file("stderr");
    std::string err = run->file("stderr");
    EXPECT_EQ(own_leaks(err), "");
    EXPECT_EQ(err.find("ERROR: AddressSanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    std::string log = run->log();
    EXPECT_LT(log.rfind("Deallocating bikes\n"), log.rfind("Finished deallocating bikes\n")) << log;
    EXPECT_NE(run->file(run->home + "config").find("throttle_key="), std::string::npos);
}

TEST(ProgramSoak, WarpRacesRunForMinutesAndLeakNothing)
{
    HarnessRace race;
    // A short race: the recording runs under the sanitizers too.
    ASSERT_TRUE(harness_race_record(8, 1, 64, 11, 20000, &race));
    ProgramRun practice("soak-practice"), demo("soak-demo");
    prepare(&practice);
    prepare(&demo);
    mkdir((demo.home + "demos").c_str(), 0755);
    ASSERT_TRUE(test_write_file(demo.home + "demos/soak.kvdemo", race.demo.data(), race.demo.size()));
    ASSERT_TRUE(practice.start({"--warp", "--track", "practice", "--debug"}));
    ASSERT_TRUE(demo.start({"--warp", "@demos/soak.kvdemo", "--debug"}));
    ASSERT_TRUE(practice.wait_for_window(120000)) << practice.file("stderr");
    ASSERT_TRUE(demo.wait_for_window(120000)) << demo.file("stderr");
    // Both run on for the soak; neither may end by itself.
    EXPECT_FALSE(test_wait_until([&] { return practice.ended() || demo.ended(); }, k_soak_ms))
        << practice.file("stderr") << demo.file("stderr");
    expect_clean_end(&practice);
    expect_clean_end(&demo);
    // The demo's leader rode its last lap and the warp restart freed the riders: the start's, the restart's, the
    // shutdown's.
    std::string log = demo.log();
    int freed = 0;
    for (size_t at = 0; (at = log.find("Finished deallocating bikes\n", at)) != std::string::npos; at++)
        freed++;
    EXPECT_GE(freed, 3) << log;
}

} // namespace
