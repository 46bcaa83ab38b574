// Route planning: the circle through three points, which line may follow which, what a line costs at
// each skill, the chain search over segments and the route table of every skill.
#include "tests/game/line_store_fixture.h"

#include "game/route_planning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct Routes : ::testing::Test, LineStoreFixture {};

TEST(CircleThroughPoints, CentresAndTheFarPointOfAStraightLine)
{
    struct Case {
        float p1[3], p2[3], p3[3];
        float x, z; // the centre
    } cases[] = {
        {{10, 5, 0}, {0, 0, 10}, {-10, 0, 0}, 0, 0},       // on a circle of radius 10 round the origin
        {{12, 0, 3}, {2, 0, 13}, {-8, 0, 3}, 2, 3},        // the same moved
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.5f, -1000000}, // a straight line: far out on the perpendicular
        {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}, 2000000, 1},     // 1000000 times the (unnormalised) step across
    };
    for (const Case &c : cases) {
        float o[3];
        circle_through_points(c.p1, c.p2, c.p3, o);
        EXPECT_NEAR(o[0], c.x, 1e-3f * (1 + std::fabs(c.x))) << c.x << " " << c.z;
        EXPECT_NEAR(o[2], c.z, 1e-3f * (1 + std::fabs(c.z))) << c.x << " " << c.z;
        EXPECT_EQ(o[1], c.p1[1]);
    }
}

// Points along a circle of radius r round the origin, from angle a0 on by step radians, at speed.
std::vector<LinePoint> arc(float r, float a0, float step, int count, float speed = 30)
{
    std::vector<LinePoint> p;
    for (int i = 0; i < count; i++) {
        float a = a0 + step * (float)i;
        p.push_back(LinePoint{r * std::cos(a), 0, r * std::sin(a), speed, 0});
    }
    return p;
}

TEST_F(Routes, ALineMayFollowOneWhoseFinalArcItStartsOnAndLeavesAlong)
{
    const float step = 0.1f;
    put(0, 0, arc(100, 0, step, 5)); // ends at angle 0.4
    struct Case {
        const char *what;
        std::vector<LinePoint> next;
        bool follows;
    } cases[] = {
        {"on along the same arc", arc(100, 0.5f, step, 3), true},
        {"starting 2.4 ft outside it", arc(102.4f, 0.5f, step, 3), true},
        {"starting 2.6 ft outside it", arc(102.6f, 0.5f, step, 3), false},
        {"starting 2.6 ft inside it", arc(97.4f, 0.5f, step, 3), false},
        {"leaving across it", {LinePoint{100 * std::cos(0.5f), 0, 100 * std::sin(0.5f), 30, 0}, LinePoint{0, 0, 0, 30, 0}},
         false},
        {"15 ft/s slower", arc(100, 0.5f, step, 3, 15), true},
        {"more than 15 ft/s slower", arc(100, 0.5f, step, 3, 14.9f), false},
        {"slower but in the air", arc(100, 0.5f, step, 3, -15), true},
        {"a single point", arc(100, 0.5f, step, 1), false},
    };
    for (const Case &c : cases) {
        put(1, 0, c.next);
        EXPECT_EQ(line_continues(&line_store_slots(0)[0], &line_store_slots(1)[0]), c.follows) << c.what;
    }
    // A line of 2 points can follow another but cannot be followed.
    put(1, 0, arc(100, 0.5f, step, 2));
    EXPECT_TRUE(line_continues(&line_store_slots(0)[0], &line_store_slots(1)[0]));
    put(2, 0, arc(100, 0.7f, step, 3));
    EXPECT_FALSE(line_continues(&line_store_slots(1)[0], &line_store_slots(2)[0]));
    // On a straight the far centre takes a start within 2.5 ft of the straight on.
    put(0, 1, straight(0, 0, 30, 0, 4));
    put(1, 1, straight(40, 2.4f, 60, 2.4f, 3));
    EXPECT_TRUE(line_continues(&line_store_slots(0)[1], &line_store_slots(1)[1]));
    put(1, 1, straight(40, 2.6f, 60, 2.6f, 3));
    EXPECT_FALSE(line_continues(&line_store_slots(0)[1], &line_store_slots(1)[1]));
}

