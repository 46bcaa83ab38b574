// The racing-line store: scores and eviction, offered recordings, test runs and failures, the lines
// file's records and their bounds, saving and loading, and the race start's thinning of full segments.
#include "tests/game/line_store_fixture.h"

#include "core/globals.h"
#include "core/stream.h"
#include "game/race_start.h"
#include "game/race_start_internal.h"
#include "game/shell.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// Drives the store of racing lines and checks what its slots hold afterwards. The tests fill slots
// through the fixture or by offering recordings, then read the same slots back to see which line
// was evicted, credited, loaded or pruned. Times are in ticks, 128 to the second, and a negative
// speed marks a point in the air. The store and the options are process-wide globals, so the setup
// resets the options, and cases that would disturb each other rebuild the store or overwrite its
// slots. The file tests extend this fixture with a track folder and compare the saved text.
struct LineStore : ::testing::Test, LineStoreFixture {
    void SetUp() override { g_run_options = run_options_defaults(); }
};

// With runs, the score is two_segment_sum / runs plus 640 * failures / (runs + failures). So 3
// runs and 1 failure give 3000 / 3 + 640 / 4 = 1160. The recorded time of 99 would show in the
// result if it still counted after a run. Without runs, 2 failures make the rate 1, so the whole
// 640 is added to 1250.
TEST_F(LineStore, ScoresByTestedTimesFailuresAndRecordedTime)
{
    struct Case {
        int runs, two_segment_sum, failures, two_segment_time, score;
    } cases[] = {
        {4, 4000, 0, 99, 1000},          // the mean tested time
        {3, 3000, 1, 99, 1000 + 640 / 4}, // plus the failure rate times 5 s
        {3, 3000, 3, 99, 1000 + 320},
        {0, 0, 0, 1000, 1250},            // untested: the recorded time and a quarter
        {0, 0, 2, 1000, 1250 + 640},      // and 5 s once it failed
    };
    for (const Case &c : cases) {
        RacingLine line{};
        line.runs = c.runs;
        line.two_segment_sum = c.two_segment_sum;
        line.failures = c.failures;
        line.two_segment_time = c.two_segment_time;
        EXPECT_EQ(line_slot_score(&line), c.score) << c.runs << " runs, " << c.failures << " failures";
    }
}

// By score alone a proven line would go first: 10000 / 5 = 2000 against 1250 for an untested one.
// Up to 22 proven lines are passed over all the same, which leaves 23 of the 45 slots open to new
// lines. At 23 the sparing ends, and the tie between the equal scores of 2000 falls to the lowest
// slot, hence 0.
TEST_F(LineStore, ProvenLinesAreSparedWhileAtMost22AreProven)
{
    // Every line starts at the same place, so no start of its own shields one.
    for (int proven : {22, 23}) {
        // The starts spread over at most 44 * 0.01 = 0.44 ft, well within the 2 ft that count as
        // one place.
        for (int k = 0; k < RACING_LINE_SLOTS; k++) {
            bool is_proven = k < proven;
            // Proven lines are the slow ones: 5 clean runs of 2000 ticks; the others untested at 1000.
            put(0, k, straight(0, (float)k * 0.01f, 100, 0), 1000, is_proven ? 5 : 0, is_proven ? 10000 : 0);
        }
        // At 1375 against 1250 this line is the single worst of the untested, so the expected slot
        // doesn't depend on how ties are broken.
        put(0, RACING_LINE_SLOTS - 1, straight(0, 0, 100, 0), 1100); // the worst of the unproven
        const int chosen = choose_line_to_evict(line_store_slots(0));
        if (proven == 22)
            EXPECT_EQ(chosen, RACING_LINE_SLOTS - 1) << "22 proven lines are all kept";
        else
            EXPECT_EQ(chosen, 0) << "with 23 proven, the worst line goes, proven or not";
    }
    line_store_clear();
    EXPECT_EQ(choose_line_to_evict(line_store_slots(0)), -1) << "nothing to evict";
}

