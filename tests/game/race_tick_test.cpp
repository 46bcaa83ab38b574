// The race tick on the sample track "practice": the false-start rule with a fake connection, the start
// gates, the order of the dirt spray, network riders, gate timing through race_step and the time
// trial's laps with the promotion of the fastest lap.
#include "tests/game/race_track_fixture.h"

#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "bike/roost.h"
#include "core/core.h"
#include "core/stream.h"
#include "game/gate_crossing.h"
#include "game/lap_timing.h"
#include "game/race_start_internal.h"
#include "game/racing_lines.h"
#include "game/race_tick_internal.h"
#include "tests/support/test_util.h"
#include "track/terrain.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

struct RaceTick : RaceTrackTest {
    void TearDown() override
    {
        g_race_emit_roost = bike_emit_roost;
        RaceTrackTest::TearDown();
    }
    static const char *last_message() { return g_message_ring.slots[(g_message_ring.next + 999) % 1000]; }
    // The server's race: the local rider in slot 0 at start place 0, network riders in the slots given.
    void start_server_race(std::initializer_list<int> network, bool warm_up = false)
    {
        net_link_reset();
        g_net_link.connected = 1;
        g_net_link.local_slot = 0;
        g_net_link.start_place = warm_up ? NO_RIDER : 0;
        g_net_link.track = "practice";
        g_net_link.gate_drop_tick = 1800;
        g_net_link.lineup[0] = 1;
        for (int slot : network)
            g_net_link.lineup[slot] = 5;
        state_history_reset();
        restart_race(g_net_link.lineup, 0, 0, 0, 3, 0);
    }
};

// Moves the rider, as it stands and at rest, so that its front wheel is 1.5 ft past the checkpoint of a
// lap-sequence position on the ground there (its timing and recordings stay as they were).
void put_on_checkpoint(Bike *b, int position)
{
    race_harness_hop_to(b, position);
}

TEST_F(RaceTick, TheFalseStartRule)
{
    lineup[0] = 1;
    ASSERT_TRUE(start());
    Bike *b = g_riders[0];
    g_bike_race.gate_drop_tick = 1800;
    struct Case {
        float dx, dz;
        int tick;
        int hold;
    } cases[] = {
        {3.0f, 0, 1799, 1920 + 1},   // 3 ft one tick before the drop
        {2.9f, 0, 1799, 0},          // 2.9 ft is allowed
        {0, -3.0f, 1800, 1920},      // at the drop tick
        {3.0f, 0, 1801, 0},          // after the drop
        {-2.0f, 2.5f, 0, 1920 + 1800},
    };
    for (const Case &c : cases) {
        false_start_hold = 0;
        message_ring_clear();
        g_message_ring.next = 0;
        start_spot[0] = 100, start_spot[1] = 20, start_spot[2] = 100;
        dBodySetPosition(b->bodies[BIKE_FRAME], 100 + c.dx, 20, 100 + c.dz);
        g_tick = c.tick;
        race_false_start_rule(b);
        EXPECT_EQ(false_start_hold, c.hold) << c.dx << " " << c.tick;
        EXPECT_EQ(std::string(last_message()) == "15 second false start penalty", c.hold > 0);
    }
    // A held rider has the brakes on, the clutch out and no throttle, and the hold counts down.
    false_start_hold = 3;
    bike_set_throttle(b, 1);
    bike_set_clutch(b, 1);
    race_false_start_rule(b);
    EXPECT_EQ(false_start_hold, 2);
    EXPECT_EQ(b->front_brake, 1);
    EXPECT_EQ(b->rear_brake, 1);
    EXPECT_EQ(b->throttle, 0);
    EXPECT_EQ(b->clutch, 0);
    EXPECT_EQ(b->dab, 1);
}

TEST_F(RaceTick, OnlyServerRacesPunishAFalseStart)
{
    lineup[0] = 1;
    ASSERT_TRUE(start());
    bike_move(g_riders[0], 5, 0, 0);
    race_step();
    EXPECT_EQ(false_start_hold, 0) << "offline";
    start_server_race({});
    ASSERT_NE(g_riders[0], nullptr);
    bike_move(g_riders[0], 5, 0, 0);
    race_step();
    EXPECT_EQ(false_start_hold, 1920 + 1800);
    bike_set_throttle(g_riders[0], 1);
    race_step();
    EXPECT_EQ(g_riders[0]->throttle, 0);
    EXPECT_EQ(g_riders[0]->front_brake, 1);
}