TEST(RouteCosts, TheSkillsWeighFailuresAndRunsDifferently)
{
    struct Case {
        int runs, failures, own_time_sum, skill, cost;
    } cases[] = {
        {5, 5, 5000, 0, 1000 + 320},              // a failure rate of one half
        {5, 5, 5000, 1, 1000 + 365},              // 640 x 0.5 x 1.1428572 = 365.7, truncated
        {5, 5, 5000, 2, 1000 + 640},              // 4 x 0.5 clamped to 1
        {4, 0, 4000, 0, ROUTE_UNTESTED_COST},     // skills 0 and 1 want 5 runs
        {4, 0, 4000, 1, ROUTE_UNTESTED_COST},
        {1, 0, 1000, 2, 1000},                    // skill 2 one
        {0, 3, 0, 2, ROUTE_UNTESTED_COST},
        {3, 0, 1000, 0, ROUTE_UNTESTED_COST},
        {0, 0, 0, 3, 4000},                       // untried: cheap, so it gets tried
        {1, 1, 0, 3, 7000},                       // 1 + 4 = 5: three bits
        {1, 5, 0, 3, 100000},                     // failed far more than it ran
        {200, 10, 0, 3, 12000},                   // 240: eight bits
    };
    for (const Case &c : cases) {
        RacingLine line{};
        line.runs = c.runs;
        line.failures = c.failures;
        line.own_time_sum = c.own_time_sum;
        EXPECT_EQ(route_line_cost(&line, c.skill), c.cost) << c.runs << "/" << c.failures << " skill " << c.skill;
    }
}

// A loop of straight lines along x: segment g covers x from 100 g to 100 g + 90 at z = lane.
std::vector<LinePoint> lane_line(int g, float lane)
{
    return LineStoreFixture::straight(100.0f * (float)g, lane, 100.0f * (float)g + 90, lane, 10);
}

TEST_F(Routes, TheContinuingLineWinsOverACheaperOneThatDoesNot)
{
    make_store(1, 3);
    // Segment 0 holds a line in lane 0; segment 1 a cheap line in lane 20 and a dearer one in lane 0.
    put(0, 0, lane_line(0, 0), 1000, 5, 5000);
    put(1, 0, lane_line(1, 20), 1000, 5, 1000);
    put(1, 1, lane_line(1, 0), 1000, 5, 9000);
    put(2, 0, lane_line(2, 0), 1000, 5, 5000);
    put(2, 1, lane_line(2, 20), 1000, 5, 5000);
    RouteLayer layers[2];
    RouteCosts costs;
    plan_route(layers, costs, 0, 3, 0);
    // From slot 0 of segment 0 the chain keeps to lane 0: slot 1 of segment 1 precedes slot 0 of segment
    // 2, and lane 20 of segment 2 is reached from nowhere.
    EXPECT_EQ(layers[0][0][0], 1);
    EXPECT_EQ(layers[0][0][1], ROUTE_NO_SLOT);
    EXPECT_EQ(costs[0][0], ROUTE_NO_CHAIN) << "segment 3 is empty";
    // With a line in segment 3 the chain closes: mean own times 500 + 900 + 500 (the cheaper lane 20
    // line of segment 1 costs 100 but does not continue lane 0).
    put(3, 0, lane_line(3, 0), 1000, 5, 5000);
    plan_route(layers, costs, 0, 3, 0);
    EXPECT_EQ(layers[1][0][0], 0);
    EXPECT_EQ(costs[0][0], 500 + 900 + 500);
    EXPECT_EQ(costs[1][0], ROUTE_NO_CHAIN) << "an empty start slot begins no chain";
}

TEST_F(Routes, TheRouteTableNamesTestedLinesOnTheCheapestLap)
{
    make_store(1, 2);
    // The normal lap is a circle in two halves, in two lanes 6 ft apart (too far to cross between); the
    // outer lane is cheaper. The first lap comes in on the inner lane only.
    const float step = 3.14159265f / 20;
    for (float r : {100.0f, 106.0f}) {
        const int k = r > 100 ? 1 : 0, sum = r > 100 ? 5000 : 7500;
        put(1, k, arc(r, 0, step, 20), 1000, 5, sum);
        put(2, k, arc(r, 20 * step, step, 20), 1000, 5, sum);
    }
    put(0, 0, arc(100, -10 * step, step, 10), 1000, 5, 5000);
    plan_all_routes();
    const int32_t *row = g_track_timing.route_table; // skill 0
    EXPECT_EQ(row[1], line_store_slots(1)[1].id) << "the normal lap starts on the cheap lane";
    EXPECT_EQ(row[2], line_store_slots(2)[1].id) << "and keeps to it";
    EXPECT_EQ(row[0], line_store_slots(0)[0].id) << "the first lap's start column follows the runs rule";
    // Lines of 4 runs or fewer never enter the table.
    for (int g = 0; g < 3; g++)
        for (int k = 0; k < 2; k++)
            line_store_slots(g)[k].runs = 4;
    plan_all_routes();
    for (int skill = 0; skill < ROUTE_TABLE_ROWS; skill++)
        for (int g = 0; g < 3; g++)
            EXPECT_EQ(g_track_timing.route_table[skill * 3 + g], 0) << skill << " " << g;
}