// The highest score is evicted. First the scores are 1250, 1375 and 1312, so slot 1 goes although
// slot 2 is the slowest. Once slot 2 starts only 0.9 ft from slot 1 it counts in full at 1750 and
// goes instead. The discount lowers a score but never exempts a line: the lone line in slot 5 is
// still chosen.
TEST_F(LineStore, ALineStartingApartScoresAtThreeQuarters)
{
    put(0, 0, straight(0, 0, 100, 0), 1000);        // 1250
    put(0, 1, straight(0, 1, 100, 1), 1100);        // 1375, starts 1 ft from slot 0
    put(0, 2, straight(0, 10, 100, 10), 1400);      // 1750 alone: 1312 as its own start
    EXPECT_EQ(choose_line_to_evict(line_store_slots(0)), 1);
    put(0, 2, straight(0, 1.9f, 100, 10), 1400);    // within 2 ft of slot 1's start: no shield
    EXPECT_EQ(choose_line_to_evict(line_store_slots(0)), 2);
    line_store_clear();
    put(0, 5, straight(0, 0, 100, 0), 1000);        // a lone line starts apart from every other
    EXPECT_EQ(choose_line_to_evict(line_store_slots(0)), 5);
}

// Both tolerances include their limit: 0.0625 is still a duplicate, 0.07 is not. Speeds are
// compared by size without the sign, so the same line flown instead of ridden is a duplicate too.
// Lines with different point counts are kept as different lines.
TEST_F(LineStore, DuplicatesWithinASixteenthOfAFootAndASixteenthOfAFootASecondAreRejected)
{
    const std::vector<LinePoint> line = straight(0, 0, 100, 0);
    racing_line_offer(1, line.data(), (int)line.size(), 500, 1000);
    ASSERT_EQ(filled(1), 1);
    struct Case {
        const char *what;
        float dx, dspeed;
        bool airborne;
        int count;
        bool duplicate;
    } cases[] = {
        {"the same line", 0, 0, false, 4, true},
        {"1/16 ft and 1/16 ft/s off", 0.0625f, 0.0625f, false, 4, true},
        {"the same speeds in the air", 0, 0, true, 4, true},
        {"0.07 ft off", 0.07f, 0, false, 4, false},
        {"0.07 ft/s faster", 0, 0.07f, false, 4, false},
        {"a point more", 0, 0, false, 5, false},
    };
    for (const Case &c : cases) {
        // A fresh store for each case, since a line accepted in one case would be compared with
        // the offers of the next.
        make_store(2, 2);
        racing_line_offer(1, line.data(), (int)line.size(), 500, 1000);
        std::vector<LinePoint> offer = straight(0, 0, 100, 0, c.count);
        for (LinePoint &p : offer) {
            p.x += c.dx;
            p.speed += c.dspeed;
            if (c.airborne)
                p.speed = -p.speed;
        }
        racing_line_offer(1, offer.data(), (int)offer.size(), 500, 1000);
        EXPECT_EQ(filled(1), c.duplicate ? 1 : 2) << c.what;
    }
}

