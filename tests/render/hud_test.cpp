// The HUD and the overlay without a display: the race length text, the needle, the gear cell, the arc
// band and the lean band, the pit board, the lapping warning and the results board over bare riders
// with gate ticks (tests/game/race_fixture.h), and the overlay's column and message lines. The drawing
// itself goes through the recording GL seam.
#include "render/hud.h"
#include "render/hud_draw_internal.h"
#include "render/hud_internal.h"

#include "core/core.h"
#include "game/lap_timing.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/render_stats.h"
#include "render/projection.h"
#include "tests/game/race_fixture.h"
#include "tests/render/render_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const float k_pi = 3.14159265358979f;

struct HudTest : testing::Test {
    RaceFixture race;
    void SetUp() override
    {
        g_view_extents = ViewExtents{1.0f, 0.75f};
        g_time_trial = 0;
        best_lap_ticks = last_lap_ticks = 0;
    }
    void TearDown() override
    {
        g_time_trial = 0;
        g_draw_fps = g_draw_time = 0;
        g_draw_ping = 1;
        net_link_reset();
        g_render_stats = RenderStats{};
        message_ring_clear();
        g_message_ring.visible_lines = 0;
        g_message_ring.next = 0;
    }
    // The running order of the riders in these slots, in this order, as the standings make it.
    static void order(std::initializer_list<int> slots)
    {
        int n = 0;
        for (int s : slots) {
            const Bike *b = g_riders[s];
            int tick = 0;
            for (int i = b->gates_passed - 1; i >= 0 && tick == 0; i--)
                tick = bike_gate_tick(b, i) > 0 ? bike_gate_tick(b, i) : 0;
            g_race.running_order[n++] = RunningOrderEntry{s, b->gates_passed, tick};
        }
        g_race.running_order_count = n;
    }
};

std::string race_length(int timed_length, int laps)
{
    g_race.timed_length = timed_length;
    g_race.laps = laps;
    char text[64];
    format_race_length(text, sizeof text);
    return text;
}

} // namespace

TEST_F(HudTest, RaceLengthText)
{
    EXPECT_EQ(race_length(92160, 0), "12 minutes");
    EXPECT_EQ(race_length(38400, 2), "5 minutes + 2 laps");
    EXPECT_EQ(race_length(0, 10), "10 laps");
    // Minutes are rounded to the nearest: 329.99 s is 5, 330 s is 6.
    EXPECT_EQ(race_length(42239, 0), "5 minutes");
    EXPECT_EQ(race_length(42240, -1), "6 minutes");
}

// The needle through the drawing: its tip (the triangle's first corner) straight up from the dial's
// centre at 8000 rpm, 135 degrees to the left at 0 rpm and to the right at 16000; a rpm that is not a
// number stands at 0.
TEST_F(HudTest, NeedleByRpm)
{
    Bike *b = race.add_rider(0, {});
    struct Case {
        float rpm, degrees;
    } cases[] = {{8000, 0}, {0, -135}, {16000, 135}, {4000, -67.5f}, {NAN, -135}};
    for (const Case &c : cases) {
        EXPECT_NEAR(hud_needle_degrees(c.rpm), c.degrees, 1e-3f) << c.rpm;
        RenderRecording rec;
        b->engine_speed = c.rpm / 9.549296585513721f;
        draw_hud(0);
        std::vector<RecordedVertex> tri;
        for (const RecordedVertex &v : rec.record.vertices)
            if (v.primitive == GL_SCENE_TRIANGLES)
                tri.push_back(v);
        ASSERT_EQ(tri.size(), 3u) << c.rpm;
        // The dial's centre: the middle of the two base corners, pushed back along the needle.
        const float s = 0.233402512737f * 0.75f;
        const float cx = 1.0f - s, cy = -0.75f + s;
        const float clockwise = atan2f(tri[0].x - cx, tri[0].y - cy) * 180.0f / k_pi;
        EXPECT_NEAR(clockwise, c.degrees, 0.01f) << c.rpm;
        EXPECT_NEAR(std::hypot(tri[0].x - cx, tri[0].y - cy), 0.75f * s, 1e-5f);
        EXPECT_FLOAT_EQ(tri[0].z, -1.0f);
        EXPECT_FLOAT_EQ(tri[0].colour[0], 0.75f);
        EXPECT_TRUE(rec.record.stack.empty());
    }
}

