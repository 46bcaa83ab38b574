// The scene's own state through the recording fake: the starter board and the lap board by time and
// laps, the flaggers' alert, the ghosts' fade, and the billboard pass (keys in double, a stable sort
// far to near, the look-ahead batching, a camera looking straight down, what costs nothing).
#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/render_stats.h"
#include "render/scene.h"
#include "tests/bike/ground_fixture.h"
#include "tests/render/render_recorder.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

Billboard *bb(int i)
{
    return (Billboard *)grow_array_at(&g_billboards, i);
}

// A billboard with its own texture id and full alpha, width ratio w.
int add_billboard(float x, float y, float z, unsigned texture, float w = 0)
{
    const int i = billboard_create(x, y, z, 4, w, nullptr);
    bb(i)->texture = texture;
    return i;
}

std::vector<int> sorted()
{
    std::vector<int> out;
    const int32_t *list = (const int32_t *)grow_array_at(&g_billboard_sort, 0);
    for (int i = 0; list[i] != -1; i++)
        out.push_back(list[i]);
    return out;
}

struct BillboardTest : ::testing::Test {
    void SetUp() override
    {
        track_objects_init();
        g_billboard_lookahead = 8;
        memset(&g_render_stats, 0, sizeof g_render_stats);
    }
    void TearDown() override
    {
        track_objects_free();
        g_billboard_lookahead = 8;
    }
};

// Looking along -z from the origin: the backward axis is +z.
const float k_origin[3] = {0, 0, 0}, k_back[3] = {0, 0, 1};

struct BoardTest : ::testing::Test {
    void SetUp() override
    {
        track_objects_init();
        race_reset();
        g_tick = 0;
        g_starter_board = StarterBoard{};
        g_lap_board = LapBoard{};
        g_starter_board.billboard = add_billboard(0, 0, 0, 1);
        for (int t = 0; t < 5; t++)
            g_starter_board.textures[t] = 100 + t;
        bb(g_starter_board.billboard)->texture = 100;
        const float a[3] = {10, 6, 20}, b[3] = {10, -4, 40};
        memcpy(g_starter_board.start, a, sizeof a);
        memcpy(g_starter_board.end, b, sizeof b);
        g_starter_board.travel_time = 1;
        g_lap_board.billboard = add_billboard(0, 0, 0, 200);
        for (int t = 0; t < 4; t++)
            g_lap_board.textures[t] = 200 + t;
    }
    void TearDown() override
    {
        g_starter_board = StarterBoard{};
        g_starter_board.billboard = -1;
        g_lap_board = LapBoard{};
        g_lap_board.billboard = -1;
        g_track_timing.first_lap_count = g_track_timing.normal_lap_count = 0;
        race_reset();
        g_tick = 0;
        track_objects_free();
    }
};

} // namespace

// T0 from the race start to 5.1 s, T1 to 5.4 s, T2 to 6 s, T3 while the board slides from A to B for
// D = 1 s, T4 afterwards.
TEST_F(BoardTest, StarterBoardByTime)
{
    struct Case {
        int tick;
        unsigned texture;
        float x, y, z;
    } cases[] = {
        {0, 100, 10, 6, 20},    {652, 100, 10, 6, 20},  {653, 101, 10, 6, 20}, {691, 101, 10, 6, 20},
        {692, 102, 10, 6, 20},  {767, 102, 10, 6, 20},  {768, 103, 10, 6, 20}, {832, 103, 10, 1, 30},
        {895, 103, 10, -3.9219f, 39.84375f}, {896, 104, 10, -4, 40},  {5000, 104, 10, -4, 40},
    };
    for (const Case &c : cases) {
        g_tick = c.tick;
        update_starter_board();
        const Billboard *b = bb(g_starter_board.billboard);
        EXPECT_EQ(b->texture, c.texture) << c.tick;
        EXPECT_NEAR(b->x, c.x, 1e-4f) << c.tick;
        EXPECT_NEAR(b->y, c.y, 1e-4f) << c.tick;
        EXPECT_NEAR(b->z, c.z, 1e-4f) << c.tick;
    }
}