// The index of a start place with a gate statue.
int gate_with_statue()
{
    for (int g = 0; g < g_track_timing.start_gate_count; g++)
        if (g_track_timing.start_gate_statue[g] >= 0)
            return g;
    return -1;
}

const Statue *statue_of(int g)
{
    return (const Statue *)grow_array_at(&g_statues, g_track_timing.start_gate_statue[g]);
}

// The angle between the statue's up axis and the ground-aligned one.
float tilt(int g)
{
    const Statue *s = statue_of(g);
    float ground[9];
    terrain_aligned_matrix(ground, s->x, s->z, s->heading);
    float d = 0;
    for (int r = 0; r < 3; r++)
        d += s->orientation[3 * r + 1] * ground[3 * r + 1];
    return acosf(std::min(1.0f, d));
}

TEST_F(RaceTick, AGateFallsInSixteenTicksAndWaitsATickWhenStruck)
{
    lineup[0] = 2;
    ASSERT_TRUE(start());
    const int g = gate_with_statue();
    ASSERT_GE(g, 0);
    const int drop = g_bike_race.gate_drop_tick;
    EXPECT_NEAR(tilt(g), 3 * 3.14159265f / 16, 1e-4) << "standing from the start";
    auto fall_from = [&](int tick, int strike) {
        race_raise_start_gates();
        int ticks = 0;
        for (g_tick = tick; g_race.start_gate_fall[g] > 0 && ticks < 100; g_tick++) {
            if (g_tick == strike)
                const_cast<Statue *>(statue_of(g))->last_hit_tick = g_tick;
            float before = g_race.start_gate_fall[g];
            race_step_start_gates();
            ticks += g_race.start_gate_fall[g] != before || g_tick == strike;
        }
        return ticks;
    };
    g_tick = drop;
    race_step_start_gates();
    EXPECT_EQ(g_race.start_gate_fall[g], 1.0f) << "not before the drop";
    EXPECT_EQ(fall_from(drop + 1, -1), 16);
    EXPECT_EQ(g_race.start_gate_fall[g], 0.0f);
    EXPECT_NEAR(tilt(g), 0, 1e-3) << "fallen: the ground-aligned pose";
    EXPECT_EQ(fall_from(drop + 1, drop + 5), 17) << "struck at the fifth tick";
    // More than 10 s after the drop nothing moves any more.
    race_raise_start_gates();
    g_tick = drop + 10 * 128 + 1;
    race_step_start_gates();
    EXPECT_EQ(g_race.start_gate_fall[g], 1.0f);
}

TEST_F(RaceTick, InWarmUpTheGatesFall127TicksLate)
{
    start_server_race({}, true);
    const int g = gate_with_statue();
    ASSERT_GE(g, 0);
    g_tick = 1800 + 127;
    race_step_start_gates();
    EXPECT_EQ(g_race.start_gate_fall[g], 1.0f);
    g_tick++;
    race_step_start_gates();
    EXPECT_EQ(g_race.start_gate_fall[g], 1.0f - 1.0f / 16);
}

std::vector<std::pair<int, int>> s_sprayed; // slot, contacts_fresh

TEST_F(RaceTick, TheRiderServedFirstWithDirtSprayTurnsWithTheTick)
{
    for (int slot : {0, 1, 3, 4})
        lineup[slot] = 2;
    lineup[2] = 5; // a replayed rider: its contacts are not fresh
    ASSERT_TRUE(start());
    g_race_emit_roost = [](Bike *b, int fresh) { s_sprayed.push_back({b->slot, fresh}); };
    for (int tick : {7, 8, 10}) {
        s_sprayed.clear();
        g_tick = tick;
        race_step();
        std::vector<std::pair<int, int>> expect;
        for (int i = 0; i < 5; i++) {
            int slot = (tick + i) % 5;
            expect.push_back({slot, slot != 2});
        }
        EXPECT_EQ(s_sprayed, expect) << tick;
    }
}

