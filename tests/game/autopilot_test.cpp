// The computer rider's pieces on real bikes of a race on the sample track: the pedals, the launch, the
// jump approach, the grip band and the slow-speed lean, the pursuit arc's signs, the speed limit behind
// a rider in the way, the planning skill by lead, the position along the followed line, the join of a
// new line, line picking and a human's target point.
#include "tests/game/line_store_fixture.h"
#include "tests/game/race_track_fixture.h"

#include "bike/bike.h"
#include "core/core.h"
#include "core/globals.h"
#include "game/autopilot.h"
#include "game/autopilot_internal.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/racing_lines.h"
#include "track/terrain.h"

#include <cmath>
#include <vector>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

// A human in slot 0 and three computer riders.
struct Autopilot : RaceTrackTest {
    Bike *human = nullptr;
    Bike *robot[3] = {};
    void SetUp() override
    {
        RaceTrackTest::SetUp();
        lineup[0] = 1;
        for (int i = 1; i <= 3; i++)
            lineup[(size_t)i] = 2;
        ASSERT_TRUE(start(3));
        human = g_riders[0];
        for (int i = 0; i < 3; i++)
            robot[i] = g_riders[i + 1];
        ASSERT_TRUE(human && robot[0] && robot[1] && robot[2]);
    }
    static void place(Bike *b, Vec3f at, Vec3f velocity)
    {
        dBodySetPosition(b->bodies[BIKE_FRAME], at.x, at.y, at.z);
        dBodySetLinearVel(b->bodies[BIKE_FRAME], velocity.x, velocity.y, velocity.z);
    }
    static void set_followed(Bike *b, const std::vector<LinePoint> &points, int follow_index)
    {
        b->followed_line.count = 0;
        for (const LinePoint &p : points)
            grow_array_append(&b->followed_line, &p);
        b->follow_index = follow_index;
    }
    // Points from the frame along its forward axis at the distances given, speed 30.
    static std::vector<LinePoint> along_heading(const Bike *b, std::initializer_list<float> distances)
    {
        Vec3f P = body_position(b->bodies[BIKE_FRAME]), f = body_forward(b->bodies[BIKE_FRAME]);
        std::vector<LinePoint> points;
        for (float d : distances) {
            Vec3f p = P + f * d;
            points.push_back(LinePoint{p.x, p.y, p.z, 30, 0});
        }
        return points;
    }
};

TEST_F(Autopilot, PedalsFollowTheTargetSpeedOnTheGround)
{
    Bike *b = robot[0];
    b->rear_contact.state.depth = 0.1f;
    b->gear = 1;
    struct Case {
        float v, t, throttle, brake;
    } cases[] = {
        {10, 20, 1, 0},     {19.5f, 20, 0.5f, 0}, {20, 20, 0, 0},
        {20.5f, 20, 0, 0.5f}, {25, 20, 0, 1},
    };
    for (const Case &c : cases) {
        autopilot_pedals(b, c.v, c.t);
        EXPECT_FLOAT_EQ(b->throttle, c.throttle) << c.v << " toward " << c.t;
        EXPECT_FLOAT_EQ(b->front_brake, c.brake) << c.v << " toward " << c.t;
        EXPECT_FLOAT_EQ(b->rear_brake, c.brake) << c.v << " toward " << c.t;
        EXPECT_FLOAT_EQ(b->clutch, 1) << "engaged in a gear above the first";
    }
    // In first gear the clutch slips with the engine's speed: closed 1000 rpm under the downshift speed.
    b->gear = 0;
    b->engine_speed = (b->info.shift_down_rpm - 1000) / 9.549296f;
    autopilot_pedals(b, 10, 20);
    EXPECT_NEAR(b->clutch, 0, 1e-3);
    b->engine_speed = (b->info.shift_down_rpm - 500) / 9.549296f;
    autopilot_pedals(b, 10, 20);
    EXPECT_NEAR(b->clutch, 0.5f, 1e-3);
    // A crashed rider gets no throttle.
    b->crash_timer = 10;
    autopilot_pedals(b, 10, 20);
    EXPECT_EQ(b->throttle, 0);
    b->crash_timer = 0;
}