// With a first lap of 3 positions, laps of 4, final lap 3 and halfway lap 2, the board counts one
// position ahead of the leader: L1 below 6 positions passed, L3 (the last-lap test comes first, not
// L2) from 6 to 9, L4 from 10 on.
TEST_F(BoardTest, LapBoardByTheLeadersLaps)
{
    g_track_timing.first_lap_count = 3;
    g_track_timing.normal_lap_count = 4;
    g_race.final_lap = 3;
    g_race.halfway_lap = 2;
    g_race.running_order_count = 1;
    struct Case {
        int passed;
        unsigned texture;
    } cases[] = {{0, 200}, {1, 200}, {5, 200}, {6, 202}, {9, 202}, {10, 203}, {40, 203}};
    for (const Case &c : cases) {
        g_race.running_order[0].passed = c.passed;
        update_lap_board();
        EXPECT_EQ(bb(g_lap_board.billboard)->texture, c.texture) << c.passed;
    }
    // A race of five laps reaches its halfway lap before the last.
    g_race.final_lap = 5;
    g_race.halfway_lap = 3;
    g_race.running_order[0].passed = 10; // laps 3
    update_lap_board();
    EXPECT_EQ(bb(g_lap_board.billboard)->texture, 201u);
    // No running order: nobody has passed anything.
    g_race.running_order_count = 0;
    update_lap_board();
    EXPECT_EQ(bb(g_lap_board.billboard)->texture, 200u);
}

// A stopped rider marks the next gate it has to pass; the flaggers watching that gate show their
// alert picture, the others their own, and the marks are rebuilt every call.
TEST_F(BoardTest, FlaggersAlertForAStoppedRider)
{
    Checkpoint gates[4] = {};
    int32_t sequence[4] = {0, 1, 2, 3};
    g_track_timing.checkpoints = gates;
    g_track_timing.checkpoint_count = 4;
    g_track_timing.lap_sequence = sequence;
    g_track_timing.first_lap_count = 1;
    g_track_timing.normal_lap_count = 3;
    grow_array_free(&g_flaggers);
    grow_array_init(&g_flaggers, sizeof(Flagger));
    Flagger f1{add_billboard(0, 0, 0, 0), 300, 301, {1, 2, -1, -1}};
    Flagger f2{add_billboard(0, 0, 0, 0), 310, 311, {3, -1, -1, -1}};
    grow_array_append(&g_flaggers, &f1);
    grow_array_append(&g_flaggers, &f2);
    Bike *bike = (Bike *)calloc(1, sizeof(Bike));
    g_riders[5] = bike;
    g_race.running_order_count = 1;
    g_race.running_order[0] = RunningOrderEntry{5, 4, 100}; // next gate: position 4 -> 1 + 3 % 3 = gate 1
    bike->stop_marker = 1;
    update_flaggers();
    EXPECT_EQ(gates[1].marked, 1);
    EXPECT_EQ(bb(f1.billboard)->texture, 301u);
    EXPECT_EQ(bb(f2.billboard)->texture, 310u);
    bike->finished = 1; // a finished rider is not stopped
    update_flaggers();
    EXPECT_EQ(gates[1].marked, 0);
    EXPECT_EQ(bb(f1.billboard)->texture, 300u);
    bike->finished = 0;
    g_race.running_order[0].passed = 3; // next: gate 3
    update_flaggers();
    EXPECT_EQ(bb(f1.billboard)->texture, 300u);
    EXPECT_EQ(bb(f2.billboard)->texture, 311u);
    g_riders[5] = nullptr;
    free(bike);
    grow_array_free(&g_flaggers);
    g_track_timing.checkpoints = nullptr;
    g_track_timing.checkpoint_count = 0;
    g_track_timing.lap_sequence = nullptr;
}