TEST_F(Routes, ANormalLapOfOneSegmentIsTheLineThatFollowsItselfCheapest)
{
    make_store(1, 1);
    // Segment 1 is the whole normal lap: lines round a circle, which follow themselves (their start lies
    // on their final arc), except one that starts 5 ft out.
    const float step = 2 * 3.14159265f / 40;
    std::vector<LinePoint> kinked = arc(100, 0, step, 39);
    kinked[0].x += 5;
    put(1, 0, arc(100, 0, step, 39), 1000, 5, 9000); // closes, dear
    put(1, 1, arc(100, 0, step, 39), 1000, 5, 4000); // closes, cheap
    put(1, 2, kinked, 1000, 5, 1000);                // cheapest, but does not close
    put(1, 3, arc(100, 0, step, 39), 1000, 2, 1000); // closes, cheap, but too few runs for skill 0
    put(0, 0, arc(100, -10 * step, step, 10), 1000, 5, 5000);
    plan_all_routes();
    const int32_t *row0 = g_track_timing.route_table, *row2 = g_track_timing.route_table + 2 * 2;
    EXPECT_EQ(row0[1], line_store_slots(1)[1].id) << "skill 0: the cheap closing line with 5 runs";
    EXPECT_EQ(row0[0], line_store_slots(0)[0].id) << "the first lap flows into it";
    EXPECT_EQ(row2[1], 0) << "skill 2 takes the 2-run line, which has too few runs for the table";
}

TEST_F(Routes, TheShortSearchFindsWhatTheFullSearchFinds)
{
    // Stores of 2 first-lap and 3 normal-lap segments, each segment a quarter circle of lanes a few
    // feet apart (some lanes flow into others, some not), slots left empty here and there, counters
    // drawn at random: every skill's costs and predecessors come out the same both ways.
    make_store(2, 3);
    uint32_t state = 12345;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return (int)((state >> 8) % (uint32_t)n);
    };
    const float quarter = 3.14159265f / 2, step = quarter / 12;
    long long chains = 0;
    for (int round = 0; round < 6; round++) {
        for (int g = 0; g < 5; g++) {
            for (int k = 0; k < RACING_LINE_SLOTS; k++)
                racing_line_empty(&line_store_slots(g)[k]);
            const int lines = round == 0 ? RACING_LINE_SLOTS : 1 + next(RACING_LINE_SLOTS);
            for (int i = 0; i < lines; i++) {
                const int k = round == 0 ? i : next(RACING_LINE_SLOTS);
                const float r = 100 + (float)next(40) * 0.75f;
                RacingLine *l = put(g, k, arc(r, (float)g * quarter, step, 13), 1000, next(8), 800 + next(400),
                                    next(3));
                l->own_time_sum = l->runs * (400 + next(200));
            }
        }
        for (int skill = 0; skill < 4; skill++) {
            for (int first : {0, 2, 3}) {
                static RouteLayer plain_layers[7], pruned_layers[7];
                static RouteCosts plain, pruned;
                plan_route_by(plain_layers, plain, first, 6, skill, ROUTE_SEARCH_PLAIN);
                plan_route_by(pruned_layers, pruned, first, 6, skill, ROUTE_SEARCH_PRUNED);
                ASSERT_EQ(memcmp(plain, pruned, sizeof plain), 0) << round << " " << skill << " " << first;
                ASSERT_EQ(memcmp(plain_layers, pruned_layers, 5 * sizeof(RouteLayer)), 0)
                    << round << " " << skill << " " << first;
                for (int a = 0; a < RACING_LINE_SLOTS; a++)
                    for (int b = 0; b < RACING_LINE_SLOTS; b++)
                        chains += plain[a][b] < ROUTE_NO_CHAIN;
            }
        }
    }
    EXPECT_GT(chains, 1000) << "the stores hold chains over six segments";
}

} // namespace
