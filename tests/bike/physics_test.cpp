// The physics step: the engine, clutch and gear formulas on their own, and scenario bands of a whole
// bike riding on generated ground in the headless race tick. The bands were measured once with the
// crf450(2013) at its defaults and widened to hold on every build; they catch a step that no longer
// rides, not a change in the last digit.
#include "tests/bike/ride_fixture.h"

#include "bike/bike_step.h"
#include "bike/bike_step_internal.h"
#include "tests/support/log_capture.h"

#include <cstring>

namespace {

const float k_pi = 3.14159265f;

const BikeInfo &crf450()
{
    return *bike_info_find("crf450(2013)");
}

TEST(EngineTorque, CurvePointsBlendAndEnds)
{
    const BikeInfo &i = crf450();
    struct Case {
        float rpm, throttle, expect;
    } cases[] = {
        {0, 0, i.closed_torque[0]},
        {0, 1, i.full_torque[0]},
        {-3000, 1, i.full_torque[0]},                 // below the table: the first point
        {24500, 1, i.full_torque[49]},                // the last point
        {90000, 0, i.closed_torque[49]},              // far above: still the last
        {6000, 1, i.full_torque[12]},                 // on a point
        {6250, 1, i.full_torque[12] + (i.full_torque[13] - i.full_torque[12]) * 0.5f},
        {6000, 0.5f, i.closed_torque[12] + (i.full_torque[12] - i.closed_torque[12]) * 0.5f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(engine_curve_torque(&i, c.rpm, c.throttle), c.expect) << c.rpm << " " << c.throttle;
    // A speed that is not a number reads the first point rather than outside the table.
    EXPECT_FLOAT_EQ(engine_curve_torque(&i, NAN, 1), i.full_torque[0]);
}

TEST(Clutch, WrapTakesOneStepForAnyValue)
{
    struct Case {
        float in, out;
    } cases[] = {{0, 0}, {3.0f, 3.0f}, {-3.0f, -3.0f}, {4.0f, 4.0f - 6.2831855f}, {-4.0f, -4.0f + 6.2831855f}};
    for (const Case &c : cases)
        EXPECT_NEAR(wrap_to_pi(c.in), c.out, 1e-6) << c.in;
    // Far values land in range at once (a loop of 2 pi steps would take ~1e37 rounds or never end).
    for (float x : {1e6f, -1e6f, 3.4e38f, -3.4e38f}) {
        float w = wrap_to_pi(x);
        EXPECT_LE(std::fabs(w), 3.1415927f) << x;
    }
    EXPECT_EQ(wrap_to_pi(INFINITY), 0.0f);
    EXPECT_EQ(wrap_to_pi(-INFINITY), 0.0f);
    EXPECT_EQ(wrap_to_pi(NAN), 0.0f);
}

ClutchIn clutch_case(float engine_speed, float clutch, float wheel_rate)
{
    const BikeInfo &i = crf450();
    ClutchIn in{};
    in.engine_speed = engine_speed;
    in.clutch = clutch;
    in.auto_rpms = 5000;
    in.ratio = i.gear_ratios[0] * i.primary_ratio * (i.rear_sprocket / i.front_sprocket);
    in.wheel_rate = wheel_rate;
    in.stiffness = i.clutch_stiffness;
    in.damping = i.clutch_damping;
    in.inertia = i.engine_inertia;
    return in;
}

TEST(Clutch, AutomaticClutchOpensBelowItsSpeed)
{
    const float per_rpm = 1 / 9.549296585513721f;
    struct Case {
        float rpm, lever, engagement;
    } cases[] = {
        {4000, 1, 0}, {5000, 1, 0}, {6000, 1, 0.5f}, {7000, 1, 1}, {9000, 1, 1},
        {9000, 0.25f, 0.25f}, // the lever still counts
        {9000, 0, 0},
    };
    for (const Case &c : cases) {
        ClutchOut out = clutch_step(clutch_case(c.rpm * per_rpm, c.lever, 0));
        EXPECT_NEAR(out.engagement, c.engagement, 1e-4) << c.rpm << " " << c.lever;
        EXPECT_NEAR(out.torque, c.engagement * c.engagement *
                                    std::min(500.0f, c.rpm * per_rpm * crf450().clutch_damping), 0.05f)
            << c.rpm;
    }
    // A wheel driving the engine (Q < 0) takes the lever as it is, even below the automatic speed.
    ClutchOut back = clutch_step(clutch_case(100 * per_rpm, 1, 200));
    EXPECT_EQ(back.engagement, 1.0f);
    EXPECT_LT(back.torque, 0);
}

TEST(Clutch, TorqueBoundsWindUpAndEngineSpeed)
{
    ClutchIn in = clutch_case(10000 / 9.549296585513721f, 1, 0);
    in.engine_torque = 30;
    // Slip damping is bounded to 500 before the wind-up spring adds its part.
    ClutchOut out = clutch_step(in);
    EXPECT_FLOAT_EQ(out.torque, 500);
    float h = (float)g_sim_step;
    EXPECT_FLOAT_EQ(out.engine_speed, in.engine_speed + h * (30 - 500 / in.ratio) / in.inertia);
    // The wind-up is held within a quarter turn of the wheel times the engagement.
    in.windup = 2.0f;
    in.wheel_angle = 0;
    out = clutch_step(in);
    EXPECT_NEAR(out.windup, 0.7853982f + h * out.engine_speed / in.ratio, 1e-5);
    EXPECT_LE(std::fabs(out.windup), 3.1415927f);
    // Across the +-pi seam the difference is taken the short way.
    in.windup = 3.0f;
    in.wheel_angle = -3.0f;
    in.engine_speed = 0;
    out = clutch_step(in);
    EXPECT_NEAR(out.torque, (6.0f - 6.2831855f) * in.stiffness, 1e-3f * in.stiffness); // 0.283 rad back
    // An engine speed that is not finite leaves the wind-up at 0, never stuck.
    in = clutch_case(INFINITY, 1, 0);
    EXPECT_EQ(clutch_step(in).windup, 0.0f);
}

// --- Scenarios ---

struct Ride : RideTest {
    Bike *b = nullptr;
    void on_flat(float x = 256, float z = 256, float heading = 0)
    {
        flat(0);
        b = add_bike(x, z, heading);
        ASSERT_NE(b, nullptr);
    }
};

TEST_F(Ride, SettlesUprightOnFlatGroundWithTheDabHeld)
{
    on_flat();
    harness_place_bike_leaning(b, 256, 256, 0, 0.1f);
    ASSERT_TRUE(run(128 * 4, [&](int) { bike_set_dab(b, 1); }));
    EXPECT_LT(std::fabs(lean(b)), 0.03f);
    EXPECT_LT(speed(b), 0.1);
    EXPECT_GT(b->front_contact.state.depth, 0);
    EXPECT_GT(b->rear_contact.state.depth, 0);
    // Both suspensions carry the weight off their stops, the rider on the seat.
    EXPECT_LT(dJointGetSliderPosition(b->joints[BIKE_FORK_SLIDER]), -0.05);
    EXPECT_LT(dJointGetHingeAngle(b->joints[BIKE_SWINGARM_HINGE]), -0.02);
    // The rider sits lower with a foot down (the seat spring aims 3/8 ft below the seat, the rider's
    // weight takes a little more).
    double drop = b->info.rider_pos[1] - b->info.frame_pos[1] - (pos(b, BIKE_RIDER)[1] - pos(b)[1]);
    EXPECT_GT(drop, 0.2);
    EXPECT_LT(drop, 0.8);
    EXPECT_EQ(b->crash_timer, 0);
}

TEST_F(Ride, TopplesWithoutTheDab)
{
    on_flat();
    harness_place_bike_leaning(b, 256, 256, 0, 0.1f);
    ASSERT_TRUE(run(128 * 3));
    EXPECT_GT(lean(b), 1.2f); // on its left side
    EXPECT_EQ(b->crash_timer, 0); // the rider lands on his side, not his back
    EXPECT_EQ(b->stop_marker, 1);
}

TEST_F(Ride, AcceleratesThroughTheGears)
{
    on_flat(256, 500);
    bike_set_auto_shift(b, 1);
    int top_gear = 0;
    float top_rpm = 0;
    bool monotone = true;
    ASSERT_TRUE(run(128 * 8, [&](int) {
        bike_set_clutch(b, 1);
        bike_set_throttle(b, 1);
        monotone = monotone && b->gear >= top_gear;
        top_gear = std::max(top_gear, b->gear);
        top_rpm = std::max(top_rpm, bike_engine_rpm(b));
    }));
    EXPECT_TRUE(monotone);
    EXPECT_GE(top_gear, 3);
    EXPECT_LE(top_rpm, 12500);
    EXPECT_GT(speed(b), 100);
    EXPECT_LT(speed(b), 160);
    EXPECT_LT(std::fabs(lean(b)), 0.05f);
    EXPECT_LT(std::fabs(pos(b)[0] - 256), 2); // straight ahead
}

TEST_F(Ride, BrakesToAStop)
{
    on_flat(256, 480);
    const float v[3] = {0, 0, -40};
    harness_set_velocity(b, v);
    int stopped = -1;
    ASSERT_TRUE(run(128 * 4, [&](int i) {
        bike_set_front_brake(b, 1);
        bike_set_rear_brake(b, 1);
        bike_set_dab(b, 1);
        if (stopped < 0 && speed(b) < 1)
            stopped = i;
    }));
    // 40 ft/s stops in about 1.6 s over about 34 ft.
    EXPECT_GT(stopped, 150);
    EXPECT_LT(stopped, 260);
    EXPECT_GT(480 - pos(b)[2], 25);
    EXPECT_LT(480 - pos(b)[2], 45);
    EXPECT_LT(std::fabs(lean(b)), 0.2f);
    // The brake inputs are the rider's own after the step.
    EXPECT_EQ(b->front_brake, 1.0f);
}

TEST_F(Ride, CoastsStraightAndSlowly)
{
    on_flat(256, 480);
    const float v[3] = {0, 0, -40};
    harness_set_velocity(b, v);
    ASSERT_TRUE(run(128 * 5));
    // Rolling resistance alone: about 1.2 ft/s lost per second.
    EXPECT_GT(speed(b), 33);
    EXPECT_LT(speed(b), 39);
    EXPECT_LT(std::fabs(pos(b)[0] - 256), 1);
    EXPECT_LT(std::fabs(lean(b)), 0.05f);
}

TEST_F(Ride, RollsDownATenDegreeSlope)
{
    slope(std::tan(10 * k_pi / 180));
    b = add_bike(256, 256, k_pi / 2); // facing -x, downhill
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(run(128 * 3));
    // g sin 10 = 5.6 ft/s^2 less the wheels' inertia and the rolling resistance: about 4.2.
    EXPECT_GT(speed(b), 10);
    EXPECT_LT(speed(b), 15);
    EXPECT_LT(pos(b)[0], 256 - 12);
    EXPECT_LT(std::fabs(pos(b)[2] - 256), 1);
    // Facing uphill it rolls backwards down the same slope.
    harness_place_bike(b, 256, 256, -k_pi / 2);
    ASSERT_TRUE(run(128 * 3));
    EXPECT_LT(pos(b)[0], 256 - 12);
}

// The state of every body, bit for bit, with the engine and the crash state.
std::vector<double> bike_state(const Bike *b)
{
    std::vector<double> s;
    for (dBodyID body : b->bodies) {
        for (const dReal *p : {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body)})
            s.insert(s.end(), p, p + 3);
        const dReal *q = dBodyGetQuaternion(body);
        s.insert(s.end(), q, q + 4);
    }
    s.push_back(b->engine_speed);
    s.push_back(b->clutch_windup);
    s.push_back(b->crash_timer);
    s.push_back(b->gear);
    return s;
}

TEST_F(Ride, TwoIdenticalRunsGiveIdenticalStates)
{
    flat(0);
    ramp(300, 0.5f);
    std::vector<double> first;
    for (int pass = 0; pass < 2; pass++) {
        for (Bike *x : bikes)
            bike_free(x);
        bikes.clear();
        g_tick = 0;
        b = add_bike(256, 256, -k_pi / 2); // toward the ramp at +x
        bike_set_auto_shift(b, 1);
        ASSERT_TRUE(run(128 * 6, [&](int i) {
            bike_set_clutch(b, 1);
            bike_set_throttle(b, i > 64 ? 1.0f : 0.0f);
            bike_set_steering(b, std::sin(i * 0.02f) * 0.3f);
        }));
        std::vector<double> s = bike_state(b);
        if (pass == 0)
            first = s;
        else
            EXPECT_EQ(std::memcmp(first.data(), s.data(), s.size() * sizeof(double)), 0);
    }
}

TEST_F(Ride, StopMarkerAndReplayedRiders)
{
    on_flat();
    g_bike_race.gate_drop_tick = 0;
    // At rest more than 2 s after the gate drop the marker is set, replayed or not.
    g_tick = 256;
    bike_step(b, 0);
    EXPECT_EQ(b->stop_marker, 0); // 2.0 s exactly is not more than 2 s
    g_tick = 257;
    dBodyAddForce(b->bodies[BIKE_FRAME], 10, 0, 0);
    float windup = b->clutch_windup, engine = b->engine_speed;
    bike_step(b, 0);
    EXPECT_EQ(b->stop_marker, 1);
    // A replayed rider's forces are cleared and nothing else moves.
    const dReal *f = dBodyGetForce(b->bodies[BIKE_FRAME]);
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(b->clutch_windup, windup);
    EXPECT_EQ(b->engine_speed, engine);
}

} // namespace

namespace {

// The widest world the terrain takes (TERRAIN_MAX_WORLD_SIZE): at its far corner, where the positions
// keep least precision, a bike still settles on flat ground and rides off without sinking into it.
TEST_F(Ride, RidesAtTheFarCornerOfTheWidestWorld)
{
    terrain_free_grids(t);
    const float spacing = TERRAIN_MAX_WORLD_SIZE / 256;
    ASSERT_TRUE(terrain_set_dimensions(t, 7, spacing));
    ASSERT_FALSE(terrain_set_dimensions(t, 7, spacing * 1.01f)) << "wider is refused";
    terrain_allocate_grids(t);
    flat(0);
    const float far = TERRAIN_MAX_WORLD_SIZE - 300;
    b = add_bike(far, far, 0.5f);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(run(128 * 2, [&](int) { bike_set_dab(b, 1); }));
    EXPECT_GT(pos(b)[1], 1.0) << "the frame stands above the ground";
    EXPECT_GT(b->front_contact.state.depth, 0);
    EXPECT_GT(b->rear_contact.state.depth, 0);
    ASSERT_TRUE(run(128 * 3, [&](int) {
        bike_set_clutch(b, 1);
        bike_set_throttle(b, 1);
    }));
    EXPECT_GT(speed(b), 10);
    EXPECT_GT(pos(b)[1], 1.0);
    for (int body : {BIKE_FRONT_WHEEL, BIKE_REAR_WHEEL})
        EXPECT_GT(pos(b, body)[1], 0.5) << body;
}

// ODE's warnings and failed internal checks reach the log: a warning as a line and the step goes on; a
// failed check still ends the process, as ODE does, but only after saying why, in the log and on
// standard error.
TEST_F(Ride, OdeMessagesReachTheLog)
{
    LogCapture log("ode.log");
    dMessage(3, "a warning %d", 7);
    EXPECT_TRUE(log.has("ODE message 3: a warning 7\n"));
    EXPECT_DEATH(dDebug(1, "assertion \"%s\" failed", "d[i] != 0"), "ODE internal error 1: assertion \"d\\[i\\] != 0\" failed");
    EXPECT_TRUE(log.has("ODE internal error 1: assertion \"d[i] != 0\" failed\n"));
}

} // namespace
