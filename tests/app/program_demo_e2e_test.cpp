// A demo played back in the program as a player plays one: a race of 20 riders over 3 laps recorded
// by the headless race harness in this process, then given to kelvarro on the command line. The
// program rides it to its end, where every rider has finished and the program writes the same
// "@results.txt" as the race did; both files follow the results grammar line by line.
#include "tests/app/harness_race.h"
#include "tests/app/program_run.h"
#include "tests/app/results_grammar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <set>
#include <string>

namespace {

enum { RIDERS = 20, LAPS = 3, HOP_TICKS = 96, SEED = 5, TICK_LIMIT = 20000, PRACTICE_POSITIONS_PER_LAP = 8 };

std::string without_date(const std::string &results)
{
    return std::regex_replace(results, std::regex("Date=[0-9]+"), "Date=");
}

// What the results of the recorded race must say: 20 finished riders over 3 laps of "practice", in
// order of their total times, each with every position passed at rising times and its total the time
// of its last position to the millisecond (a hopping field passes every gate, so nothing is penalised).
void expect_race_results(const ResultsFile &r, long earliest, long latest)
{
    EXPECT_EQ(r.time, 0.0);
    EXPECT_EQ(r.laps, LAPS);
    EXPECT_EQ(r.track, "practice");
    EXPECT_GE(r.date, earliest);
    EXPECT_LE(r.date, latest);
    ASSERT_EQ(r.rows.size(), (size_t)RIDERS);
    std::set<std::string> numbers;
    for (size_t i = 0; i < r.rows.size(); i++) {
        SCOPED_TRACE(i);
        const ResultsRow &row = r.rows[i];
        numbers.insert(row.number);
        EXPECT_EQ(row.laps, LAPS);
        EXPECT_FALSE(row.bike.empty());
        if (i > 0) {
            EXPECT_GE(row.total, r.rows[i - 1].total);
        }
        EXPECT_GE(row.best_lap, 2); // the first lap never counts
        EXPECT_LE(row.best_lap, LAPS);
        EXPECT_GT(row.best, 0);
        const std::vector<double> &times = r.positions[i];
        ASSERT_EQ(times.size(), (size_t)(LAPS * PRACTICE_POSITIONS_PER_LAP));
        for (size_t p = 1; p < times.size(); p++)
            EXPECT_GT(times[p], times[p - 1]) << p;
        // The position times are rounded to the millisecond, the totals cut.
        EXPECT_NEAR(times.back(), row.total, 0.0015);
    }
    EXPECT_EQ(numbers.size(), (size_t)RIDERS);
}

// The reader itself: a small file it takes, and the same file broken in the ways a writer could
// break it, each refused.
TEST(ResultsGrammar, TakesTheFileAsWrittenAndRefusesEveryBreak)
{
    const std::string good = "Time=0.00|Laps=1|Track=valley|Date=1700000000\r\n"
                             " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
                             "   7 |        cr250 |    2 |   1:02.500 |    2 |   0:30.250\r\n"
                             "  12 |     yz250f x |    1 |   0:31.000 |    0 |   0:00.000\r\n"
                             "\r\n4\r\n  10.000       -1\r\n  40.250   62.500\r\n"
                             "\r\n3\r\n   9.500   20.000\r\n  31.000\r\n";
    ResultsFile r;
    std::string why;
    ASSERT_TRUE(results_parse(good, 2, 2, &r, &why)) << why;
    EXPECT_EQ(r.track, "valley");
    EXPECT_EQ(r.date, 1700000000);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1].bike, "yz250f x");
    EXPECT_DOUBLE_EQ(r.rows[0].total, 62.5);
    EXPECT_EQ(r.positions[0], (std::vector<double>{10, -1, 40.25, 62.5}));
    EXPECT_EQ(r.positions[1], (std::vector<double>{9.5, 20, 31}));
    struct Break {
        const char *what, *from, *to;
    } breaks[] = {
        {"a line ended by LF alone", "valley|Date=1700000000\r\n", "valley|Date=1700000000\n"},
        {"the last line without CR LF", "  31.000\r\n", "  31.000"},
        {"time not to two places", "Time=0.00", "Time=0.0"},
        {"header widths", " No. |", "No. |"},
        {"a row field too narrow", "   7 |        cr250", "   7 |       cr250"},
        {"a time without its milliseconds", "  1:02.500", "  1:02.5"},
        {"seconds past 59 written as such", "  1:02.500", "  0:62.500"},
        {"a position value too wide", "  40.250   62.500", "  40.250    62.500"},
        {"a lap split over two lines", "  10.000       -1\r\n", "  10.000\r\n      -1\r\n"},
        {"a missed position written as a time before the gate drop", "      -1\r\n", "  -1.000\r\n"},
        {"a count that the values do not fill", "\r\n3\r\n", "\r\n4\r\n"},
        {"a line after the last rider", "  31.000\r\n", "  31.000\r\nmore\r\n"},
    };
    for (const Break &b : breaks) {
        SCOPED_TRACE(b.what);
        std::string text = good;
        size_t at = text.find(b.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, strlen(b.from), b.to);
        ResultsFile broken;
        EXPECT_FALSE(results_parse(text, 2, 2, &broken, &why));
    }
}

TEST(ProgramDemo, ATwentyRiderRaceRecordedHeadlessPlaysBackToItsEnd)
{
    long before = (long)time(nullptr);
    HarnessRace race;
    ASSERT_TRUE(harness_race_record(RIDERS, LAPS, HOP_TICKS, SEED, TICK_LIMIT, &race));
    ResultsFile recorded;
    std::string why;
    ASSERT_TRUE(results_parse(race.results, PRACTICE_POSITIONS_PER_LAP, PRACTICE_POSITIONS_PER_LAP, &recorded, &why))
        << why << "\n" << race.results;
    expect_race_results(recorded, before, (long)time(nullptr));

    ProgramRun run("demo");
    mkdir((run.home + "demos").c_str(), 0755);
    ASSERT_TRUE(test_write_file(run.home + "demos/twenty riders.kvdemo", race.demo.data(), race.demo.size()));
    ASSERT_TRUE(run.start({"@demos/twenty riders.kvdemo", "--debug"}));
    // The race as long as it was recorded, on a loaded machine maybe slower.
    std::string results_path = run.home + "results.txt";
    int race_ms = race.ticks * 1000 / 128;
    ASSERT_TRUE(test_wait_until([&] { return access(results_path.c_str(), F_OK) == 0 || run.ended(); },
                                4 * race_ms + 120000))
        << run.file("stderr");
    ASSERT_FALSE(run.ended()) << run.status << run.file("stderr") << run.log();
    long played = (long)time(nullptr);
    run.terminate();
    ASSERT_EQ(run.wait_end(60000), 0) << run.file("stderr");
    std::string results = run.file(results_path);
    ResultsFile replayed;
    ASSERT_TRUE(results_parse(results, PRACTICE_POSITIONS_PER_LAP, PRACTICE_POSITIONS_PER_LAP, &replayed, &why))
        << why << "\n" << results;
    expect_race_results(replayed, before, played);
    // The race in the program is the recorded race, gate for gate.
    EXPECT_EQ(without_date(results), without_date(race.results));
    std::string log = run.log();
    EXPECT_LT(log.find("Deallocating bikes\n"), log.rfind("Finished deallocating bikes\n"));
}

} // namespace