TEST_F(Autopilot, TheLaunchLetsTheClutchOutOverAQuarterSecond)
{
    Bike *b = robot[0];
    struct Case {
        float e, clutch, dab;
        bool auto_shift;
    } cases[] = {{0, 0, 1, false}, {0.1f, 0.4f, 0.6f, false}, {0.2f, 0.8f, 0.2f, true}, {0.25f, 1, 0, true},
                 {1.5f, 1, 0, true}};
    for (const Case &c : cases) {
        b->gear = 3;
        autopilot_launch(b, c.e);
        EXPECT_NEAR(b->clutch, c.clutch, 1e-6) << c.e;
        EXPECT_NEAR(b->dab, c.dab, 1e-6) << c.e;
        EXPECT_EQ((b->options & BIKE_OPTION_AUTO_SHIFT) != 0, c.auto_shift) << c.e;
        EXPECT_EQ(b->gear, c.auto_shift ? 3 : 1) << "the gear is held at 1 until the clutch is nearly out";
        EXPECT_EQ(b->throttle, 1);
        EXPECT_EQ(b->front_brake + b->rear_brake, 0);
    }
}

TEST_F(Autopilot, AJumpAheadOpensTheThrottleHoldsTheSpeedAndTheBikeUpright)
{
    struct Case {
        float T, v, line_speed, phi, target, lean_limit;
    } cases[] = {
        {1.0f, 40, 30, 1, 40, 0.19634954f},  // a second out: as fast as now, upright within 11.25 degrees
        {1.0f, 20, 30, 1, 32, 0.19634954f},  // slower than the line: the line's speed + 2
        {2.0f, 40, 30, 0.6f, 30, 0.8835735f}, // half way in
        {3.5f, 40, 30, 0.2f, 25, 1.5f},       // far off: nothing changes
    };
    for (const Case &c : cases) {
        for (float sign : {1.0f, -1.0f}) {
            JumpInputs in{0.2f, 25, 1.5f * sign, 3};
            jump_approach(c.T, c.v, c.line_speed, &in);
            EXPECT_NEAR(in.phi, c.phi, 1e-5) << c.T;
            if (c.T < 3) {
                const float eta = std::fmin((3 - c.T) * 0.5f, 1.0f);
                EXPECT_NEAR(in.target, 25 + (std::fmax(c.v, c.line_speed + 2) - 25) * eta, 1e-4) << c.T;
            } else {
                EXPECT_EQ(in.target, 25);
                EXPECT_EQ(in.omega, 3);
            }
            EXPECT_NEAR(in.lambda, c.lean_limit * sign, 1e-6) << c.T;
        }
    }
    JumpInputs in{0.2f, 25, 0, 3};
    jump_approach(1.0f, 40, 30, &in);
    EXPECT_FLOAT_EQ(in.target, 40);
    EXPECT_LT(in.omega, 3) << "the lean rate slows toward 0.39 rad/s";
}

TEST_F(Autopilot, TheGroundsFrictionBoundsTheLeanAroundItsTilt)
{
    Bike *b = robot[0];
    const Vec3f P = body_position(b->bodies[BIKE_FRAME]);
    const int tile = terrain_tile_at(g_terrain, P.x, P.z);
    const float kept = g_terrain->friction_value[tile][0];
    struct Case {
        float mu, half_band;
    } cases[] = {{0.5f, 0.4636476f}, {1.0f, 0.7853982f}, {10.0f, 1.1780972f}, {0.0f, 0.0f}};
    for (const Case &c : cases) {
        g_terrain->friction_value[tile][0] = c.mu;
        float middle[2];
        for (int i = 0; i < 2; i++) {
            const float lean = 0.3f * (float)i;
            float high = 3, low = -3;
            grip_clamp(b->bodies[BIKE_FRAME], P.x, P.z, lean, &high);
            grip_clamp(b->bodies[BIKE_FRAME], P.x, P.z, lean, &low);
            EXPECT_NEAR(high - low, 2 * c.half_band, 1e-5) << "friction " << c.mu;
            middle[i] = (high + low) * 0.5f;
            float inside = middle[i] + 0.5f * c.half_band;
            grip_clamp(b->bodies[BIKE_FRAME], P.x, P.z, lean, &inside);
            EXPECT_NEAR(inside, middle[i] + 0.5f * c.half_band, 1e-6) << "a target inside the band is kept";
        }
        EXPECT_NEAR(middle[1] - middle[0], 0.3f, 1e-5) << "the band moves with the lean";
    }
    g_terrain->friction_value[tile][0] = kept;
}