TEST_F(HudTest, ShifterCell)
{
    struct Case {
        int gear, column, row;
    } cases[] = {{4, 1, 1}, {0, 0, 0}, {5, 2, 1}, {8, 2, 2}, {9, 0, 0}, {-1, 2, 2}, {-3, 0, 2}};
    for (const Case &c : cases) {
        const HudCell cell = hud_shifter_cell(c.gear);
        EXPECT_FLOAT_EQ(cell.s0, c.column / 3.0f) << c.gear;
        EXPECT_FLOAT_EQ(cell.s1, (c.column + 1) / 3.0f) << c.gear;
        EXPECT_FLOAT_EQ(cell.t0, c.row / 3.0f) << c.gear;
        EXPECT_FLOAT_EQ(cell.t1, (c.row + 1) / 3.0f) << c.gear;
    }
    // Drawn: gear 4's cell on the middle third of the dial, its top row at the top.
    Bike *b = race.add_rider(0, {});
    b->gear = 4;
    g_hud_shifter_texture = 77;
    RenderRecording rec;
    draw_hud(0);
    g_hud_shifter_texture = 0;
    int seen = 0;
    for (const RecordedVertex &v : rec.record.vertices)
        if (v.texture == 77) {
            seen++;
            EXPECT_TRUE(v.s == 1.0f / 3.0f || v.s == 2.0f / 3.0f);
            const float s = 0.233402512737f * 0.75f, cy = -0.75f + s;
            EXPECT_FLOAT_EQ(v.t, v.y > cy ? 1.0f / 3.0f : 2.0f / 3.0f);
        }
    EXPECT_EQ(seen, 4);
}

// The band has n + 2 angles, n the whole part of the span's turns times 62, from a0 to a1 in equal
// steps, each with its inner vertex (colour inner) and its outer one.
TEST_F(HudTest, ArcBand)
{
    struct Case {
        float a0, a1;
        int segments;
    } cases[] = {{0, 2 * k_pi, 62},        {k_pi / 2, 0, 15}, {-k_pi / 2, -k_pi / 2, 0}, {0, 0.1f, 0},
                 {0, 0.102f, 1},           {0, NAN, 0},       {0, 1e30f, ARC_BAND_MAX_SEGMENTS}};
    for (const Case &c : cases)
        EXPECT_EQ(arc_band_segments(c.a0, c.a1), c.segments) << c.a0 << " " << c.a1;
    RenderRecording rec;
    const float inner[4] = {1, 0, 0, 0}, outer[4] = {0, 0, 1, 0.25f};
    draw_arc_band(k_pi / 2, 0, 0.5f, 1.0f, inner, outer);
    const std::vector<RecordedVertex> &v = rec.record.vertices;
    ASSERT_EQ(v.size(), 2u * 17);
    for (size_t i = 0; i < v.size(); i += 2) {
        const float a = k_pi / 2 - (float)(i / 2) / 16.0f * (k_pi / 2);
        EXPECT_NEAR(v[i].x, sinf(a) * 0.5f, 1e-5f);
        EXPECT_NEAR(v[i].y, cosf(a) * 0.5f, 1e-5f);
        EXPECT_NEAR(v[i + 1].x, sinf(a), 1e-5f);
        EXPECT_EQ(v[i].colour[0], 1.0f);
        EXPECT_EQ(v[i + 1].colour[3], 0.25f);
        EXPECT_EQ(v[i].primitive, GL_SCENE_QUAD_STRIP);
    }
}

