// Computer riders racing the builder's lines on the sample tracks through the headless harness: they
// launch at the drop, follow their lines at every skill, keep out of each other's way and finish.
#include "tests/game/race_track_fixture.h"

#include "bike/bike.h"
#include "bike/body_set.h"
#include "game/lap_timing.h"
#include "game/racing_lines.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

// What a race showed of each rider.
struct RiderRecord {
    int slot = 0;
    int finish_tick = -1;
    int missed = 0;          // positions passed without a tick
    int recovery_ticks = 0;  // ticks in the recovery controller
    int crashes = 0;
    bool finite = true;
    std::vector<float> laps; // seconds
};

struct RaceRecord {
    std::vector<RiderRecord> riders;
    float line_lap = 0;       // the normal lap along the lines, seconds
    float line_first_lap = 0; // the first lap from the drop along the lines, seconds
};

// The own times of the store's fastest lines over the first lap (less the wait for the drop) and a
// normal lap, in seconds.
void line_laps(RaceRecord *r)
{
    const int Ft = g_track_timing.first_lap_timed, Nt = g_track_timing.normal_lap_timed;
    auto best = [](int g) {
        const RacingLine *slots = line_store_slots(g);
        int t = RACING_LINE_EMPTY_TIME;
        for (int k = 0; k < RACING_LINE_SLOTS && slots; k++)
            if (slots[k].point_count > 0 && slots[k].own_time < t)
                t = slots[k].own_time;
        return t;
    };
    int first = 0, normal = 0;
    for (int g = 0; g < Ft; g++)
        first += best(g);
    for (int g = Ft; g < Ft + Nt; g++)
        normal += best(g);
    r->line_first_lap = (float)(first - 1792) / 128;
    r->line_lap = (float)normal / 128;
}

// Runs the race until every rider has finished or ticks have passed.
RaceRecord run_race(int ticks)
{
    RaceRecord r;
    line_laps(&r);
    std::vector<int> recovering(RIDER_SLOTS, 0), crashes(RIDER_SLOTS, 0), down(RIDER_SLOTS, 0);
    for (int t = 0; t < ticks; t++) {
        if (!race_harness_run(1, RACE_HARNESS_CHECK_FINITE))
            break;
        bool all = true;
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            const Bike *b = g_riders[slot];
            if (!b)
                continue;
            all = all && b->finished;
            if (b->finished)
                continue;
            recovering[(size_t)slot] += b->recovery_count > 0;
            if (b->crash_timer > 0 && !down[(size_t)slot])
                crashes[(size_t)slot]++;
            down[(size_t)slot] = b->crash_timer > 0;
        }
        if (all)
            break;
    }
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        Bike *b = g_riders[slot];
        if (!b)
            continue;
        RiderRecord rr;
        rr.slot = slot;
        int body = 0;
        rr.finite = bike_bodies_finite(b, &body);
        for (int p = 0; p < b->gates_passed; p++)
            rr.missed += bike_gate_tick(b, p) == -1;
        if (b->finished)
            rr.finish_tick = bike_gate_tick(b, b->gates_passed - 1);
        for (int lap = 1; lap <= bike_laps_completed(b); lap++)
            rr.laps.push_back(bike_lap_time(b, lap));
        rr.recovery_ticks = recovering[(size_t)slot];
        rr.crashes = crashes[(size_t)slot];
        r.riders.push_back(rr);
    }
    return r;
}

std::string describe(const RaceRecord &r)
{
    char line[256];
    snprintf(line, sizeof line, "lines: first lap %.1f s, lap %.1f s\n", r.line_first_lap, r.line_lap);
    std::string s = line;
    for (const RiderRecord &rr : r.riders) {
        snprintf(line, sizeof line, "  rider %d (%s %s): finish %d, missed %d, recovery %d ticks, crashes %d, laps", rr.slot,
                 g_riders[rr.slot] ? g_riders[rr.slot]->number : "?",
                 g_riders[rr.slot] ? g_riders[rr.slot]->info.name : "?", rr.finish_tick, rr.missed,
                 rr.recovery_ticks, rr.crashes);
        s += line;
        for (float lap : rr.laps) {
            snprintf(line, sizeof line, " %.1f", lap);
            s += line;
        }
        s += "\n";
    }
    return s;
}

struct AutopilotRace : RaceTrackTest {};

TEST_F(AutopilotRace, FourRidersFinishThreeLapsOnTheSmallTrackAtEverySkill)
{
    // quillet on two two-strokes, vumo and zarpo on four-strokes.
    const int numbers[] = {20, 40, 80, 25};
    for (int skill = 0; skill < 3; skill++) {
        for (int i = 0; i < 4; i++)
            lineup[(size_t)i] = 1000 + numbers[i];
        ASSERT_TRUE(race_harness_start_skill(lineup.data(), 0, 3, 5 + skill, skill));
        RaceRecord r = run_race(400 * 128);
        printf("skill %d: %s", skill, describe(r).c_str());
        ASSERT_EQ(r.riders.size(), 4u);
        for (const RiderRecord &rr : r.riders) {
            EXPECT_TRUE(rr.finite);
            EXPECT_GE(rr.finish_tick, 0) << "rider " << rr.slot << " at skill " << skill;
            EXPECT_EQ(rr.missed, 0) << "rider " << rr.slot << " at skill " << skill;
        }
    }
}

} // namespace

namespace {
TEST_F(AutopilotRace, ValleyProbe)
{
    if (!getenv("VALLEY")) GTEST_SKIP();
    ASSERT_TRUE(race_harness_choose_track("valley"));
    int n = atoi(getenv("VALLEY"));
    int laps = getenv("LAPS") ? atoi(getenv("LAPS")) : 1;
    int skill = getenv("SKILL") ? atoi(getenv("SKILL")) : 1;
    race_harness_lineup(lineup.data(), n, 2);
    ASSERT_TRUE(race_harness_start_skill(lineup.data(), 0, laps, 9, skill));
    RaceRecord r = run_race(laps * 600 * 128);
    printf("valley: %s", describe(r).c_str());
}
}