TEST_F(Autopilot, SlowRidersAreHeldUprightAndHalfLeanAt8Point75)
{
    struct Case {
        float v, lambda, phi;
    } cases[] = {{5, 0, 1}, {7.49f, 0, 1}, {7.5f, 0, 1}, {8.75f, 0.25f, 0.6f}, {10, 0.5f, 0.2f}, {30, 0.5f, 0.2f}};
    for (const Case &c : cases) {
        float lambda = 0.5f, phi = 0.2f;
        slow_speed_lean(c.v, &lambda, &phi);
        EXPECT_NEAR(lambda, c.lambda, 1e-6) << c.v;
        EXPECT_NEAR(phi, c.phi, 1e-6) << c.v;
    }
}

TEST_F(Autopilot, ThePursuitArcTurnsTowardTheTarget)
{
    Bike *b = robot[0];
    const Vec3f P{200, 30, 200};
    place(b, P, Vec3f{0, 0, -20}); // riding toward -z: the right is +x
    const VelocityFrame vf = velocity_frame(b);
    EXPECT_NEAR(vf.side.x, 1, 1e-6);
    EXPECT_NEAR(vf.back.z, 1, 1e-6);
    struct Case {
        float side, ahead, s;
        int sign;
    } cases[] = {
        {5, 20, 1e6f, 1},  {-5, 20, 1e6f, -1}, {5, 20, -40, 1}, {-5, 20, 40, -1},
        // Turning right harder than a target a little to the right needs: the arc eases off to the left.
        {0.5f, 40, 30, -1}, {-0.5f, 40, -30, 1}, {5, 20, 0, 1}, {-5, 20, 0, -1},
    };
    for (const Case &c : cases) {
        const float R = pursuit_radius(b, P + Vec3f{c.side, 0, -c.ahead}, c.s, vf);
        EXPECT_EQ(R > 0 ? 1 : -1, c.sign) << c.side << " " << c.ahead << " radius " << c.s;
        EXPECT_TRUE(std::isfinite(R));
    }
    // Straight ahead while riding straight: a huge radius; behind: a tight turn to its side.
    EXPECT_GT(std::fabs(pursuit_radius(b, P + Vec3f{0, 0, -30}, 1e6f, vf)), 1000);
    EXPECT_EQ(pursuit_radius(b, P + Vec3f{3, 0, 10}, 1e6f, vf), 10);
    EXPECT_EQ(pursuit_radius(b, P + Vec3f{-3, 0, 10}, 1e6f, vf), -10);
    EXPECT_EQ(pursuit_radius(b, P + Vec3f{0, 0, 10}, 1e6f, vf), 10);
    // At the rider's own position: finite.
    EXPECT_TRUE(std::isfinite(pursuit_radius(b, P, 0, vf)));
}

