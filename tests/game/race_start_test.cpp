// The race start on the sample track "practice": lineups into riders, the start places, the race clock,
// when the track is loaded again, the time trial's start, the presentation's hooks and the pruning of
// full line segments.
#include "tests/game/race_track_fixture.h"

#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/crash.h"
#include "game/lap_timing.h"
#include "game/race_start_internal.h"
#include "game/racing_lines.h"
#include "game/setup.h"
#include "gfx/texture.h"
#include "track/terrain.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

// Each test fills the lineup or the net link, starts a race through start() or restart_race(), and
// then reads what the start left in globals such as g_riders, g_race, g_view_slot, g_bike_race and
// g_track_timing. All of this runs in one process on a track that stays loaded between starts, so
// tests that alter timing data, terrain heights or the bike setup put the old values back. The
// last part fills racing-line slots by hand and checks which line pruning picks. The environment
// registered here is set up by the test runner before the first test.
const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

struct RaceStart : RaceTrackTest {};

// Gives "(empty)" for a slot without a rider, so a wrong lineup shows up as a failed comparison
// and not as a null dereference.
std::string number_of(int slot)
{
    return g_riders[slot] ? g_riders[slot]->number : "(empty)";
}

// The table covers the lineup codes: the first 1 is the local rider and later ones are dropped, 2
// to 4 are computer riders, 5 is replayed, and 1000 + n asks for the rider with number n, so 1007
// shows "7".
TEST_F(RaceStart, LineupsBecomeRiders)
{
    struct Case {
        const char *what;
        std::map<int, int> codes;      // slot -> code; the others 0
        std::map<int, int> kinds;      // slot -> kind of every slot with a rider
        int view_slot;
        std::map<int, std::string> numbers;
    };
    const Case cases[] = {
        {"all codes 0: slot 0 becomes a computer rider", {}, {{0, RIDER_COMPUTER}}, 0, {}},
        {"two humans: only the first", {{3, 1}, {5, 1}, {6, 2}}, {{3, RIDER_LOCAL}, {6, RIDER_COMPUTER}}, 3, {}},
        {"a numbered rider without a row shows its number", {{0, 1007}}, {{0, RIDER_COMPUTER}}, 0, {{0, "7"}}},
        {"a numbered rider of the roster", {{2, 1}, {4, 1099}}, {{2, RIDER_LOCAL}, {4, RIDER_COMPUTER}}, 2, {{4, "99"}}},
        {"codes 6 .. 999 and negative codes are empty", {{1, 6}, {2, 999}, {3, -1}, {4, 2}}, {{4, RIDER_COMPUTER}}, 4, {}},
        {"the first rider is viewed when nobody is human", {{7, 3}, {9, 4}}, {{7, RIDER_COMPUTER}, {9, RIDER_COMPUTER}}, 7, {}},
        {"a server rider offline is replayed", {{0, 1}, {1, 5}}, {{0, RIDER_LOCAL}, {1, RIDER_REPLAYED}}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The lineup keeps its codes from one case to the next, so it is cleared before the few
        // codes of this case go in.
        std::fill(lineup.begin(), lineup.end(), 0);
        for (const auto &sc : c.codes)
            lineup[sc.first] = sc.second;
        // Put back to 0 so that the slot viewed is the result of this start and not left over from
        // the case before.
        g_view_slot = 0;
        ASSERT_TRUE(start());
        // Holds only the slots that got a rider, so the one map comparison below catches a missing
        // rider, an extra one and a wrong kind.
        std::map<int, int> kinds;
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            if (g_riders[slot]) {
                kinds[slot] = g_race.kinds[slot];
            } else {
                // Empty slots also read as RIDER_REPLAYED, so the kind alone does not tell whether
                // a slot is taken; g_riders does.
                EXPECT_EQ(g_race.kinds[slot], RIDER_REPLAYED) << slot;
            }
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(g_view_slot, c.view_slot);
        for (const auto &n : c.numbers)
            EXPECT_EQ(number_of(n.first), n.second);
        for (const auto &k : c.kinds) {
            if (k.second == RIDER_COMPUTER) {
                EXPECT_GT(g_riders[k.first]->personality, 0);
            }
        }
    }
}

TEST_F(RaceStart, ThePlayerRidesTheBikeSetupAndTheComputerRidersTheirRows)
{
    lineup[0] = 1;
    // Code 3 goes to slots 1 to 20, exactly the twenty riders the roster can serve with a 125.
    for (int slot = 1; slot < 21; slot++)
        lineup[slot] = 3;
    strcpy(g_settings.setup.number_text, "42");
    int chosen = 0;
    // The bike is looked up by name because its index depends on the order of the table. The table
    // ends in a null entry, so a name that is not found leaves chosen there and the assertion
    // below stops the test.
    while (g_bike_infos[chosen] && strcmp(g_bike_infos[chosen]->name, "kx250f(2013)") != 0)
        chosen++;
    ASSERT_NE(g_bike_infos[chosen], nullptr);
    int saved = g_settings.setup.bike.index;
    g_settings.setup.bike.index = chosen;
    ASSERT_TRUE(start());
    g_settings.setup.bike.index = saved;
    EXPECT_STREQ(g_riders[0]->info.name, "kx250f(2013)");
    EXPECT_STREQ(g_riders[0]->number, "42");
    // Twenty two-strokes in the roster: the twenty-first rider asking for one gets whatever is next.
    for (int slot = 1; slot < 21; slot++)
        EXPECT_NE(strstr(g_riders[slot]->info.name, "125"), nullptr) << slot;
    lineup[21] = 3;
    ASSERT_TRUE(start());
    EXPECT_EQ(strstr(g_riders[21]->info.name, "125"), nullptr) << g_riders[21]->info.name;
    // The short model names ride their 2008 bikes.
    std::fill(lineup.begin(), lineup.end(), 0);
    for (int slot = 0; slot < 80; slot++)
        lineup[slot] = 2;
    ASSERT_TRUE(start());
    // Counted over all the slots, so the result does not depend on which slot drew which roster
    // row: three runs of five rows make 15.
    int aliased = 0;
    for (int slot = 0; slot < 80; slot++)
        aliased += strcmp(g_riders[slot]->info.name, "crf250(2008)") == 0;
    EXPECT_EQ(aliased, 15) << "rows 40-44, 60-64 and 80-84";
}

TEST_F(RaceStart, TheShuffleRepeatsForTheSameTick)
{
    for (int slot = 0; slot < 12; slot++)
        lineup[slot] = 2;
    // Joins the twelve numbers in slot order with the gate drop tick, so two starts compare equal
    // only if both the order of the riders and the drop agree. EXPECT is used in here because
    // ASSERT cannot return from a function that has a value to give.
    auto numbers = [&](int seed) {
        EXPECT_TRUE(start(seed));
        std::string all;
        for (int slot = 0; slot < 12; slot++)
            all += number_of(slot) + " ";
        return all + std::to_string(g_bike_race.gate_drop_tick);
    };
    std::string a = numbers(4000);
    EXPECT_EQ(numbers(4000), a);
    EXPECT_NE(numbers(4001), a);
}

TEST_F(RaceStart, StartPlacesRowByRow)
{
    // Later tests use the same global, so the track's own timing is kept here and put back at the
    // end; in between, two gates 6 ft apart make the places easy to work out by hand.
    TrackTiming saved = g_track_timing;
    TrackTiming &t = g_track_timing;
    t.start_gate_count = 2;
    t.start_gate_position[0][0] = 100, t.start_gate_position[0][2] = 200;
    t.start_gate_position[1][0] = 106, t.start_gate_position[1][2] = 200;
    t.start_gate_angle[0] = t.start_gate_angle[1] = 0; // facing -z: the rows stand toward +z
    struct Case {
        int p;
        float x, z;
    } cases[] = {{0, 100, 200.625f}, {1, 106, 200.625f}, {2, 100, 210.625f}, {5, 106, 220.625f}};
    // Place p stands at gate p % 2 in row p / 2, with 0.625 ft to the first row and 10 ft between
    // rows. Place 5 is gate 1, row 2: x = 106, z = 200 + 0.625 + 20 = 220.625.
    for (const Case &c : cases) {
        float x, z, heading;
        race_start_place(c.p, &x, &z, &heading);
        EXPECT_FLOAT_EQ(x, c.x) << c.p;
        EXPECT_FLOAT_EQ(z, c.z) << c.p;
        EXPECT_EQ(heading, 0) << c.p;
    }
    // Only gate 0 is turned, since place 2 is gate 0 in the second row: x = 100 + 10.625. The
    // angle is a rounded quarter turn, so its cosine is not quite 0 and the positions are compared
    // with a tolerance, while the heading must come back unchanged.
    t.start_gate_angle[0] = 1.5707964f; // facing -x: the rows stand toward +x
    float x, z, heading;
    race_start_place(2, &x, &z, &heading);
    EXPECT_NEAR(x, 110.625f, 1e-4);
    EXPECT_NEAR(z, 200, 1e-4);
    EXPECT_EQ(heading, 1.5707964f);
    // Without places: a row 5 ft apart along x from the middle of the terrain.
    t.start_gate_count = 0;
    // Place 0 is the middle itself and place 3 lies 15 ft further along x; z stays at the middle
    // for both.
    const float half = g_terrain->world_size / 2;
    for (int p : {0, 3}) {
        race_start_place(p, &x, &z, &heading);
        EXPECT_EQ(x, 5.0f * (float)p + half);
        EXPECT_EQ(z, half);
        EXPECT_EQ(heading, 0);
    }
    g_track_timing = saved;
}

TEST_F(RaceStart, MoreRidersThanPlacesStandTenFeetFurtherBack)
{
    const int places = g_track_timing.start_gate_count;
    ASSERT_GT(places, 0);
    // The bound is inclusive: one rider more than there are places, so the last one goes to gate 0
    // in the second row, straight behind slot 0.
    for (int slot = 0; slot <= places; slot++)
        lineup[slot] = 2;
    ASSERT_TRUE(start());
    const dReal *front = dBodyGetPosition(g_riders[0]->bodies[BIKE_FRAME]);
    const dReal *back = dBodyGetPosition(g_riders[places]->bodies[BIKE_FRAME]);
    float a = g_track_timing.start_gate_angle[0];
    // Turns the offset between the two frames into the gate's own axes, because the track's gate
    // may face any way. (sin a, cos a) points backwards from the gate: +z at angle 0, +x at a
    // quarter turn. The other axis is square to it.
    double along = (back[0] - front[0]) * sin(a) + (back[2] - front[2]) * cos(a);
    double across = (back[0] - front[0]) * cos(a) - (back[2] - front[2]) * sin(a);
    EXPECT_NEAR(along, 10.0, 1e-3);
    EXPECT_NEAR(across, 0.0, 1e-3);
    // Every rider stands clear of the ground, just: a quarter foot lower would touch.
    for (int slot = 0; slot <= places; slot++) {
        Bike *b = g_riders[slot];
        EXPECT_EQ(bike_collide_ground(b), 0) << slot;
        bike_move(b, 0, -0.25f, 0);
        EXPECT_NE(bike_collide_ground(b), 0) << slot;
        // Drops the contact joints the lowered bike made, so they do not pile up in the shared
        // group while the next riders are probed.
        dJointGroupEmpty(g_physics.contacts);
    }
}

TEST_F(RaceStart, TheDropOntoTheGroundIsBounded)
{
    lineup[0] = 2;
    ASSERT_TRUE(start());
    Bike *b = g_riders[0];
    Terrain *t = g_terrain;
    const float x = 300.3f, z = 280.7f;
    // Heights are stored row by row along x, so the sample is column x / spacing plus size times
    // row z / spacing, both cut down to whole cells.
    size_t at = (size_t)(int)(x / t->spacing) + (size_t)t->size * (size_t)(int)(z / t->spacing);
    const float ground = t->heights[at], top = t->max_height;
    // A terrain whose top is below the ground it holds: the drop stops at the bound, still touching.
    t->max_height = ground - 100;
    race_drop_onto_ground(b, x, z, 0);
    // The frame's height within the model. A bike whose origin rests at the ground height has its
    // frame body this much above it.
    float model_y = b->info.frame_pos[1];
    EXPECT_NEAR(dBodyGetPosition(b->bodies[BIKE_FRAME])[1], ground + model_y, 1e-3);
    t->max_height = top;
    // A height that is not a number: one try.
    t->heights[at] = NAN;
    race_drop_onto_ground(b, x, z, 0);
    t->heights[at] = ground;
    // The third drop runs with the height restored and must leave the bike finite and clear of the
    // ground, whatever the try on the bad height did to its bodies.
    race_drop_onto_ground(b, x, z, 0);
    EXPECT_TRUE(bike_bodies_finite(b, nullptr));
    EXPECT_EQ(bike_collide_ground(b), 0);
    dJointGroupEmpty(g_physics.contacts);
}

TEST_F(RaceStart, TheRaceClock)
{
    lineup[0] = 2;
    // At 128 ticks a second the procedure starts at 5 s (640) and the drop falls in a window of
    // 256 ticks from 13 s on: 1664 to 1919. The various seeds must all land inside it.
    for (int seed : {0, 1, 2, 77, 5000, 123456}) {
        ASSERT_TRUE(start(seed, 0, 4));
        EXPECT_EQ(g_tick, 0);
        EXPECT_EQ(g_race.start_procedure_tick, 640);
        EXPECT_GE(g_bike_race.gate_drop_tick, 1664) << seed;
        EXPECT_LE(g_bike_race.gate_drop_tick, 1919) << seed;
        EXPECT_EQ(g_race.final_lap, 4);
        EXPECT_EQ(g_race.halfway_lap, 2);
        EXPECT_EQ(g_time_trial, 0);
        for (int g = 0; g < g_track_timing.start_gate_count; g++)
            EXPECT_EQ(g_race.start_gate_fall[g], 1.0f);
    }
    // A time of one minute is given along with 2 laps; the time wins, so neither the final nor the
    // halfway lap is set yet.
    ASSERT_TRUE(start(0, 128 * 60, 2));
    EXPECT_EQ(g_race.final_lap, NOT_FIXED) << "a timed race fixes its laps as it runs";
    EXPECT_EQ(g_race.halfway_lap, NOT_FIXED);
}

TEST_F(RaceStart, ATimeTrialHasOnlyThePlayerWaitingBeforeTheLapLine)
{
    // A null lineup asks for the time trial. Its clock starts at 38400 ticks, which is 300 s at
    // 128 ticks a second.
    restart_race(nullptr, 0, 0, 0, 1000, 0);
    EXPECT_EQ(g_time_trial, 1);
    EXPECT_EQ(g_tick, 38400);
    EXPECT_EQ(riders(), 1);
    ASSERT_NE(g_riders[0], nullptr);
    EXPECT_EQ(g_race.kinds[0], RIDER_LOCAL);
    EXPECT_EQ(g_view_slot, 0);
    const TrackTiming &t = g_track_timing;
    // Position first_lap_count - 1 is the first lap line. With two fewer positions passed, the
    // rider's next one is the checkpoint just before that line, and the line itself comes after
    // it.
    const int n = t.first_lap_count - 2;
    EXPECT_EQ(bike_gates_passed(g_riders[0]), n);
    EXPECT_EQ(best_lap_ticks, 0);
    EXPECT_EQ(last_lap_ticks, 0);
    // It stands on the checkpoint of that position, facing the way through it.
    const Checkpoint &c = t.checkpoints[t.lap_sequence[n] % TRACK_LAP_UNTIMED];
    // ODE keeps a rotation as rows of four values, so elements 2 and 10 are the x and z of the
    // body's third axis. The bike looks along -z, hence the minus signs.
    const dReal *R = dBodyGetRotation(g_riders[0]->bodies[BIKE_FRAME]);
    float forward[2] = {(float)-R[2], (float)-R[10]};
    // Only the horizontal part of the checkpoint's direction is compared, so it is scaled to
    // length 1 without its height.
    float len = std::hypot(c.direction[0], c.direction[2]);
    EXPECT_NEAR(forward[0], c.direction[0] / len, 1e-4);
    EXPECT_NEAR(forward[1], c.direction[2] / len, 1e-4);
    // Tracks whose lap lists hold nothing do not divide by their empty normal lap.
    int F = t.first_lap_count, N = t.normal_lap_count;
    g_track_timing.first_lap_count = g_track_timing.normal_lap_count = 0;
    reset_local_rider();
    g_track_timing.first_lap_count = F;
    g_track_timing.normal_lap_count = N;
    EXPECT_NE(g_riders[0], nullptr);
}

TEST_F(RaceStart, TheTrackIsLoadedAgainOnlyWhenItMustBe)
{
    lineup[0] = 2;
    ASSERT_TRUE(start());
    // The texture generation serves as a load counter: a start that loads the track raises it by
    // one, and one that keeps the track leaves it. Each ++generation below moves the expected
    // value along with a load that must have happened.
    int generation = g_texture_memory.generation;
    ASSERT_TRUE(start());
    EXPECT_EQ(g_texture_memory.generation, generation) << "the same track";
    g_force_reload = 1;
    ASSERT_TRUE(start());
    EXPECT_EQ(g_texture_memory.generation, ++generation) << "forcereload";
    // The request is used up by the start that honours it, so the next start does not load again.
    EXPECT_EQ(g_force_reload, 0);
    // A server race on a ground the wheels changed, which it then locks.
    net_link_reset();
    g_net_link.connected = 1;
    g_net_link.local_slot = 0;
    g_net_link.start_place = 0;
    g_net_link.lineup[0] = 1;
    g_net_link.track = "practice";
    g_net_link.gate_drop_tick = 1800;
    restart_race(g_net_link.lineup, 0, 0, 0, 2, 0);
    EXPECT_EQ(g_texture_memory.generation, generation) << "the ground is as loaded";
    EXPECT_EQ(g_bike_race.gate_drop_tick, 1800);
    EXPECT_EQ(g_terrain->ground_locked, 1);
    // Set by hand in place of wheels digging into the ground; the same server race that just kept
    // the track must now load it.
    g_terrain->ground_modified = 1;
    restart_race(g_net_link.lineup, 0, 0, 0, 2, 0);
    EXPECT_EQ(g_texture_memory.generation, ++generation) << "the ground was changed";
    EXPECT_EQ(g_terrain->ground_modified, 0);
    // Another track.
    net_link_reset();
    ASSERT_TRUE(race_harness_choose_track("valley"));
    ASSERT_TRUE(start());
    EXPECT_EQ(g_texture_memory.generation, ++generation);
    EXPECT_STREQ(g_track_path, "valley");
    // Goes back to "practice", the track the rest of these tests name.
    ASSERT_TRUE(race_harness_choose_track("practice"));
    ASSERT_TRUE(start());
}

TEST_F(RaceStart, ATrackFolderFromOutsideMustBeInstalled)
{
    // A good offline start comes first, so there is a track path to keep and a rider to lose. The
    // lineup below does name a rider, so a count of 0 can only come from the folder being refused.
    lineup[0] = 2;
    ASSERT_TRUE(start());
    g_net_link.connected = 1;
    g_net_link.lineup[0] = 1;
    for (const char *folder : {"../practice", "nowhere", "practice/..", ""}) {
        g_net_link.track = folder;
        restart_race(g_net_link.lineup, 0, 0, 0, 2, 0);
        EXPECT_STREQ(g_track_path, "practice") << folder;
        EXPECT_EQ(riders(), 0) << folder;
    }
    g_net_link.track = nullptr;
    restart_race(g_net_link.lineup, 0, 0, 0, 2, 0);
    EXPECT_EQ(riders(), 0);
}

TEST_F(RaceStart, ServerRacesPlaceTheLocalRiderOnItsPlaceAndTheOthersBehind)
{
    // Loads "practice" before the gate count is read from its timing.
    lineup[0] = 2;
    ASSERT_TRUE(start());
    const int places = g_track_timing.start_gate_count;
    net_link_reset();
    g_net_link.connected = 1;
    g_net_link.local_slot = 4;
    g_net_link.start_place = 2;
    g_net_link.track = "practice";
    g_net_link.gate_drop_tick = 1700;
    g_net_link.lineup[4] = 1;
    // Two server riders, but only slot 9 gets a description; its bike name and number must come
    // out on the rider.
    g_net_link.lineup[0] = g_net_link.lineup[9] = 5;
    g_net_link.riders[9] = RiderDescription{"yz125", "77", nullptr, nullptr, nullptr, nullptr};
    restart_race(g_net_link.lineup, 0, 0, 0, 3, 0);
    ASSERT_EQ(riders(), 3);
    EXPECT_EQ(g_race.kinds[4], RIDER_LOCAL);
    EXPECT_EQ(g_race.kinds[9], RIDER_REPLAYED);
    EXPECT_STREQ(g_riders[9]->info.name, "yz125");
    EXPECT_STREQ(g_riders[9]->number, "77");
    EXPECT_EQ(g_view_slot, 4);
    float x, z, heading;
    race_start_place(2, &x, &z, &heading);
    const dReal *p = dBodyGetPosition(g_riders[4]->bodies[BIKE_FRAME]);
    EXPECT_NEAR(p[0], start_spot[0], 1e-4);
    // The frame does not sit at the model's origin, so it is off the place by the horizontal
    // length of frame_pos. Comparing lengths and not coordinates keeps the check free of the
    // heading.
    EXPECT_NEAR(std::hypot(p[0] - x, p[2] - z), std::hypot(g_riders[4]->info.frame_pos[0], g_riders[4]->info.frame_pos[2]), 0.01);
    // The other riders start behind the first row.
    race_start_place(places, &x, &z, &heading);
    const dReal *q = dBodyGetPosition(g_riders[0]->bodies[BIKE_FRAME]);
    EXPECT_NEAR(std::hypot(q[0] - x, q[2] - z), std::hypot(g_riders[0]->info.frame_pos[0], g_riders[0]->info.frame_pos[2]), 0.01);
}

TEST_F(RaceStart, ThePresentationHooksFollowTheRiders)
{
    // Static, so that the hooks below can reach the map and the camera without capturing anything.
    static std::map<int, int> sounding; // slot -> sounds set up and not given back
    static float camera[3];
    g_race_hooks.engine_sound_setup = [](int slot, Bike *, const char *) { sounding[slot]++; };
    // A slot leaves the map when its count falls to 0, so the map shows exactly the sounds still
    // held.
    g_race_hooks.engine_sound_free = [](int slot) {
        if (sounding.count(slot) && --sounding[slot] == 0)
            sounding.erase(slot);
    };
    g_race_hooks.free_camera_reset = [](const float p[3]) { memcpy(camera, p, sizeof camera); };
    lineup[2] = 1;
    lineup[5] = 2;
    ASSERT_TRUE(start());
    EXPECT_EQ(sounding, (std::map<int, int>{{2, 1}, {5, 1}}));
    const dReal *p = dBodyGetPosition(g_riders[2]->bodies[BIKE_FRAME]);
    EXPECT_FLOAT_EQ(camera[0], (float)p[0]);
    EXPECT_FLOAT_EQ(camera[1], (float)p[1] + 5);
    EXPECT_FLOAT_EQ(camera[2], (float)p[2]);
    lineup[5] = 0;
    ASSERT_TRUE(start());
    // Slot 2 rode in both races. A count of 1 shows its first sound was given back before the
    // second was set up; without that it would be 2.
    EXPECT_EQ(sounding, (std::map<int, int>{{2, 1}}));
    race_free_riders();
    EXPECT_TRUE(sounding.empty());
}

TEST_F(RaceStart, StatueHitsOfThePreviousRaceAreForgotten)
{
    lineup[0] = 2;
    ASSERT_TRUE(start());
    ASSERT_GT(g_statues.count, 0);
    // The pointer stays good across the second start because the same track is not loaded again
    // and the statue list remains in place.
    Statue *s = (Statue *)grow_array_at(&g_statues, 0);
    s->last_hit_tick = 1700;
    ASSERT_TRUE(start());
    EXPECT_EQ(s->last_hit_tick, NEVER_TICK);
}

// A line of points along x at height z0 .. z1 from x0 to x1.
struct TestLine {
    std::vector<LinePoint> points;
    TestLine(float x0, float z0, float x1, float z1, int n = 4)
    {
        for (int i = 0; i < n; i++) {
            // Spreads the points evenly with both ends included: 0, 1/3, 2/3 and 1 for four
            // points. At least two are needed, as n - 1 divides.
            float f = (float)i / (float)(n - 1);
            points.push_back(LinePoint{x0 + (x1 - x0) * f, 0, z0 + (z1 - z0) * f, 30, 0});
        }
    }
};

void put_line(RacingLine *slot, const TestLine &line, int runs = 0, int two_segment = 1000, int sum = 0)
{
    // Emptying first lets a slot be filled again and gives the fields not set here their empty
    // values. The points are copied to a block of their own because the slot outlives the line
    // passed in.
    racing_line_empty(slot);
    slot->points = (LinePoint *)malloc(line.points.size() * sizeof(LinePoint));
    memcpy(slot->points, line.points.data(), line.points.size() * sizeof(LinePoint));
    slot->point_count = (int32_t)line.points.size();
    slot->runs = runs;
    slot->two_segment_time = two_segment;
    slot->two_segment_sum = sum;
}

TEST_F(RaceStart, FullFirstLapSegmentsAreThinnedOfTheLineThatCrossesMost)
{
    lineup[0] = 2;
    ASSERT_TRUE(start());
    ASSERT_GT(g_track_timing.first_lap_timed, 0);
    RacingLine *first = line_store_slots(0);
    // The store holds the first-lap segments first, so this index is the first segment of the
    // normal lap.
    RacingLine *normal = line_store_slots(g_track_timing.first_lap_timed);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(normal, nullptr);
    // 45 parallel lines; slot 30 runs across the first ten of them.
    for (int k = 0; k < RACING_LINE_SLOTS; k++) {
        put_line(&first[k], TestLine(0, (float)k, 100, (float)k));
        put_line(&normal[k], TestLine(0, (float)k, 100, (float)k));
    }
    // Running from z = -0.5 to 9.5, it crosses the lines at z = 0 to 9, ten in all, while each of
    // those crosses only this one.
    put_line(&first[30], TestLine(50, -0.5f, 51, 9.5f));
    put_line(&normal[30], TestLine(50, -0.5f, 51, 9.5f));
    EXPECT_EQ(line_most_crossed(first), 30);
    race_prune_lines();
    EXPECT_EQ(first[30].point_count, 0);
    EXPECT_EQ(first[30].points, nullptr);
    EXPECT_EQ(first[29].point_count, 4);
    EXPECT_EQ(normal[30].point_count, 4) << "normal-lap segments are not thinned";
    // On an equal count (each line below crosses one other): two untested lines by their recorded
    // time, a tested line over an untested one, two tested lines by their mean tested time.
    RacingLine *s = first;
    for (int k = 0; k < RACING_LINE_SLOTS; k++)
        racing_line_empty(&s[k]);
    put_line(&s[0], TestLine(10, -5, 10, 5), 0, 900);
    put_line(&s[1], TestLine(5, 0, 15, 0), 0, 950);
    put_line(&s[2], TestLine(20, -5, 20, 5), 0, 800);
    put_line(&s[3], TestLine(15.5f, 0, 25, 0), 0, 850);
    EXPECT_EQ(line_most_crossed(s), 2) << "untested: the lower two-segment time";
    // Two runs with a sum of 1000 give a mean of 500. The recorded time of 950 is the slowest of
    // the four, so it is being tested that decides here.
    put_line(&s[1], TestLine(5, 0, 15, 0), 2, 950, 1000);
    EXPECT_EQ(line_most_crossed(s), 1) << "tested beats untested";
    // The mean is now 900 / 2 = 450 against 500 for slot 1.
    put_line(&s[2], TestLine(20, -5, 20, 5), 2, 800, 900);
    EXPECT_EQ(line_most_crossed(s), 2) << "the lower mean tested time";
    put_line(&s[4], TestLine(0, 3, 100, 3));
    put_line(&s[5], TestLine(50, -5, 50, 5));
    EXPECT_EQ(line_most_crossed(s), 4) << "the most crossings";
    for (int k = 0; k < RACING_LINE_SLOTS; k++)
        racing_line_empty(&s[k]);
    put_line(&s[0], TestLine(0, 0, 100, 0));
    EXPECT_EQ(line_most_crossed(s), -1) << "nothing crosses";
    // The made-up lines must not stay in the store, since a later start on the same track keeps it
    // loaded.
    line_store_clear();
}

} // namespace