// Past 36 degrees the band is red, below it black; it starts at the horizontal on the side of the
// lean and is as wide as the angle.
TEST_F(HudTest, LeanBand)
{
    const float d = k_pi / 180;
    struct Case {
        float theta, a0, a1, red;
    } cases[] = {{40 * d, -50 * d, -90 * d, 1}, {30 * d, -60 * d, -90 * d, 0}, {-40 * d, 90 * d, 50 * d, 1},
                 {-30 * d, 90 * d, 60 * d, 0},  {0, -90 * d, -90 * d, 0},     {NAN, -90 * d, -90 * d, 0}};
    for (const Case &c : cases) {
        const LeanBand b = hud_lean_band(c.theta);
        EXPECT_NEAR(b.a0, c.a0, 1e-5f) << c.theta / d;
        EXPECT_NEAR(b.a1, c.a1, 1e-5f) << c.theta / d;
        EXPECT_EQ(b.inner[0], c.red) << c.theta / d;
        EXPECT_EQ(b.outer[0], c.red);
        EXPECT_EQ(b.inner[3], 0.0f);
        EXPECT_EQ(b.outer[3], 0.25f);
    }
}

// A track of 3 first-lap and 4 normal-lap positions; the gate drops at tick 0.
TEST_F(HudTest, PitBoard)
{
    // Rider 7 has ridden 3 laps (lines at positions 2, 6, 10): 300, 860 (560), 1340 (480).
    Bike *a = race.add_rider(7, {100, 200, 300, 400, 500, 600, 860, 900, 1000, 1100, 1340, 1400}, "7");
    // Rider 3 one lap, behind it.
    Bike *b = race.add_rider(3, {110, 220, 330, 440}, "33");
    order({7, 3});
    PitBoardTexts t;
    hud_pit_board_texts(a, 7, &t);
    EXPECT_STREQ(t.number, "7");
    EXPECT_STREQ(t.place, "L4 P1");
    EXPECT_STREQ(t.gap, "+0.3 "); // at position 3 both passed: 440 - 400 ticks
    EXPECT_STREQ(t.last, "Last - 0:03.7 "); // 480 ticks
    EXPECT_STREQ(t.best, "Best - 0:03.7");
    hud_pit_board_texts(b, 3, &t);
    EXPECT_STREQ(t.place, "L2 P2");
    EXPECT_STREQ(t.gap, "-0.3 ");
    EXPECT_STREQ(t.last, "") << "one lap shows no last lap";
    EXPECT_STREQ(t.best, "");
    // A time trial shows its own laps.
    g_time_trial = 1;
    last_lap_ticks = 7744; // 60.5 s
    best_lap_ticks = 7700;
    hud_pit_board_texts(b, 3, &t);
    EXPECT_STREQ(t.place, "P2");
    EXPECT_STREQ(t.last, "Last - 1:00.5 ");
    EXPECT_STREQ(t.best, "Best - 1:00.1");
    // Alone in the race there is no gap.
    order({3});
    g_time_trial = 0;
    hud_pit_board_texts(b, 3, &t);
    EXPECT_STREQ(t.gap, "+0.0 ");
    EXPECT_STREQ(t.place, "L2 P1");
}

TEST_F(HudTest, Gaps)
{
    race.add_rider(0, {100, 200, 300, 400});
    race.add_rider(1, {150, 260, 390});
    race.add_rider(2, {150, 260, 0, 500});
    race.add_rider(3, {});
    order({0, 1, 2, 3});
    const RunningOrderEntry *e = g_race.running_order;
    EXPECT_EQ(running_order_gap(e[0], e[1]), 90);  // at position 2: 390 - 300
    EXPECT_EQ(running_order_gap(e[1], e[0]), -90);
    EXPECT_EQ(running_order_gap(e[1], e[2]), 0) << "a tick of 0 gives no gap";
    EXPECT_EQ(running_order_gap(e[0], e[3]), 0) << "nothing passed";
    EXPECT_EQ(hud_place_gap(e, 4, 0), 90) << "the leader's gap is to the second";
    EXPECT_EQ(hud_place_gap(e, 4, 1), -90);
    EXPECT_EQ(hud_place_gap(e, 1, 0), 0);
    EXPECT_EQ(hud_place_gap(e, 4, 4), 0) << "no place";
    EXPECT_EQ(hud_place_of(2), 2);
    EXPECT_EQ(hud_place_of(9), 4);
}

