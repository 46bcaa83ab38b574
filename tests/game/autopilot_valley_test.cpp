// Computer riders on the large sample track: twenty of them finish a three-lap race from the builder's
// lines at the amateur skill, four at the novice and expert skills. Each lap takes minutes of race time, so the race is left out of the sanitizer builds, where
// the physics runs some twenty times slower; the small track's races run there.
#include "tests/game/autopilot_race_fixture.h"

#include "tests/support/child_probe.h"

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

struct AutopilotValley : RaceTrackTest {};

TEST_F(AutopilotValley, TwentyRidersFinishAThreeLapRace)
{
    if (CHILD_PROBE_SANITIZED)
        GTEST_SKIP() << "minutes of race time on twenty riders";
    ASSERT_TRUE(race_harness_choose_track("valley"));
    race_harness_lineup(lineup.data(), 20, 2);
    ASSERT_TRUE(race_harness_start_skill(lineup.data(), 0, 3, 9, 1));
    RaceRecord r = run_race(3 * 600 * 128);
    printf("valley: %s", describe(r).c_str());
    ASSERT_EQ(r.riders.size(), 20u);
    for (const RiderRecord &rr : r.riders) {
        EXPECT_TRUE(rr.finite) << "rider " << rr.slot;
        EXPECT_GE(rr.finish_tick, 0) << "rider " << rr.slot;
        EXPECT_GE(rr.laps.size(), 2u) << "rider " << rr.slot << ": a lapped rider finishes with the leader";
    }
}

TEST_F(AutopilotValley, FourRidersFinishThreeLapsAtTheOtherSkills)
{
    if (CHILD_PROBE_SANITIZED)
        GTEST_SKIP() << "minutes of race time";
    ASSERT_TRUE(race_harness_choose_track("valley"));
    const int numbers[] = {20, 40, 80, 25};
    for (int skill : {0, 2}) {
        for (int i = 0; i < 4; i++)
            lineup[(size_t)i] = 1000 + numbers[i];
        ASSERT_TRUE(race_harness_start_skill(lineup.data(), 0, 3, 21 + skill, skill));
        RaceRecord r = run_race(3 * 600 * 128);
        printf("valley, skill %d: %s", skill, describe(r).c_str());
        ASSERT_EQ(r.riders.size(), 4u);
        for (const RiderRecord &rr : r.riders) {
            EXPECT_TRUE(rr.finite) << "rider " << rr.slot << " at skill " << skill;
            EXPECT_GE(rr.finish_tick, 0) << "rider " << rr.slot << " at skill " << skill;
            EXPECT_GE(rr.laps.size(), 2u) << "rider " << rr.slot << " at skill " << skill;
        }
    }
}

} // namespace