TEST_F(Autopilot, ARiderCloseAheadCapsTheSpeedAtThreeQuartersOfItsOwn)
{
    Bike *me = robot[0], *other = robot[1];
    const Vec3f P{200, 30, 200};
    place(me, P, Vec3f{0, 0, -20});
    place(other, P + Vec3f{0, 0, -15}, Vec3f{0, 0, -20});
    const VelocityFrame vf = velocity_frame(me);
    me->recent_line_ids[0] = 7;
    // kappa 1 from 5 s after the drop: closer than 20 ft, at most 0.75 of the other's speed.
    g_tick = g_bike_race.gate_drop_tick + 10 * 128;
    EXPECT_NEAR(avoid_rider_speed(me, 1e6f, vf, 20, 30, other), 15, 0.01);
    EXPECT_NEAR(avoid_rider_speed(me, 1e6f, vf, 20, 10, other), 10, 1e-6) << "a lower limit stays";
    // kappa 0 just after the drop: 15 ft is beyond the 12 ft gap and the same speed closes nothing.
    g_tick = g_bike_race.gate_drop_tick + 128;
    EXPECT_EQ(avoid_rider_speed(me, 1e6f, vf, 20, 30, other), 30);
    EXPECT_EQ(me->recent_line_ids[0], 7);
    // Closing fast on a slower rider beyond the gap: the limit comes down to its speed and the lines
    // are not judged.
    place(other, P + Vec3f{0, 0, -15}, Vec3f{0, 0, -5});
    const float l = avoid_rider_speed(me, 1e6f, vf, 30, 30, other);
    EXPECT_NEAR(l, 5, 0.01);
    EXPECT_EQ(me->recent_line_ids[0], 0);
    // The rider in the way is found only ahead and inside the boxes.
    // Boxes of one heading have parallel edges and never cross: the other comes in at 45 degrees.
    place(other, P + Vec3f{0, 0, -15}, Vec3f{-14.142136f, 0, -14.142136f});
    place(robot[2], P + Vec3f{500, 0, 0}, Vec3f{0, 0, -20});
    place(human, P + Vec3f{0, 0, 30}, Vec3f{0, 0, -20});
    EXPECT_EQ(rider_in_the_way(me, vf, 20), other);
    place(other, P + Vec3f{40, 0, -15}, Vec3f{-14.142136f, 0, -14.142136f});
    EXPECT_EQ(rider_in_the_way(me, vf, 20), nullptr) << "40 ft to the side";
}

TEST_F(Autopilot, ThePlanningSkillFollowsTheLead)
{
    Bike *me = robot[0], *second = robot[1];
    struct Case {
        const char *name;
        float lead; // seconds; negative: the rider is not the leader
        int skill;
    } cases[] = {
        {"vumo", 0, 0},      {"vumo", 5, 0},     {"zarpo", 5, 1},     {"zarpo", 10, 1},  {"zarpo", 15, 0},
        {"quillet", 5, 2},   {"quillet", 15, 1}, {"quillet", -15, 2}, {"tester", 15, 3},
    };
    for (const Case &c : cases) {
        select_personality(me, c.name);
        const bool leading = c.lead >= 0;
        g_race.running_order_count = 2;
        g_race.running_order[0].slot = leading ? me->slot : second->slot;
        g_race.running_order[1].slot = leading ? second->slot : me->slot;
        const int lead_ticks = (int)(std::fabs(c.lead) * 128);
        bike_set_gate_tick(me, 3, 1000);
        bike_set_gate_tick(second, 3, 1000 + lead_ticks);
        second->gates_passed = me->gates_passed = 4;
        EXPECT_EQ(autopilot_planning_skill(me), c.skill) << c.name << " leading by " << c.lead;
    }
    select_personality(me, "nobody");
    EXPECT_EQ(me->personality, 1);
}

TEST_F(Autopilot, ThePositionAlongTheLineIsTheFirstPointAheadAndTheWayToIt)
{
    Bike *b = robot[0];
    struct Case {
        std::initializer_list<float> points;
        int follow_index;
        float index;
    } cases[] = {
        {{-20, -10, 10, 20}, 3, 2.5f}, // between point 1 behind and point 2 ahead
        {{-20, -5, 15, 20}, 3, 2.25f},
        {{-20, -10, 10, 20}, 2, 2.0f}, // the point before the look-ahead point is behind already
        {{10, 20, 30}, 3, 0.0f},       // every point ahead
        {{-30, -20, -10}, 3, 3.0f},    // every point behind
        {{-20, -10, 10, 20}, 0, 0.0f},
    };
    for (const Case &c : cases) {
        set_followed(b, along_heading(b, c.points), c.follow_index);
        EXPECT_NEAR(followed_line_index(b), c.index, 1e-4) << "follow index " << c.follow_index;
    }
    set_followed(b, {}, 0);
    EXPECT_EQ(followed_line_index(b), 0);
}