// The viewed rider 1 on its second lap; rider 0 a lap ahead comes through the same place x seconds
// after it: shown when 0 < x <= 3 and the viewed rider passed there at most 15 s before its last tick.
TEST_F(HudTest, LappingWarning)
{
    struct Case {
        int leader_tick;     // rider 0's tick at position 8 (the viewed rider's position 4 a lap later)
        int viewed_last;     // the viewed rider's tick at its last position, 5
        const char *text;
    } cases[] = {
        {1000 + 192, 1100, " 12345 (1.5) "}, {1000 + 384, 1100, " 12345 (3.0) "}, {1000 + 385, 1100, ""},
        {1000, 1100, ""}, {999, 1100, ""}, {1000 + 64, 1000 + 1920, " 12345 (0.5) "},
        {1000 + 64, 1000 + 1921, ""},
    };
    for (const Case &c : cases) {
        RaceFixture fresh;
        race.add_rider(0, {100, 200, 300, 400, 500, 600, 700, 800, c.leader_tick}, "1234567");
        race.add_rider(1, {150, 250, 350, 450, 1000, c.viewed_last}, "2");
        order({0, 1});
        char text[HUD_LAPPING_BYTES];
        hud_lapping_text(1, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.leader_tick << " " << c.viewed_last;
    }
}

TEST_F(HudTest, LappingWarningGuards)
{
    char text[HUD_LAPPING_BYTES];
    // A normal lap of no entries: no warning (and no division by it).
    race.set_track(3, 0);
    race.add_rider(0, {100, 200, 300, 400, 500, 600, 700, 800, 1192});
    race.add_rider(1, {150, 250, 350, 450, 1000, 1100});
    order({0, 1});
    hud_lapping_text(1, text, sizeof text);
    EXPECT_STREQ(text, "");
    // A rider whose count runs far past the viewed rider's list: the position looked up stays in it.
    race.set_track(3, 4);
    g_race.running_order[0].passed = 2000000000;
    hud_lapping_text(1, text, sizeof text);
    EXPECT_STREQ(text, "");
    // The viewed rider still on its first lap: nothing.
    g_race.running_order[0].passed = 9;
    g_race.running_order[1].passed = 2;
    hud_lapping_text(1, text, sizeof text);
    EXPECT_STREQ(text, "");
    // 150 riders lapping at once: the parts stop before the text passes 1023 characters.
    for (int s = 2; s < 152; s++)
        race.add_rider(s, {100, 200, 300, 400, 500, 600, 700, 800, 1192}, "99999");
    int n = 0;
    for (int s = 2; s < 152; s++)
        g_race.running_order[n++] = RunningOrderEntry{s, 9, 1192};
    g_race.running_order[n++] = RunningOrderEntry{1, 6, 1100};
    g_race.running_order_count = n;
    hud_lapping_text(1, text, sizeof text);
    const std::string part = " 99999 (1.5) ";
    EXPECT_EQ(strlen(text), part.size() * (1023 / part.size()));
    EXPECT_EQ(std::string(text).substr(0, part.size()), part);
}

// Results: hidden until the leader finishes; unofficial results list only finished riders; final
// ones list everyone with the total time and the penalty lines.
TEST_F(HudTest, ResultsBoard)
{
    static ResultsBoard board;
    Bike *a = race.add_rider(0, {100, 200, 300, 400, 500, 600, 860, 900, 1000, 1100, 1340}, "7");
    Bike *b = race.add_rider(4, {110, 220, 330, 440, 550, 660, 900}, "44");
    Bike *c = race.add_rider(9, {120, 240, 360}, "9");
    order({0, 4, 9});
    results_board_texts(&board);
    EXPECT_FALSE(board.shown) << "the leader has not finished";

    a->finished = 1;
    results_board_texts(&board);
    ASSERT_TRUE(board.shown);
    EXPECT_STREQ(board.title, "Unofficial Results");
    ASSERT_EQ(board.row_count, 1) << "only finished riders";
    EXPECT_STREQ(board.rows[0].place, "1");
    EXPECT_STREQ(board.rows[0].number, "  7");
    EXPECT_STREQ(board.rows[0].lap, "L3");
    EXPECT_STREQ(board.rows[0].gap, "  0.000");
    EXPECT_STREQ(board.rows[0].best, "0:03.750"); // lap 3: 1340 - 860 = 480 ticks
    EXPECT_STREQ(board.rows[0].best_lap, "(3)");
    EXPECT_STREQ(board.total, "");

    c->finished = 1;
    results_board_texts(&board);
    ASSERT_EQ(board.row_count, 2);
    EXPECT_STREQ(board.rows[1].place, "3");
    EXPECT_STREQ(board.rows[1].lap, "L1");
    EXPECT_STREQ(board.rows[1].gap, "  0.234") << "behind rider 44 at position 2 by 30 ticks";
    EXPECT_STREQ(board.rows[1].best, "0:00.000") << "one lap has no best lap";
    EXPECT_STREQ(board.rows[1].best_lap, "(0)");

    // The classification: rider 44 charged one lap and 2.5 s, rider 9 a tick, rider 7 nothing.
    results_final = 1;
    results_order[0] = g_race.running_order[0];
    results_order[1] = RunningOrderEntry{4, 3, 900 + 320};
    results_order[2] = RunningOrderEntry{9, 3, 360 + 1};
    results_order_count = 3;
    EXPECT_EQ(bike_laps_completed(b), 2);
    results_board_texts(&board);
    EXPECT_STREQ(board.title, "Final Results");
    ASSERT_EQ(board.row_count, 3) << "every entry once final";
    EXPECT_STREQ(board.rows[1].lap, "L1");
    EXPECT_STREQ(board.total, "Total Race Time: 0:10.468");
    ASSERT_EQ(board.penalty_count, 2);
    EXPECT_STREQ(board.penalties[0], " 44 penalized 1 lap 2.50 seconds for cutting track");
    EXPECT_STREQ(board.penalties[1], "  9 penalized 0.01 seconds for cutting track");
    // On a track of one-position laps rider 9 has ridden 3 laps and is classified on its first.
    g_track_timing.first_lap_count = 1;
    g_track_timing.normal_lap_count = 1;
    results_order[2] = RunningOrderEntry{9, 1, 361};
    results_board_texts(&board);
    EXPECT_STREQ(board.penalties[1], "  9 penalized 2 laps 0.01 seconds for cutting track");
}

TEST_F(HudTest, OverlayLines)
{
    OverlayLines lines;
    g_frame_time_max = 0;
    EXPECT_EQ(overlay_take_fps(), 0) << "no frame time yet";
    g_frame_time_max = 0.016;
    g_frame_time_min = 0.01;
    EXPECT_EQ(overlay_take_fps(), 62);
    EXPECT_EQ(g_frame_time_max, 0.0);
    EXPECT_EQ(g_frame_time_min, 1.0);
    g_frame_time_max = NAN;
    EXPECT_EQ(overlay_take_fps(), 0);
    g_frame_time_max = 1e-300;
    EXPECT_EQ(overlay_take_fps(), 1000000);

    g_draw_fps = g_draw_time = 1;
    g_tick = 1000;
    g_bike_race.gate_drop_tick = 200; // 6.25 s
    g_net_link.socket_open = 1;
    g_net_link.local_slot = 5;
    g_net_link.ping[5] = 64;
    g_net_link.server_tick_estimate = 1013;
    overlay_lines(57, &lines);
    ASSERT_EQ(lines.count, 3);
    EXPECT_STREQ(lines.lines[0], "FPS - 57");
    EXPECT_STREQ(lines.lines[1], "Time - 0:06.2 ");
    EXPECT_STREQ(lines.lines[2], "Ping - 500ms (101ms offset)");
    g_tick = 100;
    g_draw_ping = 0;
    overlay_lines(57, &lines);
    ASSERT_EQ(lines.count, 2);
    EXPECT_STREQ(lines.lines[1], "Time - 0:00.0 ") << "before the gate drop";

    g_draw_fps = g_draw_time = 0;
    g_render_stats.shown = 1;
    g_render_stats.model_triangles = 500;
    g_render_stats.max_model_triangles = 700;
    g_render_stats.billboards_drawn = 12;
    overlay_lines(0, &lines);
    ASSERT_EQ(lines.count, 6);
    EXPECT_STREQ(lines.lines[1], "Model polygons - 500 max=700");
    EXPECT_STREQ(lines.lines[2], "Billboards - 12 max=12");
    EXPECT_EQ(g_render_stats.max_billboards, 12);
}

// Visible lines oldest first are ring slots next - count .. next - 1 mod 1000; the count is held to
// the ring.
TEST_F(HudTest, MessageLines)
{
    struct Case {
        int next, visible, count;
        int oldest_slot;
    } cases[] = {{10, 3, 3, 7}, {2, 5, 5, 997}, {0, 1, 1, 999}, {5, 5000, 1000, 5}, {5, -3, 0, -1}, {1003, 2, 2, 1}};
    for (const Case &c : cases) {
        g_message_ring.next = c.next;
        g_message_ring.visible_lines = c.visible;
        EXPECT_EQ(overlay_message_count(), c.count) << c.next << " " << c.visible;
        if (c.count > 0) {
            EXPECT_EQ(overlay_message_slot(c.count), c.oldest_slot) << c.next << " " << c.visible;
            const int newest = overlay_message_slot(1);
            EXPECT_GE(newest, 0);
            EXPECT_LT(newest, MESSAGE_RING_SLOTS);
        }
    }
}

// The whole HUD and overlay over riders without bodies and with a ring past its end: every push has
// its pop and the frame figures are taken; a slot without a rider draws only the title.
TEST_F(HudTest, WholeFrameBalancesTheMatrixStack)
{
    Bike *a = race.add_rider(0, {100, 200, 300, 400, 500, 600, 860}, "7");
    race.add_rider(1, {110, 220, 330, 440}, "%s%n");
    order({0, 1});
    a->finished = 1;
    g_render_stats.shown = 1;
    g_draw_fps = g_draw_time = 1;
    g_message_ring.next = 3;
    g_message_ring.visible_lines = 1200;
    g_frame_time_max = 0.02;
    g_hud_tach_texture = 5;
    RenderRecording rec;
    draw_hud(1);
    draw_overlay_text(1);
    draw_hud(40);
    draw_hud(-1);
    g_hud_tach_texture = 0;
    EXPECT_TRUE(rec.record.stack.empty());
    EXPECT_GE(rec.record.max_depth, 1);
    EXPECT_EQ(g_frame_time_max, 0.0);
    EXPECT_FALSE(rec.record.caps[GL_SCENE_DEPTH_TEST]);
    // One tachometer (4 textured corners) and one needle: for the rider in slot 1 only.
    int dial = 0, needle = 0;
    for (const RecordedVertex &v : rec.record.vertices) {
        dial += v.texture == 5;
        needle += v.primitive == GL_SCENE_TRIANGLES;
    }
    EXPECT_EQ(dial, 4);
    EXPECT_EQ(needle, 3);
}