TEST_F(RaceTick, NetworkRidersAreCarriedForwardAtMost64Ticks)
{
    start_server_race({1});
    Bike *remote = g_riders[1];
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(g_race.kinds[1], RIDER_REPLAYED);
    uint8_t state[PACKED_STATE_BYTES];
    for (int age : {10, 256}) {
        bike_pack_state(remote, state);
        bike_unpack_state(remote, state, PACKED_FORMAT, 0); // the received pose
        float from[3];
        memcpy(from, remote->prev_positions[BIKE_FRAME], sizeof from);
        for (dBodyID body : remote->bodies)
            dBodySetLinearVel(body, 12.8, 0, 0);
        g_tick = 1000;
        g_net_link.last_state_tick[1] = g_tick - age;
        race_step();
        double moved = dBodyGetPosition(remote->bodies[BIKE_FRAME])[0] - from[0];
        EXPECT_NEAR(moved, 12.8 * std::min(age, 64) / 128.0, 1e-3) << age;
    }
}

TEST_F(RaceTick, StaleNetworkRidersAndWarmUpRidersPassThroughTheLocalRider)
{
    struct Case {
        const char *what;
        bool warm_up;
        int age;
        bool touches;
    } cases[] = {
        {"a network rider in touch", false, 1, true},
        {"its newest state is 2 s old", false, 256, false},
        {"warm-up", true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_server_race({1}, c.warm_up);
        Bike *local = g_riders[0], *remote = g_riders[1];
        ASSERT_TRUE(local && remote);
        g_tick = 300;
        // The network rider stands where the local rider stands, as received a tick ago.
        uint8_t state[PACKED_STATE_BYTES];
        bike_pack_state(local, state);
        bike_unpack_state(remote, state, PACKED_FORMAT, 0);
        state_history_push(1, g_tick - 127, state);
        g_net_link.last_state_tick[1] = g_tick - c.age;
        local->last_contact_tick = -1;
        race_step();
        EXPECT_EQ(local->last_contact_tick == 300, c.touches);
        if (c.warm_up) {
            const dReal *a = dBodyGetPosition(local->bodies[BIKE_FRAME]);
            const dReal *b = dBodyGetPosition(remote->bodies[BIKE_FRAME]);
            EXPECT_LT(std::hypot(a[0] - b[0], a[2] - b[2]), 0.1) << "shown from its state 127 ticks back";
        }
    }
}

TEST_F(RaceTick, ARaceOfOneLapEndsWhenTheRiderCrossesItsLine)
{
    lineup[0] = 1;
    ASSERT_TRUE(start(0, 0, 1));
    Bike *b = g_riders[0];
    const int F = g_track_timing.first_lap_count;
    for (int p = 0; p < F; p++) {
        EXPECT_EQ(b->finished, 0) << p;
        put_on_checkpoint(b, p);
        race_step();
        EXPECT_EQ(bike_gates_passed(b), p + 1);
        EXPECT_EQ(bike_gate_tick(b, p), g_tick - 1);
    }
    EXPECT_EQ(b->finished, 1);
    EXPECT_EQ(results_final, 1);
    EXPECT_EQ(results_order_count, 1);
    std::string results;
    EXPECT_TRUE(test_read_file(std::string(test_home_dir()) + "/Kelvarro/results.txt", &results));
    EXPECT_NE(results.find("Laps=1|Track=practice"), std::string::npos);
}

TEST_F(RaceTick, HumanRidersRecordTheirLinesAndAFallSpoilsOne)
{
    lineup[0] = 1;
    lineup[1] = 2;
    ASSERT_TRUE(start());
    Bike *human = g_riders[0], *robot = g_riders[1];
    for (int t : {64, 65, 96}) {
        g_tick = t;
        track_gates_and_lines(human);
        track_gates_and_lines(robot);
    }
    ASSERT_EQ(human->line_recordings[0].count, 2) << "a point every 32 ticks";
    EXPECT_EQ(robot->line_recordings[0].count + robot->line_recordings[1].count, 0) << "computer riders never record";
    const LinePoint *point = (const LinePoint *)grow_array_at(&human->line_recordings[0], 1);
    EXPECT_FLOAT_EQ(point->x, (float)dBodyGetPosition(human->bodies[BIKE_FRAME])[0]);
    // A fall: the marker turns 2, and the next crossing spoils the recording of its segment.
    human->stop_marker = 1;
    g_tick = 97;
    track_gates_and_lines(human);
    EXPECT_EQ(human->stop_marker, 2);
    put_on_checkpoint(human, 0);
    g_tick = 98;
    track_gates_and_lines(human);
    ASSERT_EQ(bike_gates_passed(human), 1);
    EXPECT_EQ(human->stop_marker, 0);
    EXPECT_EQ(human->line_cancel_mask, 1);
    EXPECT_EQ(human->line_recordings[0].count, 2) << "held through the next segment";
    // Segment 1 records into buffer 1; crossing its end gives up the spoilt buffer 0 for segment 2.
    g_tick = 128;
    track_gates_and_lines(human);
    EXPECT_EQ(human->line_recordings[1].count, 1);
    put_on_checkpoint(human, 1);
    g_tick = 129;
    track_gates_and_lines(human);
    ASSERT_EQ(bike_gates_passed(human), 2);
    EXPECT_EQ(human->line_recordings[0].count, 0);
    EXPECT_EQ(human->line_cancel_mask, 0);
    EXPECT_EQ(human->line_recordings[1].count, 1);
    // A checkpoint skipped at a timing entry: neither recording is offered.
    put_on_checkpoint(human, 3);
    g_tick = 130;
    track_gates_and_lines(human);
    ASSERT_EQ(bike_gates_passed(human), 4);
    EXPECT_EQ(bike_gate_tick(human, 2), -1);
    EXPECT_EQ(human->line_recordings[0].count + human->line_recordings[1].count, 0);
    // A finished rider is neither timed nor recorded.
    human->finished = 1;
    g_tick = 160;
    put_on_checkpoint(human, 4);
    track_gates_and_lines(human);
    EXPECT_EQ(bike_gates_passed(human), 4);
    EXPECT_EQ(human->line_recordings[0].count + human->line_recordings[1].count, 0);
}

TEST_F(RaceTick, ComputerRidersHoldTheirBrakesWithoutLines)
{
    lineup[0] = 2;
    ASSERT_TRUE(start());
    line_store_clear();
    g_tick = g_bike_race.gate_drop_tick + 1;
    race_step();
    Bike *b = g_riders[0];
    EXPECT_EQ(b->followed_line.count, 0);
    EXPECT_EQ(b->dab, 1);
    EXPECT_EQ(b->front_brake, 1);
    EXPECT_EQ(b->rear_brake, 1);
    EXPECT_EQ(b->throttle, 0);
    EXPECT_NE(b->options & BIKE_OPTION_AUTO_SHIFT, 0);
}

TEST_F(RaceTick, RidersAreSortedFastestFirst)
{
    for (int slot = 0; slot < 3; slot++)
        lineup[slot] = 2;
    ASSERT_TRUE(start());
    const double speeds[3][3] = {{3, 0, 4}, {0, -10, 0}, {-5, 0, 0}};
    for (int i = 0; i < 3; i++)
        dBodySetLinearVel(g_riders[i]->bodies[BIKE_FRAME], speeds[i][0], speeds[i][1], speeds[i][2]);
    Bike *order[3] = {g_riders[0], g_riders[1], g_riders[2]};
    heap_sort(order, 3, (int)sizeof(Bike *), compare_rider_speed);
    EXPECT_EQ(order[0], g_riders[1]);
    EXPECT_EQ(compare_rider_speed(&g_riders[0], &g_riders[2]), 0);
    EXPECT_EQ(compare_rider_speed(&g_riders[0], &g_riders[1]), 1);
    EXPECT_EQ(compare_rider_speed(&g_riders[1], &g_riders[0]), -1);
}

struct TimeTrial : RaceTick {
    std::string folder = std::string(test_home_dir()) + "/Kelvarro/practice/";
    void SetUp() override
    {
        RaceTick::SetUp();
        vfs_make_parent_dirs(folder.c_str());
        remove((folder + "fastlap.kvdemo").c_str());
    }
    void TearDown() override
    {
        remove((folder + "fastlap.kvdemo").c_str());
        remove((folder + "lastlap.kvdemo").c_str());
        RaceTick::TearDown();
    }
    void set_lastlap(const std::string &text) { ASSERT_TRUE(test_write_text(folder + "lastlap.kvdemo", text)); }
    std::string fastlap()
    {
        std::string s;
        return test_read_file(folder + "fastlap.kvdemo", &s) ? s : "(none)";
    }
};

TEST_F(TimeTrial, LapsArePromotedToTheFastestLap)
{
    const int F = g_track_timing.first_lap_count, N = g_track_timing.normal_lap_count;
    set_lastlap("first attempt");
    restart_race(nullptr, 0, 0, 0, 1000, 0);
    Bike *player = g_riders[0];
    ASSERT_NE(player, nullptr);
    race_step();
    EXPECT_EQ(bike_gates_passed(player), F - 2) << "it waits at position F - 2, its front wheel behind it";
    put_on_checkpoint(player, F - 2);
    race_step();
    EXPECT_EQ(bike_gates_passed(player), F - 1);
    // The first lap line: no lap before it, and with no fastest lap yet the last one is taken.
    put_on_checkpoint(player, F - 1);
    race_step();
    EXPECT_EQ(last_lap_ticks, 0);
    EXPECT_EQ(best_lap_ticks, 0);
    EXPECT_EQ(fastlap(), "first attempt");
    EXPECT_EQ(bike_gates_passed(player), F) << "rewound to the lap line and across it";
    const int lap_start = bike_gate_tick(player, F - 1);
    EXPECT_EQ(lap_start, g_tick);
    // A whole lap: its time, and the attempt, recorded from the lap line, becomes the fastest lap:
    // its header and a frame for each tick of the lap.
    for (int p = F; p < F + N; p++) {
        put_on_checkpoint(player, p);
        race_step();
    }
    EXPECT_EQ(last_lap_ticks, g_tick - 1 - lap_start);
    EXPECT_GT(last_lap_ticks, 0);
    EXPECT_EQ(best_lap_ticks, last_lap_ticks);
    const std::string best = fastlap();
    const std::string head = "KV05 1 0 1000 " + std::to_string(g_bike_race.gate_drop_tick) + "\npractice\n";
    EXPECT_EQ(best.compare(0, head.size(), head), 0) << best.substr(0, 40);
    const size_t frames = best.find('\n', best.find('\n', head.size()) + 1) + 1; // after the rider's two lines
    EXPECT_EQ(best.size() - frames, (size_t)N * PACKED_STATE_BYTES);
    // A lap with a missed gate has no time and keeps the fastest lap.
    for (int p = F; p < F + N; p++) {
        if (p == F + 2)
            continue;
        put_on_checkpoint(player, p);
        race_step();
    }
    EXPECT_EQ(last_lap_ticks, 0);
    EXPECT_GT(best_lap_ticks, 0);
    EXPECT_EQ(fastlap(), best);
    EXPECT_EQ(riders(), 2) << "the player and the fastest lap's ghost";
    // (A copy that cannot be saved is tested with a real ghost in tests/game/demo_race_test.cpp.)
}

TEST_F(TimeTrial, TheGhostsLapCanBeTheBest)
{
    const int F = g_track_timing.first_lap_count, N = g_track_timing.normal_lap_count;
    restart_race(nullptr, 0, 0, 0, 1000, 0);
    Bike *ghost = bike_create("yz125", 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ghost, nullptr);
    g_riders[1] = ghost;
    bike_disable(ghost);
    bike_rewind_gates(ghost, F - 1);
    for (int p = F - 1; p < F + N; p++) {
        put_on_checkpoint(ghost, p);
        race_step();
    }
    EXPECT_EQ(bike_gates_passed(ghost), F + N);
    EXPECT_EQ(best_lap_ticks, g_tick - 1 - bike_gate_tick(ghost, F - 1));
    EXPECT_EQ(last_lap_ticks, 0) << "the player's own lap is not the ghost's";
}

} // namespace