// Offline, a ghost near the local rider fades: "Ghost Fade Distance" 10 hides it within 5 ft, draws it
// at alpha 0.5 at 7.5 ft and solid from 10 ft; a distance of 0 or less draws every ghost solid.
TEST_F(GroundTest, GhostFadeByDistance)
{
    flat(0);
    g_terrain = t;
    settings_reset();
    race_reset();
    Bike *local = bike_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    Bike *ghost = bike_create("crf450(2013)", 1, "2", nullptr, nullptr, nullptr, nullptr);
    Bike *robot = bike_create("crf450(2013)", 2, "3", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(local && ghost && robot);
    g_riders[0] = local;
    g_riders[1] = ghost;
    g_riders[2] = robot;
    g_race.kinds[0] = RIDER_LOCAL;
    g_race.kinds[1] = RIDER_REPLAYED;
    g_race.kinds[2] = RIDER_COMPUTER;
    struct Case {
        double setting;
        float distance, fade;
    } cases[] = {{10, 0, 0}, {10, 5, 0}, {10, 7.5f, 0.5f}, {10, 10, 1}, {10, 40, 1}, {0, 0, 1}, {-3, 1, 1}, {40, 30, 0.5f}};
    float fades[RIDER_SLOTS];
    for (const Case &c : cases) {
        g_settings.ghost_fade_distance.value = c.setting;
        bike_reset(ghost);
        bike_move(ghost, c.distance, 0, 0);
        bike_move(robot, 0, 0, 0.1f);
        rider_fades(fades);
        EXPECT_NEAR(fades[1], c.fade, 1e-5f) << c.setting << " at " << c.distance;
        EXPECT_EQ(fades[2], 1.0f) << "computer riders are solid";
        EXPECT_EQ(fades[0], 1.0f);
    }
    // Without a local rider every rider is solid.
    g_race.kinds[0] = RIDER_COMPUTER;
    g_settings.ghost_fade_distance.value = 10;
    bike_reset(ghost);
    rider_fades(fades);
    EXPECT_EQ(fades[1], 1.0f);
    for (int s = 0; s < 3; s++) {
        bike_free(g_riders[s]);
        g_riders[s] = nullptr;
    }
    race_reset();
    settings_reset();
    g_terrain = nullptr;
}

// Keys are worked in double: one step of 1/1024 ft is a step of the key even where a float would
// round it away (2^24 + 1 has no float).
TEST_F(BillboardTest, KeysAreWorkedInDouble)
{
    add_billboard(0, 0, -10, 7);
    add_billboard(0, 0, -10 + 1.0f / 1024, 7);
    add_billboard(0, 0, -10 + 2.0f / 1024, 7);
    const float camera[3] = {0, 0, 0.0f};
    ASSERT_EQ(sort_billboards(camera, k_back), 3);
    EXPECT_EQ(bb(0)->sort_key, 16777216 - 10240);
    EXPECT_EQ(bb(1)->sort_key, bb(0)->sort_key + 1);
    EXPECT_EQ(bb(2)->sort_key, bb(0)->sort_key + 2);
    // Right at 2^24, where float keys could only be even.
    track_objects_init();
    add_billboard(0, 0, 0, 7);
    add_billboard(0, 0, 1.0f / 1024, 7);
    const float behind[3] = {0, 0, 100};
    sort_billboards(behind, k_back);
    EXPECT_EQ(bb(0)->sort_key, 16777216);
    EXPECT_EQ(bb(1)->sort_key, 16777217);
    EXPECT_EQ(sorted(), (std::vector<int>{0, 1}));
}

// The sort runs far to near and keeps the list order of equal keys; behind the camera's plane, without
// a texture or without alpha a billboard is not in the list; a spray particle sorts back by its width.
TEST_F(BillboardTest, StableSortFarToNear)
{
    add_billboard(0, 0, -50, 1);  // 0
    add_billboard(3, 0, -20, 2);  // 1
    add_billboard(-3, 0, -50, 3); // 2: same depth as 0
    add_billboard(0, 0, 10, 4);   // 3: behind the camera
    add_billboard(0, 0, -80, 0);  // 4: no texture
    const int hidden = add_billboard(0, 0, -90, 5);
    bb(hidden)->tint[3] = 0;      // 5: no alpha
    add_billboard(9, 0, -50, 6);  // 6: same depth again
    add_billboard(1, 0, -19, 7, 2); // 7: a particle 8 ft wide (height 4 x ratio 2): sorts as at -11
    sort_billboards(k_origin, k_back);
    EXPECT_EQ(sorted(), (std::vector<int>{0, 2, 6, 1, 7}));
}

// With look-ahead 1 (or 0) nothing is reordered: drawn strictly back to front.
TEST_F(BillboardTest, LookAheadOneDrawsStrictlyBackToFront)
{
    srand(7);
    for (int i = 0; i < 300; i++)
        add_billboard((float)(rand() % 200 - 100), 0, -(float)(rand() % 5000) / 10.0f - 5, 1 + rand() % 4, 1);
    for (int lookahead : {0, 1}) {
        g_billboard_lookahead = lookahead;
        RenderRecording rec;
        const int drawn = draw_billboards(k_origin, k_back);
        EXPECT_EQ(drawn, 300);
        EXPECT_EQ(g_render_stats.billboards_drawn, 300);
        // Each quad's foot vertices lie at its billboard's depth: they never come nearer going back.
        float last = -1e9f;
        for (size_t v = 0; v < rec.record.vertices.size(); v += 4) {
            EXPECT_GE(rec.record.vertices[v].z, last) << v / 4;
            last = rec.record.vertices[v].z;
        }
    }
}

// The look-ahead joins a billboard to the one before it with the same texture when its extent seen from
// the camera overlaps none it passes; a texture run costs one bind.
TEST_F(BillboardTest, LookAheadJoinsTexturesThatDoNotOverlap)
{
    // Far to near: A (left), B (right), A (left again). The second A does not overlap B: joined.
    add_billboard(-20, 0, -100, 1, 1);
    add_billboard(20, 0, -90, 2, 1);
    add_billboard(-20, 0, -80, 1, 1);
    RenderRecording rec;
    draw_billboards(k_origin, k_back);
    EXPECT_EQ(sorted(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(g_render_stats.texture_binds, 2);
    // B in front of A's line of sight: the second A stays behind it.
    track_objects_init();
    add_billboard(-20, 0, -100, 1, 1);
    add_billboard(-17, 0, -90, 2, 1);
    add_billboard(-14, 0, -80, 1, 1);
    g_render_stats.texture_binds = 0;
    draw_billboards(k_origin, k_back);
    EXPECT_EQ(sorted(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g_render_stats.texture_binds, 3);
    // Beyond the look-ahead nothing is joined.
    track_objects_init();
    add_billboard(-20, 0, -100, 1, 1);
    add_billboard(20, 0, -99, 2, 1);
    add_billboard(21, 0, -98, 3, 1);
    add_billboard(-20, 0, -97, 1, 1);
    g_billboard_lookahead = 3;
    draw_billboards(k_origin, k_back);
    EXPECT_EQ(sorted(), (std::vector<int>{0, 1, 2, 3}));
}

// A camera looking straight down (or up) draws no billboards: they have no horizontal way to face it.
TEST_F(BillboardTest, NoneForACameraLookingStraightDown)
{
    add_billboard(0, 0, 0, 1, 1);
    add_billboard(5, 0, 5, 1, 1);
    const float above[3] = {0, 100, 0}, up[3] = {0, 1, 0};
    RenderRecording rec;
    g_render_stats.billboards_drawn = 9;
    EXPECT_EQ(draw_billboards(above, up), 0);
    EXPECT_EQ(g_render_stats.billboards_drawn, 0);
    EXPECT_TRUE(rec.record.vertices.empty());
}

// The quads stand upright, turned about the vertical to face the camera, with their tint; the pass
// leaves depth writes and face culling on.
TEST_F(BillboardTest, QuadsFaceTheCamera)
{
    const int i = add_billboard(10, 2, -10, 1, 0.5f); // 4 high, 2 wide
    bb(i)->tint[0] = 51;
    RenderRecording rec;
    const float camera[3] = {0, 2, 0};
    const float v[3] = {-0.70710677f, 0, 0.70710677f}; // looking at it along (1, 0, -1)
    draw_billboards(camera, v);
    ASSERT_EQ(rec.record.vertices.size(), 4u);
    const RecordedVertex *q = rec.record.vertices.data();
    EXPECT_NEAR(q[0].x, 10 - 0.70710677f, 1e-5f);
    EXPECT_NEAR(q[0].z, -10 - 0.70710677f, 1e-5f);
    EXPECT_NEAR(q[1].x, 10 + 0.70710677f, 1e-5f);
    EXPECT_NEAR(q[2].y, 6.0f, 1e-5f);
    EXPECT_FLOAT_EQ(q[0].colour[0], 0.2f);
    EXPECT_FLOAT_EQ(q[0].t, 1.0f);
    EXPECT_FLOAT_EQ(q[3].s, 0.0f);
    EXPECT_TRUE(rec.record.depth_mask);
    EXPECT_TRUE(rec.record.caps[GL_SCENE_CULL_FACE]);
}