// An offer is scored like any untested line, at its time and a quarter, and is taken when that is
// no more than the score of the slot to be evicted. The slot at 900 with half its runs failed
// scores 900 + 320 = 1220: an offer of 976 scores exactly 1220 and gets in, 977 scores 1221 and
// does not.
TEST_F(LineStore, AnOfferMustBeatTheSlotItWouldTake)
{
    // A full segment of lines starting together; slot 44 scores worst and is the one to go.
    struct Case {
        const char *what;
        int others_runs, runs, two_segment_sum, failures, offered;
        bool taken;
    } cases[] = {
        {"untested at 1000: an offer of 1000", 0, 0, 0, 0, 1000, true},
        {"untested at 1000: an offer of 1001", 0, 0, 0, 0, 1001, false},
        {"tested at 900 with half its runs failed: 976", 0, 5, 4500, 5, 976, true},
        {"tested at 900 with half its runs failed: 977", 0, 5, 4500, 5, 977, false},
        {"tested at 900 without failures, among proven lines: 720", 5, 5, 4500, 0, 720, true},
        {"tested at 900 without failures, among proven lines: 721", 5, 5, 4500, 0, 721, false},
    };
    for (const Case &c : cases) {
        // These score 1000 untested, or 700 with 5 runs, both below the last slot in every case.
        // In the cases with 5 runs all 45 lines are proven, more than the 22 that are spared, so a
        // proven slot can be evicted. The differing end points keep the lines from being
        // duplicates of each other.
        for (int k = 0; k < RACING_LINE_SLOTS - 1; k++)
            put(0, k, straight(0, 0, 100, (float)k), 800, c.others_runs, c.others_runs * 700);
        RacingLine *worst = put(0, RACING_LINE_SLOTS - 1, straight(0, 0, 100, 99), 1000, c.runs, c.two_segment_sum,
                                c.failures);
        // A replacement is written into the same slot, so the pointer stays good and only a
        // changed id tells that another line now lives there.
        const int before = worst->id;
        worst->last_picked_tick = 77;
        // This line ends at a point that none in the store ends at; a duplicate would be turned
        // down before its time mattered.
        const std::vector<LinePoint> offer = straight(0, 0, 50, 50);
        racing_line_offer(0, offer.data(), (int)offer.size(), c.offered / 2, c.offered);
        EXPECT_EQ(worst->id != before, c.taken) << c.what;
        EXPECT_EQ(filled(0), RACING_LINE_SLOTS) << c.what;
        if (c.taken) {
            EXPECT_EQ(worst->two_segment_time, c.offered);
            EXPECT_EQ(worst->own_time, c.offered / 2);
            EXPECT_EQ(worst->runs, 0);
            EXPECT_EQ(worst->best_own_time, RACING_LINE_EMPTY_TIME);
            EXPECT_EQ(worst->failures, 0);
            EXPECT_EQ(worst->last_picked_tick, 77) << "the pick stamp stays";
        }
    }
    // An empty slot takes any offer of at most 1000000 ticks.
    make_store(2, 2);
    const std::vector<LinePoint> offer = straight(0, 0, 50, 50);
    racing_line_offer(0, offer.data(), (int)offer.size(), 10, 1000001);
    EXPECT_EQ(filled(0), 0);
    racing_line_offer(0, offer.data(), (int)offer.size(), 10, 1000000);
    EXPECT_EQ(filled(0), 1);
}

// The first number in each message is the segment. The first offer fills an empty slot, whose
// placeholder time of 1000000 ticks prints as 1000000 / 128 = 7812.50, and its own 256 and 512
// ticks print as 2 and 4 seconds. The second is the same line again. The third scores 2250 against
// a segment full of lines at 1000.
TEST_F(LineStore, TheOffersSayInTheVerboseLogWhatBecameOfThem)
{
    LogCapture log("offers.log");
    g_run_options.verbose = 1;
    const std::vector<LinePoint> line = straight(0, 0, 100, 0);
    racing_line_offer(1, line.data(), (int)line.size(), 256, 512);
    racing_line_offer(1, line.data(), (int)line.size(), 256, 512);
    // The end points run from z = 1 to 45, so the offer ending at z = 0 matches none of them and
    // is refused for its time, not as a duplicate.
    for (int k = 0; k < RACING_LINE_SLOTS; k++)
        put(0, k, straight(0, 0, 100, (float)k + 1), 800);
    racing_line_offer(0, line.data(), (int)line.size(), 900, 1800);
    EXPECT_TRUE(log.has("auto pilot: evicting 1 (times: 7812.50 7812.50 tested (0 0): 0.00 0.00 repl: 2.000000 "
                        "4.000000)"));
    EXPECT_TRUE(log.has("auto pilot: 1 rejected (duplicate)"));
    EXPECT_TRUE(log.has("auto pilot: 0 rejected (too slow)"));
}

