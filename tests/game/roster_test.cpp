// The roster of computer riders and the draw of its rows for the lineup codes.
#include "game/roster.h"

#include "bike/bike_info.h"
#include "core/digest.h"
#include "core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Checks the table of computer riders against the data folder, then the drawing of riders from it.
// A RosterDraw holds a shuffled order of the rows and the position of the next one; roster_shuffle
// has to fill it before roster_take can hand out riders. The lineup code passed to roster_take
// narrows the choice to an engine type or a race number. When nothing fits, the next row in the
// shuffled order rides instead.
TEST(Roster, EveryRowHasItsModelAndSkinsInTheDataFolder)
{
    std::set<std::string> numbers;
    for (const RobotRider &r : g_robot_riders) {
        numbers.insert(r.number);
        EXPECT_NE(bike_info_find(race_model_alias(r.model)), nullptr) << r.number << " " << r.model;
        for (const char *skin : {r.rider_body_skin, r.head_skin, r.bike_skin, r.wheels_skin}) {
            // A row may leave a skin out; only those it names have to exist.
            if (!skin)
                continue;
            Stream *s = stream_open(skin, "rb");
            EXPECT_NE(s, nullptr) << r.number << ": " << skin;
            if (s)
                stream_close(s);
        }
    }
    // The numbers are strings and sort as text, which agrees with their numeric order only because
    // both ends have two digits. A repeated number would make the set smaller than 80.
    EXPECT_EQ(numbers.size(), 80u);
    EXPECT_EQ(*numbers.begin(), "20");
    EXPECT_EQ(*numbers.rbegin(), "99");
}

TEST(Roster, ModelAliases)
{
    // Four bare names stand for their 2008 model. Names that already carry a year, and kx125, come
    // back unchanged.
    const char *const cases[][2] = {
        {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"}, {"rmz250", "rmz250(2008)"},
        {"yz250f", "yz250f(2008)"}, {"kx125", "kx125"},         {"yz250f_se(2006)", "yz250f_se(2006)"},
        {"crf250(2013)", "crf250(2013)"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(race_model_alias(c[0]), c[1]);
    EXPECT_EQ(race_model_alias(nullptr), nullptr);
}

TEST(Roster, TheShuffleFollowsTheSeedAndGoesOnWithItsRandomNumbers)
{
    RosterDraw a, b, c;
    roster_shuffle(&a, 1234);
    // The shuffle seeds the shared generator and leaves it running, so the number drawn right
    // after it also depends on the seed alone.
    uint32_t after_a = mt_next();
    roster_shuffle(&b, 1234);
    uint32_t after_b = mt_next();
    roster_shuffle(&c, 1235);
    EXPECT_EQ(memcmp(a.order, b.order, sizeof a.order), 0);
    EXPECT_EQ(after_a, after_b);
    EXPECT_NE(memcmp(a.order, c.order, sizeof a.order), 0);
    // Twenty equal rows would pass the comparisons above; 80 distinct values show that none is
    // lost or repeated.
    std::set<int> rows(a.order, a.order + ROSTER_ROWS);
    EXPECT_EQ(rows.size(), 80u) << "a permutation";
    EXPECT_EQ(a.next, 0);
}

bool two_stroke(const RobotRider *r)
{
    return strstr(r->model, "125") != nullptr;
}

TEST(Roster, EngineTypesAreDrawnUntilThereAreNoneLeft)
{
    RosterDraw d;
    roster_shuffle(&d, 99);
    char number[ROSTER_NUMBER_BYTES];
    // Pointers into the table identify the rows, so 20 different ones prove that no rider was
    // handed out twice.
    std::set<const RobotRider *> taken;
    for (int i = 0; i < 20; i++) {
        const RobotRider *r = roster_take(&d, 3, number);
        EXPECT_TRUE(two_stroke(r)) << i;
        EXPECT_STREQ(number, r->number);
        taken.insert(r);
    }
    EXPECT_EQ(taken.size(), 20u);
    // Every two-stroke is used: the next one is whatever comes next.
    int expect_next = d.order[d.next];
    const RobotRider *r = roster_take(&d, 3, number);
    EXPECT_FALSE(two_stroke(r));
    EXPECT_EQ(r, &g_robot_riders[expect_next]);
    EXPECT_NE(strstr(roster_take(&d, 4, number)->model, "250"), nullptr);
}

TEST(Roster, NumberedRiders)
{
    RosterDraw d;
    roster_shuffle(&d, 5);
    char number[ROSTER_NUMBER_BYTES];
    // Codes from 1000 up ask for a race number, here 57.
    const RobotRider *r = roster_take(&d, 1000 + 57, number);
    EXPECT_STREQ(r->number, "57");
    EXPECT_STREQ(number, "57");
    // No row "7": the next shuffled row rides, showing 7.
    int expect_next = d.order[d.next];
    r = roster_take(&d, 1000 + 7, number);
    EXPECT_EQ(r, &g_robot_riders[expect_next]);
    EXPECT_STREQ(number, "7");
    // A row already drawn is not drawn again.
    r = roster_take(&d, 1000 + 57, number);
    EXPECT_STRNE(r->number, "57");
    EXPECT_STREQ(number, "57");
}

// After 80 draws the position stands at the end. The next draw goes back to the start of the same
// order without a new shuffle, so the first rider returns and the position becomes 1.
TEST(Roster, MoreComputerRidersThanRowsStartTheDrawAgain)
{
    RosterDraw d;
    roster_shuffle(&d, 8);
    char number[ROSTER_NUMBER_BYTES];
    const RobotRider *first = roster_take(&d, 2, number);
    for (int i = 1; i < ROSTER_ROWS; i++)
        roster_take(&d, 2, number);
    EXPECT_EQ(d.next, ROSTER_ROWS);
    EXPECT_EQ(roster_take(&d, 2, number), first);
    EXPECT_EQ(d.next, 1);
}

} // namespace
