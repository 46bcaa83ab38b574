// Demos of races on the sample track: a recording played back, its riders fixed by the header, the
// network frames a second behind, write errors, the demo name, seeking both ways, and the time trial's
// last and fastest laps with the ghost.
#include "tests/game/race_track_fixture.h"

#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "bike/body_set.h"
#include "bike/tick_harness_internal.h"
#include "core/stream.h"
#include "game/demo.h"
#include "game/lap_timing.h"
#include "tests/support/test_util.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

std::string last_message()
{
    int i = (g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS;
    return g_message_ring.slots[i];
}

std::string home_path(const std::string &name)
{
    return std::string(test_home_dir()) + "/Kelvarro/" + name;
}

std::string read_home(const std::string &name)
{
    std::string s;
    return test_read_file(home_path(name), &s) ? s : "(none)";
}

float g_gains[RIDER_SLOTS];

// Every rider's gate ticks.
std::vector<std::vector<int>> gate_ticks()
{
    std::vector<std::vector<int>> out;
    for (Bike *b : g_riders)
        if (b) {
            std::vector<int> t;
            for (int p = 0; p < bike_gates_passed(b); p++)
                t.push_back(bike_gate_tick(b, p));
            out.push_back(t);
        }
    return out;
}

// The frame body's position of every rider.
std::vector<double> positions()
{
    std::vector<double> out;
    for (Bike *b : g_riders)
        if (b) {
            const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
            out.insert(out.end(), p, p + 3);
        }
    return out;
}

struct DemoRace : RaceTrackTest {
    void SetUp() override
    {
        RaceTrackTest::SetUp();
        for (const char *f : {"demos/default.kvdemo", "demos/race1.kvdemo", "demos/default.kvdemo.gz"})
            remove(home_path(f).c_str());
        vfs_make_parent_dirs(home_path("demos/").c_str());
        g_demo_arg = nullptr;
        g_accurate_skip = 0;
        demo_set_name("");
        for (float &g : g_gains)
            g = -1;
        g_race_hooks.engine_sound_gain = [](int slot, float gain) { g_gains[slot] = gain; };
    }
    void TearDown() override
    {
        stop_demo_recording();
        close_demo_playback();
        demo_rider_count = 0;
        g_demo_arg = nullptr;
        g_accurate_skip = 0;
        RaceTrackTest::TearDown();
    }
    // A race of riders computer riders recorded for ticks, hopping round the track; its positions per
    // tick when asked.
    void record(int riders, int ticks, std::vector<std::vector<double>> *poses = nullptr)
    {
        race_harness_lineup(lineup.data(), riders, 2);
        ASSERT_TRUE(race_harness_restart(lineup.data(), 0, 1, 0, 3, 11));
        ASSERT_NE(g_demo_record_stream, nullptr);
        for (int t = 0; t < ticks; t++) {
            ASSERT_TRUE(race_harness_run_hopping(1, 100, RACE_HARNESS_CHECK_FINITE));
            if (poses)
                poses->push_back(positions());
        }
        stop_demo_recording();
    }
    // The recorded race played back: every slot empty so the demo's riders fill them.
    void play()
    {
        race_harness_lineup(lineup.data(), 0, 0);
        ASSERT_TRUE(race_harness_restart(lineup.data(), 1, 0, 0, 3, 99));
        ASSERT_NE(g_demo_play_stream, nullptr);
    }
};

TEST_F(DemoRace, APlaybackShowsEveryTickOfTheRecordingAndItsGates)
{
    std::vector<std::vector<double>> recorded;
    record(3, 20 * 128, &recorded);
    const auto live_gates = gate_ticks();
    const int drop = g_bike_race.gate_drop_tick;
    ASSERT_GT(live_gates[0].size(), 5u) << "the riders went round";
    const std::string head = "KV05 3 0 3 " + std::to_string(drop) + "\npractice\n";
    EXPECT_EQ(read_home("demos/default.kvdemo").compare(0, head.size(), head), 0);

    play();
    EXPECT_EQ(riders(), 3);
    EXPECT_EQ(g_bike_race.gate_drop_tick, drop) << "the demo's gate drop";
    for (int slot = 0; slot < 3; slot++) {
        EXPECT_EQ(g_race.kinds[slot], RIDER_REPLAYED);
        EXPECT_EQ(g_gains[slot], 1.0f);
    }
    for (int t = 0; t < 20 * 128; t++) {
        race_step();
        const std::vector<double> now = positions();
        ASSERT_EQ(now.size(), recorded[t].size());
        for (size_t k = 0; k < now.size(); k++)
            ASSERT_NEAR(now[k], recorded[t][k], 2e-3) << "tick " << t << " value " << k;
    }
    EXPECT_EQ(gate_ticks(), live_gates) << "every rider passes every gate at the recorded tick";
    // Past the last frame the riders keep their pose and their engines fall silent.
    const std::vector<double> last = positions();
    race_step();
    EXPECT_EQ(positions(), last);
    for (int slot = 0; slot < 3; slot++)
        EXPECT_EQ(g_gains[slot], 0.0f);
}

TEST_F(DemoRace, TheRecordedRidersAreFixedByTheHeader)
{
    race_harness_lineup(lineup.data(), 3, 2);
    ASSERT_TRUE(race_harness_restart(lineup.data(), 0, 1, 0, 3, 5));
    race_harness_run(10, 0);
    // A rider gone and a rider added after the header: three frames a tick still, the gone one's last.
    bike_free(g_riders[1]);
    g_riders[1] = nullptr;
    g_riders[7] = bike_create("yz125", 7, "77", nullptr, nullptr, nullptr, nullptr);
    g_race.kinds[7] = RIDER_COMPUTER;
    race_harness_run(10, 0);
    stop_demo_recording();
    const std::string demo = read_home("demos/default.kvdemo");
    size_t frames = 0;
    for (int lines = 0; lines < 2 + 2 * 3; lines++)
        frames = demo.find('\n', frames) + 1;
    ASSERT_EQ(demo.size() - frames, (size_t)21 * 3 * PACKED_STATE_BYTES) << "the first frame and 20 ticks";
    const size_t tick = 3 * PACKED_STATE_BYTES;
    const std::string gone = demo.substr(frames + 10 * tick + PACKED_STATE_BYTES, PACKED_STATE_BYTES);
    EXPECT_EQ(demo.substr(frames + 11 * tick + PACKED_STATE_BYTES, PACKED_STATE_BYTES), gone);
    EXPECT_EQ(demo.substr(frames + 20 * tick + PACKED_STATE_BYTES, PACKED_STATE_BYTES), gone);
    EXPECT_NE(demo.substr(frames + 20 * tick, PACKED_STATE_BYTES), demo.substr(frames + 10 * tick, PACKED_STATE_BYTES))
        << "the others go on";
}

TEST_F(DemoRace, NetworkFramesRunASecondBehindAndSilentRidersLoseTheirPlace)
{
    race_harness_lineup(lineup.data(), 3, 2);
    ASSERT_TRUE(start(5));
    state_history_reset();
    for (int t = 0; t < 400; t++)
        for (int slot = 0; slot < 3; slot++) {
            uint8_t s[PACKED_STATE_BYTES];
            memset(s, (t + 50 * slot) & 0xff, sizeof s);
            state_history_push(slot, t, s);
        }
    g_net_link.connected = 1;
    g_net_link.local_slot = 0;
    g_net_link.start_place = 0;
    g_race.kinds[0] = RIDER_LOCAL;
    g_race.kinds[1] = g_race.kinds[2] = RIDER_REPLAYED;
    g_net_link.last_state_tick[1] = 399;
    g_net_link.last_state_tick[2] = 100; // silent for 2.3 s
    // The server's description of rider 2 holds a "|": it is written empty.
    g_net_link.riders[2] = RiderDescription{"kx125", "9", "@a|b.png", nullptr, nullptr, nullptr};
    g_net_link.riders[1] = RiderDescription{"yz125", "8", nullptr, nullptr, nullptr, nullptr};
    g_net_link.riders[0] = RiderDescription{"cr125", "7", nullptr, nullptr, nullptr, nullptr};
    g_tick = 100;
    int before = g_message_ring.next;
    start_demo_recording();
    EXPECT_NE(g_message_ring.next, before) << "the description holding \"|\" is reported";
    record_network_frames(); // tick 100: nothing 127 ticks back yet
    g_tick = 400;
    record_network_frames();
    stop_demo_recording();
    const std::string demo = read_home("demos/default.kvdemo");
    const std::string head = "KV05 3 0 3 " + std::to_string(g_bike_race.gate_drop_tick) +
                             "\npractice\ncr125||||\n" + bike_get_number(g_riders[0]) + "\nyz125||||\n" +
                             bike_get_number(g_riders[1]) + "\nkx125||||\n" + bike_get_number(g_riders[2]) + "\n";
    ASSERT_EQ(demo.substr(0, head.size()), head);
    ASSERT_EQ(demo.size(), head.size() + 3 * PACKED_STATE_BYTES) << "one frame, from tick 273";
    for (int slot = 0; slot < 3; slot++) {
        const std::string f = demo.substr(head.size() + slot * PACKED_STATE_BYTES, PACKED_STATE_BYTES);
        const char v = (char)((273 + 50 * slot) & 0xff);
        for (int b = 0; b < PACKED_STATE_BYTES; b++) {
            bool zeroed = slot == 2 && (b <= 8 || b >= 37);
            EXPECT_EQ(f[b], zeroed ? 0 : v) << "slot " << slot << " byte " << b;
        }
    }
    // In warm-up only the others are recorded.
    g_net_link.start_place = NO_RIDER;
    start_demo_recording();
    stop_demo_recording();
    EXPECT_EQ(read_home("demos/default.kvdemo").compare(0, 7, "KV05 2 "), 0);
}

TEST_F(DemoRace, AWriteThatFailsStopsTheRecordingWithAMessage)
{
    ASSERT_EQ(symlink("/dev/full", home_path("demos/default.kvdemo").c_str()), 0);
    race_harness_lineup(lineup.data(), 2, 2);
    int before = g_message_ring.next;
    ASSERT_TRUE(race_harness_restart(lineup.data(), 0, 1, 0, 3, 5));
    EXPECT_EQ(g_demo_record_stream, nullptr);
    EXPECT_NE(g_message_ring.next, before);
    bool told = false;
    for (int i = before; i != g_message_ring.next; i = (i + 1) % MESSAGE_RING_SLOTS)
        told = told || strstr(g_message_ring.slots[i], "could not be written");
    EXPECT_TRUE(told) << last_message();
    race_harness_run(5, 0);
}

TEST_F(DemoRace, ANamedRecordingNeverReplacesADemo)
{
    record(2, 20);
    const std::string first = read_home("demos/default.kvdemo");
    ASSERT_TRUE(demo_set_name("race1"));
    race_harness_lineup(lineup.data(), 2, 2);
    ASSERT_TRUE(race_harness_restart(lineup.data(), 0, 1, 0, 3, 6));
    race_harness_run(30, 0);
    stop_demo_recording();
    const std::string named = read_home("demos/race1.kvdemo");
    EXPECT_NE(named, "(none)");
    EXPECT_EQ(read_home("demos/default.kvdemo"), "(none)") << "renamed";
    EXPECT_STREQ(demo_name(), "");
    // The same name again: the demo of that name stays, the recording keeps its own name.
    ASSERT_TRUE(demo_set_name("race1.kvdemo"));
    record(2, 20);
    EXPECT_EQ(read_home("demos/race1.kvdemo"), named);
    EXPECT_NE(read_home("demos/default.kvdemo"), "(none)");
    EXPECT_NE(last_message().find("exists"), std::string::npos) << last_message();
    (void)first;
}

// A rider riding through the first checkpoint, steering a little, started from a row of points a
// couple of thousandths of a foot apart: wherever its wheel meets the edge of the checkpoint, the replay
// times it at the recorded tick.
TEST_F(DemoRace, ARiderRidingThroughAGateIsTimedAtTheSameTickInItsReplay)
{
    std::vector<int> none(RIDER_SLOTS, 0);
    for (int i = 12; i < 36; i++) {
        race_harness_lineup(lineup.data(), 1, 1);
        ASSERT_TRUE(race_harness_restart(lineup.data(), 0, 1, 0, 3, 5));
        Bike *b = g_riders[0];
        harness_place_bike(b, 370.0f + 0.00173f * (float)i, 450.0f + 0.05f * (float)(i % 7), -1.5707963f);
        const float v[3] = {45, 0, 0};
        harness_set_velocity(b, v);
        for (int t = 0; t < 160; t++) {
            bike_set_throttle(b, 0.7f);
            bike_set_clutch(b, 1);
            bike_set_steering(b, 0.08f * std::sin((float)t * 0.05f + (float)i));
            race_harness_run(1, 0);
        }
        const auto live = gate_ticks();
        ASSERT_EQ(live[0].size(), 1u) << "start " << i;
        stop_demo_recording();
        ASSERT_TRUE(race_harness_restart(none.data(), 1, 0, 0, 3, 5));
        race_harness_run(160, 0);
        EXPECT_EQ(gate_ticks(), live) << "start " << i;
    }
}

int open_files()
{
    int n = 0;
    for (int fd = 0; fd < 1024; fd++)
        n += fcntl(fd, F_GETFD) != -1;
    return n;
}

TEST_F(DemoRace, APlaybackLeftOpenWithoutATrackIsClosedByTheNextStart)
{
    record(2, 20);
    const int before = open_files();
    ASSERT_TRUE(open_demo_playback());
    race_harness_end(); // as after a start whose track did not load
    ASSERT_EQ(g_track_path, nullptr);
    race_harness_lineup(lineup.data(), 2, 2);
    ASSERT_TRUE(start(4));
    EXPECT_EQ(g_demo_play_stream, nullptr);
    EXPECT_EQ(open_files(), before);
}

// A recorded race of three riders played back to tick 24 s, in one run and in a run that went there,
// back 10 s, and on again.
struct Seeking : DemoRace {
    // Recorded and played once for the suite; each test starts from the recording.
    static std::string s_demo;
    static std::vector<std::vector<int>> gates_at_14s, gates_at_end;
    static std::vector<double> pose_at_19s;
    void SetUp() override
    {
        DemoRace::SetUp();
        if (s_demo.empty()) {
            record(3, 25 * 128);
            s_demo = read_home("demos/default.kvdemo");
            play();
            run_to(14 * 128);
            gates_at_14s = gate_ticks();
            run_to(19 * 128);
            pose_at_19s = positions();
            run_to(24 * 128);
            gates_at_end = gate_ticks();
        }
        ASSERT_TRUE(test_write_file(home_path("demos/default.kvdemo"), s_demo.data(), s_demo.size()));
        play();
    }
    static void run_to(int tick)
    {
        while (g_tick < tick)
            race_step();
    }
};
std::string Seeking::s_demo;
std::vector<std::vector<int>> Seeking::gates_at_14s, Seeking::gates_at_end;
std::vector<double> Seeking::pose_at_19s;

TEST_F(Seeking, BackTenSecondsTakesBackTheGatesAndTheRunningOrder)
{
    run_to(24 * 128);
    ASSERT_EQ(gate_ticks(), gates_at_end);
    ASSERT_NE(gates_at_end, gates_at_14s);
    seek_replay(-10.0f);
    EXPECT_EQ(g_tick, 14 * 128);
    EXPECT_EQ(gate_ticks(), gates_at_14s) << "each rider keeps the gates it had passed by then";
    ASSERT_EQ(g_race.running_order_count, 3);
    for (int k = 0; k < 3; k++) {
        const RunningOrderEntry &e = g_race.running_order[k];
        EXPECT_EQ(e.passed, bike_gates_passed(g_riders[e.slot])) << "the running order follows";
    }
    // On from there the riders pass the gates as recorded.
    run_to(24 * 128);
    EXPECT_EQ(gate_ticks(), gates_at_end);
}

TEST_F(Seeking, ForwardLandsOnTheRecordedPoses)
{
    run_to(9 * 128);
    seek_replay(10.0f);
    EXPECT_EQ(g_tick, 19 * 128);
    EXPECT_EQ(positions(), pose_at_19s);
    // With "--accurate-skip" the race runs there, no dirt thrown meanwhile.
    play();
    run_to(9 * 128);
    g_accurate_skip = 1;
    seek_replay(10.0f);
    EXPECT_EQ(g_tick, 19 * 128);
    EXPECT_EQ(positions(), pose_at_19s);
    EXPECT_EQ(g_run_options.roost_density, 1000) << "the spray density is back";
}

TEST_F(Seeking, WhatDoesNotSeek)
{
    run_to(10 * 128);
    const std::vector<double> here = positions();
    struct Case {
        const char *what;
        float seconds;
    } past_end{"past the end", 60.0f};
    seek_replay(past_end.seconds);
    EXPECT_EQ(g_tick, 10 * 128) << past_end.what;
    seek_replay(NAN);
    EXPECT_EQ(g_tick, 10 * 128) << "not a number";
    // A rider of the player's own: no seeking.
    g_race.kinds[2] = RIDER_LOCAL;
    seek_replay(-5.0f);
    EXPECT_EQ(g_tick, 10 * 128) << "with a local rider";
    g_race.kinds[2] = RIDER_REPLAYED;
    EXPECT_EQ(positions(), here);
    // A compressed demo plays but does not seek.
    const std::string demo = read_home("demos/default.kvdemo");
    ASSERT_TRUE(test_write_file(home_path("demos/default.kvdemo.gz"), test_gzip(demo).data(), test_gzip(demo).size()));
    remove(home_path("demos/default.kvdemo").c_str());
    play();
    run_to(10 * 128);
    EXPECT_EQ(positions(), here) << "the compressed demo plays the same";
    seek_replay(-5.0f);
    EXPECT_EQ(g_tick, 10 * 128) << "a compressed demo";
}

// Time trials: the player alone from the first lap line on, each lap recorded to "lastlap.kvdemo" and
// promoted to "fastlap.kvdemo" when it beat the ghost, which replays the fastest lap.
struct TimeTrialDemo : DemoRace {
    int F = 0, N = 0;
    void SetUp() override
    {
        DemoRace::SetUp();
        for (const char *f : {"practice/lastlap.kvdemo", "practice/fastlap.kvdemo"})
            remove(home_path(f).c_str());
        rmdir(home_path("practice/fastlap.kvdemo.tmp").c_str());
        ASSERT_TRUE(race_harness_restart(nullptr, 0, 0, 0, 1000, 3));
        F = g_track_timing.first_lap_count;
        N = g_track_timing.normal_lap_count;
        ASSERT_EQ(bike_gates_passed(g_riders[0]), F - 2);
        hop();
        hop(); // the first lap line: the attempt starts
        ASSERT_EQ(bike_gates_passed(g_riders[0]), F);
    }
    void TearDown() override
    {
        rmdir(home_path("practice/fastlap.kvdemo.tmp").c_str());
        DemoRace::TearDown();
    }
    // The player hops onto its next checkpoint and is timed there.
    void hop()
    {
        race_harness_hop(g_riders[0]);
        race_step();
    }
    // A lap of the player with ticks between two checkpoints: it takes N (ticks + 1) - 1 ticks from the
    // tick timed at the lap line to the tick timed at the next, and its recording a frame more.
    int lap_ticks(int ticks) const { return N * (ticks + 1) - 1; }
    void lap(int ticks)
    {
        for (int p = 0; p < N; p++) {
            race_harness_run(ticks, 0);
            hop();
        }
    }
    static std::string fastlap() { return read_home("practice/fastlap.kvdemo"); }
    // Bytes of the frames of a demo of one rider.
    static size_t frame_bytes(const std::string &demo)
    {
        size_t at = 0;
        for (int lines = 0; lines < 4; lines++)
            at = demo.find('\n', at) + 1;
        return demo.size() - at;
    }
};

TEST_F(TimeTrialDemo, LapsBecomeTheGhostWhenTheyBeatIt)
{
    EXPECT_EQ(fastlap(), "(none)") << "no lap recorded before the first lap line";
    EXPECT_EQ(riders(), 1);
    lap(100);
    // The first whole lap is the fastest: its recording, from the lap line to the next, is copied.
    const int first_lap = last_lap_ticks;
    EXPECT_EQ(first_lap, lap_ticks(100));
    std::string best = fastlap();
    const std::string head = "KV05 1 0 1000 " + std::to_string(g_bike_race.gate_drop_tick) + "\npractice\n";
    ASSERT_EQ(best.compare(0, head.size(), head), 0);
    EXPECT_EQ(frame_bytes(best), (size_t)(first_lap + 1) * PACKED_STATE_BYTES);
    // The ghost of that lap rides from the lap line.
    Bike *ghost = g_riders[1];
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(g_race.kinds[1], RIDER_REPLAYED);
    EXPECT_STREQ(bike_get_model_name(ghost), bike_get_model_name(g_riders[0]));
    EXPECT_STREQ(bike_get_number(ghost), bike_get_number(g_riders[0]));
    EXPECT_EQ(bike_gates_passed(ghost), F - 1);

    // A faster lap passes more gates than the ghost: it becomes the fastest lap and the new ghost.
    lap(50);
    EXPECT_EQ(last_lap_ticks, lap_ticks(50));
    EXPECT_EQ(best_lap_ticks, lap_ticks(50));
    std::string faster = fastlap();
    EXPECT_EQ(frame_bytes(faster), (size_t)(lap_ticks(50) + 1) * PACKED_STATE_BYTES);
    EXPECT_NE(g_riders[1], nullptr);

    // A slower lap: the ghost rides the fastest lap's gates at its ticks, so its lap, timed again, is
    // that lap; the fastest lap stays.
    best_lap_ticks = 0;
    for (int p = 0; p < N - 1; p++) {
        race_harness_run(80, 0);
        hop();
    }
    ASSERT_NE(g_riders[1], nullptr);
    EXPECT_EQ(bike_gates_passed(g_riders[1]), F + N);
    EXPECT_EQ(best_lap_ticks, lap_ticks(50)) << "the ghost's lap";
    race_harness_run(80, 0);
    hop();
    EXPECT_EQ(last_lap_ticks, lap_ticks(80));
    EXPECT_EQ(best_lap_ticks, lap_ticks(50));
    EXPECT_EQ(fastlap(), faster);
}

TEST_F(TimeTrialDemo, ACopyThatFailsKeepsTheFastestLap)
{
    lap(100);
    const std::string best = fastlap();
    ASSERT_NE(best, "(none)");
    // The temporary file of the copy cannot be made: the faster lap is not kept, the old one is.
    ASSERT_EQ(mkdir(home_path("practice/fastlap.kvdemo.tmp").c_str(), 0755), 0);
    lap(30);
    EXPECT_EQ(last_lap_ticks, lap_ticks(30));
    EXPECT_EQ(fastlap(), best);
    EXPECT_NE(last_message().find("fastlap.kvdemo"), std::string::npos) << last_message();
    EXPECT_NE(g_riders[1], nullptr) << "the ghost of the old fastest lap rides again";
}

} // namespace