// The two best times are kept independently: 280 comes from the second run and 700 from the first,
// though no single run had both. The sums grow with every credit, and a charge adds a failure
// without touching the runs.
TEST_F(LineStore, TestRunsAndFailuresFindTheirLineById)
{
    RacingLine *line = put(1, 3, straight(0, 0, 100, 0));
    const int id = line->id;
    racing_line_credit(1, id, 300, 700);
    racing_line_credit(1, id, 280, 720);
    racing_line_charge(1, id);
    EXPECT_EQ(line->runs, 2);
    EXPECT_EQ(line->best_own_time, 280);
    EXPECT_EQ(line->best_two_segment_time, 700);
    EXPECT_EQ(line->own_time_sum, 580);
    EXPECT_EQ(line->two_segment_sum, 1420);
    EXPECT_EQ(line->failures, 1);
    // Another segment, an unknown id and id 0 change nothing.
    racing_line_credit(0, id, 1, 1);
    // An id is looked up only in the segment it is given with. A run that ends after its line was
    // replaced therefore finds no match and can't be credited to the newcomer in the slot.
    racing_line_credit(1, id + 1, 1, 1);
    racing_line_charge(1, 0);
    racing_line_charge(2, id);
    EXPECT_EQ(line->runs, 2);
    EXPECT_EQ(line->failures, 1);
}

// --- The lines file ---

struct LinesFile : LineStore {
    std::string folder;
    void SetUp() override
    {
        LineStore::SetUp();
        // The track list is global and outlives a test, so it is built only when no earlier test
        // has done so. Saving needs it, because a track that is not in the list is refused.
        if (!g_track_folders || g_track_count == 0)
            track_discover();
        g_track_path = "practice";
        g_learn_lines = 1;
        folder = std::string(test_home_dir()) + "/Kelvarro/practice";
        // The results are ignored because the folders are still there after the first of these
        // tests has run.
        mkdir((std::string(test_home_dir()) + "/Kelvarro").c_str(), 0755);
        mkdir(folder.c_str(), 0755);
        // A file left by an earlier test would be taken for one written by this test, and saved()
        // must come back empty where nothing is written.
        remove((folder + "/lines_novice").c_str());
    }
    void TearDown() override
    {
        // Other tests in the process share these globals; with learning left on and a track set,
        // they could write lines files of their own.
        g_learn_lines = 0;
        g_track_path = nullptr;
    }
    std::string saved() const
    {
        std::string s;
        test_read_file(folder + "/lines_novice", &s);
        return s;
    }
    void put_file(const std::string &text) const { ASSERT_TRUE(test_write_text(folder + "/lines_novice", text)); }
    // Reads one record of text into slot (or none); the result and what is left unread.
    static LineRecordResult read_one(const std::string &text, RacingLine *slot, std::string *rest = nullptr)
    {
        // The text goes through a real file because the record reader works on a Stream. What is
        // left unread shows where the reader stopped, which decides whether the next record can be
        // read.
        std::string path = test_make_temp_dir("record") + "/r";
        test_write_text(path, text);
        Stream *s = stream_open(path.c_str(), "rb");
        LineRecordResult r = read_line_record(s, slot);
        if (rest) {
            rest->clear();
            for (int c; (c = stream_getc(s)) >= 0;)
                *rest += (char)c;
        }
        stream_close(s);
        return r;
    }
};