// The largest turn, in radians, between consecutive steps of the followed line from point from to to.
float sharpest_turn(const Bike *b, int from, int to)
{
    float worst = 0;
    for (int i = from + 1; i < to; i++) {
        Vec3f a = flat(vec_of(*followed_point(b, i)) - vec_of(*followed_point(b, i - 1)));
        Vec3f c = flat(vec_of(*followed_point(b, i + 1)) - vec_of(*followed_point(b, i)));
        float cosine = dot(a, c) / (length(a) * length(c));
        worst = std::fmax(worst, std::acos(clampf(cosine, -1, 1)));
    }
    return worst;
}

TEST_F(Autopilot, ANewLineIsJoinedWithoutAKinkUnlessAnEndIsInTheAir)
{
    Bike *b = robot[0];
    for (bool airborne : {false, true}) {
        // The followed line runs along x, 4 ft a step; the new one starts 6 ft to the side, parallel.
        std::vector<LinePoint> old_line, new_line;
        for (int i = 0; i < 12; i++)
            old_line.push_back(LinePoint{4.0f * (float)i, 0, 0, 30, 0.1f});
        for (int i = 0; i < 8; i++)
            new_line.push_back(LinePoint{48.0f + 4.0f * (float)i, 0, 6, airborne && i == 0 ? -30.0f : 30.0f, 0});
        set_followed(b, old_line, 3);
        RacingLine line{};
        line.points = new_line.data();
        line.point_count = (int32_t)new_line.size();
        autopilot_join_line(b, &line);
        ASSERT_EQ(b->followed_line.count, 20);
        const int h = 12, j0 = 7;
        EXPECT_EQ(followed_point(b, j0)->z, 0) << "the join starts at h - 5";
        EXPECT_EQ(followed_point(b, h)->x, 48) << "the new line's first point is point h";
        if (!airborne) {
            EXPECT_LT(sharpest_turn(b, j0, h + 2), 0.5f) << "smooth into and out of the curve";
            for (int i = j0 + 1; i < h; i++) {
                EXPECT_GT(followed_point(b, i)->z, followed_point(b, i - 1)->z) << "the curve comes over";
                EXPECT_LE(followed_point(b, i)->speed, 30);
                EXPECT_NEAR(followed_point(b, i)->lean, 0.1f * (1 - (float)(i - j0) / 5), 1e-6);
            }
        } else {
            for (int i = j0 + 1; i < h; i++)
                EXPECT_EQ(followed_point(b, i)->z, 0) << "a plain append";
            EXPECT_GT(sharpest_turn(b, j0, h + 2), 0.5f);
        }
    }
    // Joining onto an empty line starts with five copies of the first point; a one-point line is
    // appended whole and every index past the end reads the last point.
    set_followed(b, {}, 0);
    LinePoint one{1, 2, 3, 10, 0};
    RacingLine single{};
    single.points = &one;
    single.point_count = 1;
    autopilot_join_line(b, &single);
    ASSERT_EQ(b->followed_line.count, 6);
    EXPECT_EQ(followed_point(b, 100)->x, 1);
    EXPECT_EQ(followed_position(b, 7.5f).z, 3);
}

