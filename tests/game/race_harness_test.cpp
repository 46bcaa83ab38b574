// The headless race harness: races start and run on both sample tracks, every body stays finite, and
// a race run twice from the same start gives the same bits.
#include "tests/game/race_track_fixture.h"

#include "bike/bike_controls.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

struct RaceHarness : RaceTrackTest {};

// Every body's pose and velocity, as bytes.
std::vector<dReal> snapshot()
{
    std::vector<dReal> out;
    for (Bike *b : g_riders) {
        if (!b)
            continue;
        for (dBodyID body : b->bodies) {
            const dReal *parts[] = {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                                    dBodyGetAngularVel(body)};
            for (int k = 0; k < 4; k++)
                out.insert(out.end(), parts[k], parts[k] + (k == 1 ? 4 : 3));
        }
    }
    return out;
}

// The player rides off the gate at the drop with the throttle open while 19 computer riders ride
// their lines; false at the first tick with a body that is not finite.
bool ride(int ticks)
{
    for (int t = 0; t < ticks; t++) {
        Bike *player = g_riders[0];
        if (player && g_tick >= g_bike_race.gate_drop_tick) {
            bike_set_clutch(player, 1);
            bike_set_throttle(player, 0.6f);
        }
        if (!race_harness_run(1, RACE_HARNESS_CHECK_FINITE))
            return false;
    }
    return true;
}

// The riders whose frames lie more than feet from where they started, and those past a checkpoint.
int riders_away(const std::vector<std::array<dReal, 2>> &from, double feet)
{
    int n = 0;
    for (size_t slot = 0; slot < from.size(); slot++)
        if (const Bike *b = g_riders[slot]) {
            const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
            n += std::hypot(p[0] - from[slot][0], p[2] - from[slot][1]) > feet;
        }
    return n;
}
int riders_past_a_checkpoint()
{
    int n = 0;
    for (const Bike *b : g_riders)
        n += b && b->gates_passed > 0;
    return n;
}

TEST_F(RaceHarness, TwentyRidersForAMinuteStayFiniteAndTwoRunsAreTheSame)
{
    race_harness_lineup(lineup.data(), 20, 2);
    lineup[0] = 1;
    ASSERT_TRUE(start(7));
    ASSERT_EQ(riders(), 20);
    std::vector<std::array<dReal, 2>> from(20);
    for (size_t slot = 0; slot < 20; slot++) {
        const dReal *p = dBodyGetPosition(g_riders[slot]->bodies[BIKE_FRAME]);
        from[slot] = {p[0], p[2]};
    }
    // Compared with a second run two seconds after the drop, the field well under way.
    const int compared = g_bike_race.gate_drop_tick + 2 * 128;
    ASSERT_TRUE(ride(compared));
    std::vector<dReal> first = snapshot();
    EXPECT_GE(riders_away(from, 5.0), 15) << "under way";
    ASSERT_TRUE(ride(60 * 128 - compared));
    EXPECT_GE(riders_past_a_checkpoint(), 15) << "the field rode off";
    ASSERT_TRUE(start(7));
    ASSERT_TRUE(ride(compared));
    std::vector<dReal> second = snapshot();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size() * sizeof(dReal)), 0);
}

TEST_F(RaceHarness, RacesStartAndRunOnBothSampleTracks)
{
    for (const char *track : {"valley", "practice"}) {
        ASSERT_TRUE(race_harness_choose_track(track));
        race_harness_lineup(lineup.data(), 10, 2);
        ASSERT_TRUE(start(3)) << track;
        EXPECT_STREQ(g_track_path, track);
        EXPECT_EQ(riders(), 10);
        EXPECT_TRUE(race_harness_run(4 * 128, RACE_HARNESS_CHECK_FINITE)) << track;
    }
    EXPECT_FALSE(race_harness_choose_track("nowhere"));
}

} // namespace