// Per segment the file holds a count and then its filled slots; empty slots leave no trace. The
// line from slot 7 therefore comes back in slot 1, and the second save still gives the same text.
// The record reads 7 points, own time 500, two-segment time 1000, 5 runs, both best times, both
// sums and 1 failure. Counters of exactly 65535 and 100000000 must pass through unchanged.
TEST_F(LinesFile, WrittenLoadedAndWrittenAgainGivesTheSameText)
{
    std::vector<LinePoint> a = straight(1.5f, -2.25f, 300.125f, 1234.5f, 7, 41.3f);
    a[2].speed = -0.0f; // airborne at a standstill
    a[3].speed = -17.75f;
    a[4].lean = -0.4f;
    put(0, 0, a, 1000, 5, 5000, 1);
    put(0, 7, straight(0, 0, 1, 1, 2, 1e-7f), 2000);
    put(3, 44, straight(-5, 9.9f, 7.7f, 3, 5), 3000, 65535, 100000000, 65535);
    ASSERT_EQ(write_lines_file("lines_novice"), 1);
    const std::string first = saved();
    EXPECT_NE(first.find("ct03 4\n2\n7 500 1000 5 1000000 1000000 2500 5000 1\n"), std::string::npos) << first;
    EXPECT_NE(first.find("] -0.000000 "), std::string::npos) << "an airborne 0 keeps its sign";
    line_store_clear();
    race_load_lines(0);
    // The sign is tested directly because -0.0f == 0.0f is true, so a plain comparison would miss
    // a lost airborne mark.
    EXPECT_TRUE(std::signbit(line_store_slots(0)[0].points[2].speed));
    EXPECT_FALSE(std::signbit(line_store_slots(0)[0].points[1].speed));
    EXPECT_EQ(line_store_slots(0)[1].point_count, 2) << "slots fill in file order";
    ASSERT_EQ(write_lines_file("lines_novice"), 1);
    EXPECT_EQ(saved(), first);
}

// Each case breaks one condition and leaves the others met, so a refusal can come only from the
// one named. A refused save returns 0 and creates no file.
TEST_F(LinesFile, NothingIsWrittenWithoutLearningATrackOrAStore)
{
    put(0, 0, straight(0, 0, 1, 1));
    struct Case {
        const char *what;
        int learn;
        const char *track;
        bool store;
    } cases[] = {
        {"learning off", 0, "practice", true},
        {"no track", 1, nullptr, true},
        {"a track that was not discovered", 1, "../practice", true},
        {"no store", 1, "practice", false},
    };
    for (const Case &c : cases) {
        g_learn_lines = c.learn;
        g_track_path = c.track;
        // The pointer is put back before anything else runs, since the store still belongs to the
        // fixture and the next case needs it.
        RacingLine *store = g_track_timing.racing_lines;
        if (!c.store)
            g_track_timing.racing_lines = nullptr;
        EXPECT_EQ(write_lines_file("lines_novice"), 0) << c.what;
        g_track_timing.racing_lines = store;
        EXPECT_EQ(saved(), "") << c.what;
    }
}

// A save is first written to lines_novice.tmp. A folder of that name makes the opening fail, and
// the previous file must survive because it is not touched until the new text is complete.
TEST_F(LinesFile, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    put_file("ct03 4\n0\n0\n0\n0\n");
    // A folder where the temporary file would go.
    ASSERT_EQ(mkdir((folder + "/lines_novice.tmp").c_str(), 0755), 0);
    LogCapture log("save.log");
    EXPECT_EQ(write_lines_file("lines_novice"), 0);
    EXPECT_TRUE(log.has("Can't open 'lines_novice.tmp'") || log.has("Can't open"));
    EXPECT_EQ(saved(), "ct03 4\n0\n0\n0\n0\n");
    // The track folder is shared by these tests and the setup removes only lines_novice, so a
    // folder left here would make every later save fail.
    rmdir((folder + "/lines_novice.tmp").c_str());
}