TEST_F(Autopilot, PickingTakesALineNeverAnEmptySlotAndRestsLinesEndingTogether)
{
    Bike *b = robot[0];
    line_store_clear();
    std::vector<LinePoint> near_line = LineStoreFixture::straight(0, 0, 100, 0, 6);
    std::vector<LinePoint> same_end = LineStoreFixture::straight(0, 40, 100, 2, 6);
    std::vector<LinePoint> elsewhere = LineStoreFixture::straight(0, 80, 100, 80, 6);
    RacingLine *a = LineStoreFixture::put(0, 5, near_line);
    RacingLine *c = LineStoreFixture::put(0, 9, same_end);
    RacingLine *e = LineStoreFixture::put(0, 12, elsewhere);
    for (RacingLine *l : {a, c, e})
        l->last_picked_tick = -1000000;
    set_followed(b, {}, 0);
    b->next_pick_segment = 0;
    g_tick = 700;
    ASSERT_TRUE(autopilot_pick_line(b, 0));
    const int picked = b->recent_line_ids[0];
    EXPECT_TRUE(picked == a->id || picked == c->id || picked == e->id) << "slot 0 is empty and never taken";
    EXPECT_EQ(b->next_pick_segment, 1);
    const RacingLine *p = picked == a->id ? a : picked == c->id ? c : e;
    EXPECT_EQ(p->last_picked_tick, 700);
    if (p != e) {
        EXPECT_EQ(a->last_picked_tick, 700) << "ending within 3 ft of the picked line";
        EXPECT_EQ(c->last_picked_tick, 700);
        EXPECT_EQ(e->last_picked_tick, -1000000);
    }
    // The first pick starts the look-ahead point more than 10 ft from the first point.
    EXPECT_EQ(b->followed_line.count, 11);
    EXPECT_EQ(b->follow_tick, 3840);
    const LinePoint &first = *followed_point(b, 0), &look = *followed_point(b, b->follow_index);
    EXPECT_GT(std::hypot(look.x - first.x, look.z - first.z), 10);
    EXPECT_LE(std::hypot(followed_point(b, b->follow_index - 1)->x - first.x,
                         followed_point(b, b->follow_index - 1)->z - first.z),
              10);
    // A segment without lines picks nothing.
    line_store_clear();
    EXPECT_FALSE(autopilot_pick_line(b, 1));
}

TEST_F(Autopilot, AHumansTargetIsTheFastestLineAheadOrTheNextCheckpoint)
{
    float out[3];
    const Checkpoint &next = g_track_timing.checkpoints[track_lap_entry_at(human->gates_passed) % TRACK_LAP_UNTIMED];
    // No lines: the next checkpoint.
    line_store_clear();
    find_line_target(human, out, 0);
    EXPECT_EQ(out[0], next.centre[0]);
    EXPECT_EQ(out[2], next.centre[2]);
    // A line through the rider: four points on from the nearest.
    const Vec3f P = body_position(human->bodies[BIKE_FRAME]);
    const int g = line_store_segment(timed_gate_count(human->gates_passed));
    std::vector<LinePoint> through = LineStoreFixture::straight(P.x - 10, P.z, P.x + 90, P.z, 11);
    LineStoreFixture::put(g, 3, through, 2000);
    find_line_target(human, out, 0);
    EXPECT_FLOAT_EQ(out[0], P.x + 40);
    // A slower line in the same segment is not the one aimed along.
    LineStoreFixture::put(g, 4, LineStoreFixture::straight(P.x, P.z + 50, P.x + 90, P.z + 50, 11), 3000);
    find_line_target(human, out, 0);
    EXPECT_FLOAT_EQ(out[0], P.x + 40);
    // The nearest point is the last of the best line here and in the next segment: the checkpoint.
    line_store_clear();
    const int g1 = line_store_segment(timed_gate_count(human->gates_passed) + 1);
    LineStoreFixture::put(g, 0, LineStoreFixture::straight(P.x - 90, P.z, P.x, P.z, 10));
    LineStoreFixture::put(g1, 0, LineStoreFixture::straight(P.x - 90, P.z + 1, P.x, P.z + 1, 10));
    find_line_target(human, out, 0);
    EXPECT_EQ(out[0], next.centre[0]);
    EXPECT_EQ(out[2], next.centre[2]);
    // A computer rider without a followed line aims at the next checkpoint too.
    set_followed(robot[0], {}, 0);
    find_line_target(robot[0], out, 0);
    const Checkpoint &its = g_track_timing.checkpoints[track_lap_entry_at(robot[0]->gates_passed) % TRACK_LAP_UNTIMED];
    EXPECT_EQ(out[0], its.centre[0]);
}

} // namespace