// The number after the tag must equal the segment count of the store, 4 here. With 5 the file is
// dropped whole, even though its first record is sound, as its segments would not match those of
// this track. A different tag gets a message of its own.
TEST_F(LinesFile, AHeaderForOtherTimingGatesIsIgnoredWhole)
{
    LogCapture log("header.log");
    put_file("ct03 5\n1\n2 10 20 0 0 0 0 0 0\n[0 0 0] 1 0\n[1 0 0] 1 0\n0\n0\n0\n0\n");
    race_load_lines(0);
    EXPECT_EQ(filled(0), 0);
    EXPECT_TRUE(log.has("were made for other timing gates"));
    put_file("ct04 4\n");
    race_load_lines(0);
    EXPECT_TRUE(log.has("is not a racing-lines file"));
}

// The own times run from 100 to 146. Slot 44 must hold 144, the 45th record, while 145 and 146
// have no slot. They still have to be read to their end, or the reader would take their remains
// for the count of segment 1.
TEST_F(LinesFile, RecordsPastTheFortyFifthAreReadAndDropped)
{
    std::string text = "ct03 4\n47\n";
    for (int i = 0; i < 47; i++)
        text += "2 " + std::to_string(100 + i) + " 200 0 0 0 0 0 0\n[0 0 0] 1 0\n[1 0 0] 1 0\n";
    text += "1\n2 7 8 0 0 0 0 0 0\n[0 0 0] 1 0\n[1 0 0] 1 0\n0\n0\n";
    put_file(text);
    race_load_lines(0);
    EXPECT_EQ(filled(0), RACING_LINE_SLOTS);
    EXPECT_EQ(line_store_slots(0)[44].own_time, 144);
    EXPECT_EQ(filled(1), 1) << "the next segment is read after them";
    EXPECT_EQ(line_store_slots(1)[0].own_time, 7);
}

// The result says whether reading can go on. A refused record has bad numbers but a readable
// shape: it is consumed to its end, the slot is left empty and the next record can follow. A
// failed one leaves the position unknown, so nothing after it is usable. With 3 runs and -3
// failures the sum in the failure rate would be 0, a division by zero. 1e39 is beyond the range of
// a float.
TEST_F(LinesFile, EachRecordIsCheckedBeforeItIsTaken)
{
    const std::string two = " [0 0 0] 1 0 [1 0 0] 1 0 ";
    struct Case {
        const char *what;
        std::string text;
        LineRecordResult result;
        int count; // of the slot afterwards
        std::string rest;
    } cases[] = {
        {"a sound record", "2 10 20 1 10 20 10 20 0" + two + "next", LINE_RECORD_READ, 2, "next"},
        {"runs 3 with failures -3", "2 10 20 3 10 20 30 60 -3" + two + "next", LINE_RECORD_REFUSED, 0, "next"},
        {"a negative time", "2 -1 20 0 0 0 0 0 0" + two + "next", LINE_RECORD_REFUSED, 0, "next"},
        {"a time past the limit", "2 100000001 20 0 0 0 0 0 0" + two + "next", LINE_RECORD_REFUSED, 0, "next"},
        {"a point out of range", "2 10 20 0 0 0 0 0 0 [1e39 0 0] 1 0 [1 0 0] 1 0 next", LINE_RECORD_REFUSED, 0,
         "next"},
        {"an empty line", "0 10 20 0 0 0 0 0 0 next", LINE_RECORD_READ, 0, "next"},
        {"a point that does not read", "2 10 20 0 0 0 0 0 0 [0 0 0] 1 0 [1 x 0] 1 0", LINE_RECORD_FAILED, 0, ""},
        {"more points than the file holds", "99999 10 20 0 0 0 0 0 0" + two, LINE_RECORD_FAILED, 0, ""},
        {"a count past the limit", "2000000000 10 20 0 0 0 0 0 0" + two, LINE_RECORD_FAILED, 0, ""},
        {"a negative count", "-2 10 20 0 0 0 0 0 0" + two, LINE_RECORD_FAILED, 0, ""},
        {"eight numbers", "2 10 20 0 0 0 0 0" + two, LINE_RECORD_FAILED, 3, ""}, // the slot left as it was
    };
    for (const Case &c : cases) {
        // The slot begins with 3 points, so a count of 0 shows that it was emptied and a 3 that it
        // was never touched. With only eight numbers the header is incomplete, and that is found
        // before the old line is given up.
        RacingLine *slot = put(0, 0, straight(0, 0, 1, 1, 3));
        std::string rest;
        EXPECT_EQ(read_one(c.text, slot, &rest), c.result) << c.what;
        EXPECT_EQ(slot->point_count, c.count) << c.what;
        EXPECT_EQ(slot->points != nullptr, c.count > 0) << c.what;
        if (c.result != LINE_RECORD_FAILED) {
            EXPECT_EQ(rest.substr(rest.find_first_not_of(' ')), c.rest) << c.what;
            // With no slot to fill, as for records beyond the 45th, the same text must be judged
            // the same way.
            EXPECT_EQ(read_one(c.text, nullptr), c.result) << c.what << ", dropped";
        }
    }
}

// Halving the runs, sums and failures together keeps the mean times and the failure rate: 700000 /
// 70000 and 350000 / 35000 are both 10. It is repeated as needed, so 200000 failures become 100000
// and then 50000. Sums without runs have no mean to keep and are simply cut to 100000000.
TEST_F(LinesFile, LargeCountersAreHalvedTogetherThenCapped)
{
    struct Case {
        const char *what;
        int runs, own_sum, two_sum, failures;
        int want_runs, want_own_sum, want_two_sum, want_failures;
    } cases[] = {
        {"runs past 65535", 70000, 700000, 1400000, 1000, 35000, 350000, 700000, 500},
        {"a two-segment sum past 10^8", 10, 30000, 150000000, 4, 5, 15000, 75000000, 2},
        {"failures past 65535 without runs", 0, 0, 0, 200000, 0, 0, 0, 50000},
        {"sums past 10^8 without runs", 0, 2000000000, 2000000000, 0, 0, 100000000, 100000000, 0},
    };
    for (const Case &c : cases) {
        RacingLine *slot = &line_store_slots(0)[0];
        char text[256];
        snprintf(text, sizeof text, "2 10 20 %d 10 20 %d %d %d [0 0 0] 1 0 [1 0 0] 1 0", c.runs, c.own_sum,
                 c.two_sum, c.failures);
        ASSERT_EQ(read_one(text, slot), LINE_RECORD_READ) << c.what;
        EXPECT_EQ(slot->runs, c.want_runs) << c.what;
        EXPECT_EQ(slot->own_time_sum, c.want_own_sum) << c.what;
        EXPECT_EQ(slot->two_segment_sum, c.want_two_sum) << c.what;
        EXPECT_EQ(slot->failures, c.want_failures) << c.what;
        // A score of 0 or less would mean that the counters still overflow or divide badly after
        // they were brought into range.
        EXPECT_GT(line_slot_score(slot), 0) << c.what;
    }
}

// Two kinds of damage are told apart. In the first file segment 1 promises two records and ends
// inside the first, so loading stops there and keeps the complete line of segment 0. In the second
// only the own time of -10 is bad, so that record is skipped and counted and the rest of the file
// is read.
TEST_F(LinesFile, AFileThatEndsEarlyKeepsWhatItHeldAndSaysSo)
{
    LogCapture log("early.log");
    put_file("ct03 4\n1\n2 10 20 0 0 0 0 0 0\n[0 0 0] 1 0\n[1 0 0] 1 0\n2\n2 30 40 0 0 0 0 0 0\n[0 0 0] 1 0\n");
    race_load_lines(0);
    EXPECT_EQ(filled(0), 1);
    EXPECT_EQ(filled(1), 0) << "the record whose points ran out is not kept";
    EXPECT_TRUE(log.has("end early or do not read"));
    put_file("ct03 4\n1\n2 -10 20 0 0 0 0 0 0\n[0 0 0] 1 0\n[1 0 0] 1 0\n0\n0\n0\n");
    race_load_lines(0);
    EXPECT_EQ(filled(0), 0);
    EXPECT_TRUE(log.has("1 racing lines of '@practice/lines_novice' hold numbers out of range"));
}

// --- Thinning full segments at the race start ---

// A repeatable stream of numbers in [0, 1).
struct Numbers {
    uint32_t state;
    float next()
    {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence everywhere.
        // Only the upper 24 bits are used: they fit a float exactly, so the largest result is
        // 16777215 / 16777216 and 1 is never reached, as it could be if all 32 bits were rounded.
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) * (1.0f / 16777216.0f);
    }
};

// A full first segment of wandering lines in a square of spread ft, some short, some ending exactly on
// the start of the line before, a quarter of them tested.
void fill_wandering(LineStoreFixture *f, uint32_t seed, float spread)
{
    Numbers r{seed};
    // Pruning empties slots, so the store is built anew on each call; the same seed then gives the
    // same lines again.
    f->make_store(2, 2);
    for (int k = 0; k < RACING_LINE_SLOTS; k++) {
        std::vector<LinePoint> p;
        float x = r.next() * spread, z = r.next() * spread;
        // Between 2 and 31 points, as the product is below 30 and is truncated.
        const int n = 2 + (int)(r.next() * 30);
        for (int i = 0; i < n; i++) {
            p.push_back(LinePoint{x, 0, z, 20, 0});
            x += (r.next() - 0.5f) * 20;
            // The step in z runs from -6 to 14 ft, so a line drifts forward by about 4 ft a point,
            // while x wanders evenly to both sides.
            z += (r.next() - 0.3f) * 20;
        }
        // The first such slot is 3, so the line before it exists and is already in the store. An
        // end lying exactly on another line's start is the edge case in which two ways of testing
        // for a crossing could disagree.
        if (k % 7 == 3)
            p.back() = line_store_slots(0)[k - 1].points[0];
        LineStoreFixture::put(0, k, p, 1000 + (int)(r.next() * 100), k % 4 == 0 ? 3 : 0, 3000 + (int)(r.next() * 300));
    }
}

std::vector<int> counts_of_segment(int g)
{
    std::vector<int> counts;
    for (int k = 0; k < RACING_LINE_SLOTS; k++)
        counts.push_back(line_store_slots(g)[k].point_count);
    return counts;
}

// The search with boxes must choose exactly what the plain one does, both for the first line to go
// and over the whole pruning. Comparing the point counts slot by slot also shows which lines were
// emptied, not just how many. Every third seed packs the lines into 40 ft, where far more of them
// cross than in 300 ft.
TEST_F(LineStore, TheBoxesChangeNoPruningResult)
{
    for (uint32_t seed = 1; seed <= 120; seed++) {
        const float spread = seed % 3 == 0 ? 40.0f : 300.0f;
        fill_wandering(this, seed, spread);
        ASSERT_EQ(line_most_crossed(line_store_slots(0), PRUNE_PLAIN),
                  line_most_crossed(line_store_slots(0), PRUNE_BOXES))
            << seed;
        race_prune_lines(PRUNE_PLAIN);
        const std::vector<int> plain = counts_of_segment(0);
        // The plain pass has changed the store, so the second pass needs the same lines built
        // again from the seed.
        fill_wandering(this, seed, spread);
        race_prune_lines(PRUNE_BOXES);
        EXPECT_EQ(counts_of_segment(0), plain) << seed;
        // Pruning takes two lines out of a full segment, leaving 43 of 45.
        EXPECT_EQ(filled(0), RACING_LINE_SLOTS - 2) << seed;
    }
}

} // namespace
