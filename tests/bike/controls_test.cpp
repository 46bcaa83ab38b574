// Input setters with the crash rule, gear shifting, options, handling and setup setters, the defaults of
// a new bike and the application of the rider's setup.
#include "bike/bike_controls.h"
#include "bike/bike_setup.h"
#include "bike/bike_startup.h"
#include "bike/physics.h"
#include "track/track_startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Copies the model's record into the bike by value, so a test may alter b->info (the gearing test
// cuts the front sprocket to 4) without changing the shared table. The record must be in place
// before set_bike_defaults, since defaults such as the fork oil level and spring rate come from
// it. The lookup result is dereferenced unchecked, so pass only a model name the table holds.
std::unique_ptr<Bike> make_bike(const char *model)
{
    std::unique_ptr<Bike> b(new Bike());
    b->info = *bike_info_find(model);
    set_bike_defaults(b.get());
    return b;
}

// One row pairs a setter with the field it writes, through a pointer to member, so a single loop
// can drive them all. lo and hi are the inclusive limits the setter clamps to, and lo is also what
// a NaN turns into.
struct SetterCase {
    const char *name;
    void (*set)(Bike *, float);
    float Bike::*field;
    float lo, hi;
    // True where the setter stores 0 for as long as crash_timer is running, whatever value it is
    // given.
    bool crash_rule;
};

// A new float setter gets its coverage by adding a row here. Several ranges do not start at 0,
// such as slow_damping_factor from 1 and max_dab_speed from 7, so "clamped low" and "zeroed" are
// different results.
const SetterCase k_setters[] = {
    {"throttle", bike_set_throttle, &Bike::throttle, 0, 1, true},
    {"clutch", bike_set_clutch, &Bike::clutch, 0, 1, false},
    {"front_brake", bike_set_front_brake, &Bike::front_brake, 0, 1, false},
    {"rear_brake", bike_set_rear_brake, &Bike::rear_brake, 0, 1, false},
    {"steering", bike_set_steering, &Bike::steering, -1, 1, false},
    {"dab", bike_set_dab, &Bike::dab, 0, 1, true},
    {"back_up", bike_set_back_up, &Bike::back_up, 0, 1, true},
    {"lean", bike_set_lean, &Bike::lean, -1, 1, true},
    {"leveling", bike_set_leveling, &Bike::leveling, 0, 100, false},
    {"roll_damping", bike_set_roll_damping, &Bike::roll_damping, 0, 100, false},
    {"roll_limit_angle", bike_set_roll_limit_angle, &Bike::roll_limit_angle, 0, 3.1415927f, false},
    {"roll_limit_factor", bike_set_roll_limit_factor, &Bike::roll_limit_factor, 0, 64, false},
    {"steering_damping", bike_set_steering_damping, &Bike::steering_damping, 0, 100, false},
    {"steering_strength", bike_set_steering_strength, &Bike::steering_strength, 0, 100, false},
    {"max_steering_force", bike_set_max_steering_force, &Bike::max_steering_force, 0, 1000, false},
    {"direct_steering", bike_set_direct_steering, &Bike::direct_steering, 0, 1, false},
    {"slow_damping_speed", bike_set_slow_damping_speed, &Bike::slow_damping_speed, 0, 100, false},
    {"slow_damping_factor", bike_set_slow_damping_factor, &Bike::slow_damping_factor, 1, 10, false},
    {"land_damping_falloff", bike_set_land_damping_falloff, &Bike::land_damping_falloff, 0, 0.5f, false},
    {"land_damping_factor", bike_set_land_damping_factor, &Bike::land_damping_factor, 1, 3, false},
    {"full_lock_speed", bike_set_full_lock_speed, &Bike::full_lock_speed, 1, 100, false},
    {"restricted_lock_speed", bike_set_restricted_lock_speed, &Bike::restricted_lock_speed, 1, 100, false},
    {"restricted_lock", bike_set_restricted_lock, &Bike::restricted_lock, 0, 0.7853982f, false},
    {"auto_clutch_rpms", bike_set_auto_clutch_rpms, &Bike::auto_clutch_rpms, 0, 5000, false},
    {"brake_torque", bike_set_brake_torque, &Bike::brake_torque, 0, 500, false},
    {"rear_brake_torque", bike_set_rear_brake_torque, &Bike::rear_brake_torque, 0, 500, false},
    {"max_dab_speed", bike_set_max_dab_speed, &Bike::max_dab_speed, 7, 100, false},
};

TEST(BikeSetters, ClampEveryValueAndApplyTheCrashRule)
{
    auto bike = make_bike("crf450(2013)");
    for (const SetterCase &c : k_setters) {
        SCOPED_TRACE(c.name);
        Bike *b = bike.get();
        // Five eighths of the way up rather than half: for lean, from -1 to 1, this is 0.25, while
        // the true middle would be 0 and could not be told from the 0 that the crash rule stores.
        float mid = c.lo + 0.625f * (c.hi - c.lo);
        // The same bike serves every row and the previous row left the timer at 1, so it has to be
        // cleared first.
        b->crash_timer = 0;
        c.set(b, mid);
        EXPECT_EQ(b->*c.field, mid);
        c.set(b, c.lo - 1);
        EXPECT_EQ(b->*c.field, c.lo);
        c.set(b, c.hi * 2 + 1);
        EXPECT_EQ(b->*c.field, c.hi);
        c.set(b, INFINITY);
        EXPECT_EQ(b->*c.field, c.hi);
        // NaN ends at the lower limit, not at 0: steering and lean go to -1.
        c.set(b, NAN);
        EXPECT_EQ(b->*c.field, c.lo);
        // While the rider is down the crash-rule inputs store 0 (the others keep the value).
        b->crash_timer = 1;
        c.set(b, mid);
        EXPECT_EQ(b->*c.field, c.crash_rule ? 0.0f : mid);
        // An input above the range must not slip past the crash rule by being clamped to hi.
        c.set(b, c.hi + 1);
        EXPECT_EQ(b->*c.field, c.crash_rule ? 0.0f : c.hi);
    }
}

TEST(BikeSetters, CrashedThrottleAndClutch)
{
    auto b = make_bike("crf450(2013)");
    b->crash_timer = 300;
    bike_set_throttle(b.get(), 0.7f);
    bike_set_clutch(b.get(), 0.7f);
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_EQ(b->clutch, 0.7f);
    EXPECT_EQ(bike_get_clutch(b.get()), 0.7f);
}

// A shift acts on a change of input, not on its level: bike_shift_gear compares the input with
// last_shift, so a held +1 moves one gear only. Going straight from +1 to -1 counts as a change
// and needs no 0 in between. At either end the gear stays put but the input is still remembered,
// which is why last_shift is -1 after the final step.
TEST(BikeGears, ShiftOncePerInputChange)
{
    auto five = make_bike("crf450(2013)");
    Bike *b = five.get();
    struct {
        int shift, gear;
    } steps[] = {
        {+1, 1}, {+1, 1}, {0, 1}, {+1, 2}, {-1, 1}, {-1, 1}, {+1, 2}, {+2, 2}, {-5, 2},
        {0, 2},  {+1, 3}, {0, 3}, {+1, 4}, {0, 4},  {+1, 4}, // no sixth gear on a five-gear model
        {-1, 3}, {0, 3},  {-1, 2}, {0, 2}, {-1, 1}, {0, 1}, {-1, 0}, {0, 0}, {-1, 0},
    };
    for (auto &s : steps) {
        bike_shift_gear(b, s.shift);
        EXPECT_EQ(bike_get_gear(b), s.gear) << "shift " << s.shift;
    }
    // Out-of-range inputs leave last_shift alone, so a following +1 still shifts.
    EXPECT_EQ(b->last_shift, -1);
    bike_shift_gear(b, 2);
    EXPECT_EQ(b->last_shift, -1);

    // Crashed: nothing changes, not even the remembered input.
    b->crash_timer = 5;
    bike_shift_gear(b, +1);
    EXPECT_EQ(b->gear, 0);
    EXPECT_EQ(b->last_shift, -1);
    b->crash_timer = 0;
    // This shifts because last_shift is still -1. Had the +1 given during the crash been
    // remembered, this one would look held and the gear would stay 0.
    bike_shift_gear(b, +1);
    EXPECT_EQ(b->gear, 1);
}

TEST(BikeGears, SixGearsAndAbsoluteGear)
{
    // Gears count from 0, so six gears end at 5. The sixth press checks the ceiling, and the 0
    // after each press releases it so that the next one counts.
    auto six = make_bike("250sxf(2013)");
    for (int i = 0; i < 6; i++) {
        bike_shift_gear(six.get(), +1);
        bike_shift_gear(six.get(), 0);
    }
    EXPECT_EQ(six->gear, 5);

    auto five = make_bike("crf450(2013)");
    struct {
        int g, expect;
    } cases[] = {{5, 4}, {9, 4}, {-3, 0}, {2, 2}};
    // bike_set_gear clamps to the model's range, here 0 to 4, and leaves last_shift alone.
    for (auto &c : cases) {
        bike_set_gear(five.get(), c.g);
        EXPECT_EQ(five->gear, c.expect) << c.g;
    }
    EXPECT_EQ(five->last_shift, 0);
}

TEST(BikeOptions, BitsAndStopWheelieModes)
{
    auto b = make_bike("crf450(2013)");
    b->options = 0;
    struct {
        void (*set)(Bike *, int);
        int bit;
    } bits[] = {
        {bike_set_front_antilock, 8}, {bike_set_rear_antilock, 16}, {bike_set_auto_shift, 32},
        {bike_set_auto_dab, 64},      {bike_set_auto_align, 128},
    };
    for (auto &o : bits) {
        o.set(b.get(), 1);
        EXPECT_EQ(b->options, o.bit);
        o.set(b.get(), 2); // only the low bit counts
        EXPECT_EQ(b->options, 0);
        o.set(b.get(), 3);
        EXPECT_EQ(b->options, o.bit);
        o.set(b.get(), 0);
    }
    // 0xF9 has every bit of the low byte set except 2 and 4, the two-bit stop-wheelies field. Mode
    // 2 lands as 2 << 1 = 4, mode 7 is cut to 3 and fills both bits, and mode 0 clears both; the
    // neighbouring bits must survive each time.
    b->options = 0xF9;
    bike_set_stop_wheelies(b.get(), 2);
    EXPECT_EQ(b->options, 0xF9 | 4);
    bike_set_stop_wheelies(b.get(), 7);
    EXPECT_EQ(b->options, 0xFF);
    bike_set_stop_wheelies(b.get(), 0);
    EXPECT_EQ(b->options, 0xF9);
    bike_set_arcade(b.get(), 3);
    EXPECT_EQ(b->arcade, 1);
    bike_set_arcade(b.get(), 2);
    EXPECT_EQ(b->arcade, 0);
}

TEST(BikeSetup, NewBikeDefaults)
{
    auto b = make_bike("crf450(2013)");
    const BikeInfo &i = b->info;
    // 141 = 128 + 8 + 4 + 1: auto align, front antilock, stop-wheelies mode 2 and bit 0.
    EXPECT_EQ(b->options, 141);
    EXPECT_EQ((b->options >> 1) & 3, 2); // stop wheelies "Front Only"
    EXPECT_TRUE(b->options & BIKE_OPTION_FRONT_ANTILOCK);
    EXPECT_FALSE(b->options & BIKE_OPTION_AUTO_SHIFT);
    EXPECT_EQ(b->arcade, 0);
    EXPECT_EQ(b->final_ratio, 48.0f / 13.0f);
    EXPECT_EQ(b->fork_oil_level, i.fork_oil_level_min);
    EXPECT_EQ(b->fork_spring_rate, i.fork_spring_min + 0.5f * (i.fork_spring_max - i.fork_spring_min));
    EXPECT_EQ(b->shock_preload, 0.01375f);
    EXPECT_EQ(b->fork_compression, 60.0f);
    EXPECT_EQ(b->shock_rebound, 650.0f);
    EXPECT_EQ(b->max_dab_speed, 30.0f);
    EXPECT_EQ(b->slow_damping_speed, 0.0f);
    EXPECT_EQ(b->restricted_lock, 0.08726646f);
    EXPECT_EQ(b->rider_zdamping, 0.5f);
}

TEST(BikeSetup, GearingFloorsAndKeepsThreeTeeth)
{
    auto b = make_bike("rs50yz"); // 12/55
    struct {
        float front, rear, ratio;
    } cases[] = {
        {-2, 0, 55.0f / 10.0f}, {-5, 5, 57.0f / 10.0f}, {0.5f, -0.5f, 54.0f / 12.0f}, {NAN, 1, 56.0f / 10.0f},
    };
    for (auto &c : cases) {
        bike_set_gearing(b.get(), c.front, c.rear);
        EXPECT_EQ(b->final_ratio, c.ratio) << c.front << " " << c.rear;
    }
    b->info.front_sprocket = 4;
    bike_set_gearing(b.get(), -2, 0);
    EXPECT_EQ(b->final_ratio, 55.0f / 3.0f);
}

// The first two arguments scale the default damping and the rest are fractions of a range. Fork
// compression 3 is held to twice the default, 2 * 60 = 120, and shock rebound 2 gives 2 * 650 =
// 1300. Spring rate 1.5 is clamped to the maximum, preload -1 to 0, and oil level 0.5 is the
// midpoint.
TEST(BikeSetup, SuspensionAndRiderSprings)
{
    auto b = make_bike("crf450(2013)");
    const BikeInfo &i = b->info;
    bike_set_fork_setup(b.get(), 3, 0.1f, 1.5f, -1, 0.5f);
    EXPECT_EQ(b->fork_compression, 120.0f);
    EXPECT_EQ(b->fork_rebound, 16.0f);
    EXPECT_EQ(b->fork_spring_rate, i.fork_spring_max);
    EXPECT_EQ(b->fork_preload, 0.0f);
    EXPECT_EQ(b->fork_oil_level, i.fork_oil_level_min + 0.5f * (i.fork_oil_level_max - i.fork_oil_level_min));
    bike_set_shock_setup(b.get(), 1, 2, 0, 1);
    EXPECT_EQ(b->shock_compression, 800.0f);
    EXPECT_EQ(b->shock_rebound, 1300.0f);
    EXPECT_EQ(b->shock_spring_rate, i.shock_spring_min);
    EXPECT_EQ(b->shock_preload, 0.0275f);
    bike_set_rider_springs(b.get(), 2, -1);
    bike_set_rider_damping(b.get(), 0.25f, 0.75f);
    EXPECT_EQ(b->rider_yspring, 1.0f);
    EXPECT_EQ(b->rider_zspring, 0.0f);
    EXPECT_EQ(b->rider_ydamping, 0.25f);
    EXPECT_EQ(b->rider_zdamping, 0.75f);
}

// A frame and a rider body in a world, so that the mass split can be read back.
struct BodiesFixture : ::testing::Test {
    // The world must exist before dBodyCreate, so both startups come first. Only the frame and
    // rider bodies are made, the two that the mass split is read back from.
    void SetUp() override
    {
        ASSERT_TRUE(track_startup(0));
        ASSERT_TRUE(bike_startup());
        bike = make_bike("crf450(2013)");
        bike->bodies[BIKE_FRAME] = dBodyCreate(g_physics.world);
        bike->bodies[BIKE_RIDER] = dBodyCreate(g_physics.world);
    }
    // Undoes SetUp in reverse: the bodies go while their world still exists, then the bike side,
    // then the track.
    void TearDown() override
    {
        dBodyDestroy(bike->bodies[BIKE_FRAME]);
        dBodyDestroy(bike->bodies[BIKE_RIDER]);
        bike_shutdown();
        track_shutdown();
    }
    double mass_of(int body)
    {
        dMass m;
        dBodyGetMass(bike->bodies[body], &m);
        return m.mass;
    }
    std::unique_ptr<Bike> bike;
};

// The share is the part of the rider's mass carried by the rider body; the rest is added to the
// frame, so the total stays the same. It is held to 0.33 to 0.5, with NaN taken as 0.33: a share
// of 0.9 puts half the rider on each body.
TEST_F(BodiesFixture, RiderMassShareIsClamped)
{
    const BikeInfo &i = bike->info;
    struct {
        float share, used;
    } cases[] = {{0.2f, 0.33f}, {0.4f, 0.4f}, {0.9f, 0.5f}, {NAN, 0.33f}};
    for (auto &c : cases) {
        bike_set_rider_mass_distribution(bike.get(), c.share);
        EXPECT_FLOAT_EQ((float)mass_of(BIKE_FRAME), (1 - c.used) * i.rider_mass + i.frame_mass) << c.share;
        EXPECT_FLOAT_EQ((float)mass_of(BIKE_RIDER), c.used * i.rider_mass) << c.share;
    }
}

// Answer given by the arcade_disabled hook below, kept outside it so that a test can change it
// between two bike_apply_setup calls.
int s_arcade_disabled;
int arcade_disabled()
{
    return s_arcade_disabled;
}

TEST_F(BodiesFixture, ApplySetupFromTheSettings)
{
    g_bike_setup = bike_setup_defaults();
    bike_apply_setup(bike.get());
    Bike *b = bike.get();
    EXPECT_EQ(b->roll_limit_angle, (float)(45 * 0.017453292519943295));
    EXPECT_EQ(b->restricted_lock, (float)(7.5 * 0.017453292519943295));
    EXPECT_EQ(b->slow_damping_speed, 40.0f);
    EXPECT_EQ(b->slow_damping_factor, 2.0f);
    // The setting is scaled by 22/15 before it reaches the setter: 20 becomes 29.33, and the
    // slider's minimum of 5 becomes 7.33, just above the setter's own floor of 7.
    EXPECT_EQ(b->max_dab_speed, (float)(20 * 1.4666666666666666));
    EXPECT_EQ(b->fork_compression, 60.0f); // factor 1 at the slider's middle
    EXPECT_EQ(b->shock_rebound, 650.0f);
    EXPECT_EQ(b->rider_yspring, 0.5f);
    EXPECT_EQ(b->arcade, 1);
    // Antilock front, normal rear, no stop-wheelies, automatic shifting, dab and realign, and the
    // assist-mode bit of the defaults kept.
    EXPECT_EQ(b->options, 1 | 8 | 32 | 64 | 128);
    EXPECT_FLOAT_EQ((float)mass_of(BIKE_RIDER), 0.33f * b->info.rider_mass);

    // The setting's number is not the mode stored in the options: 1 is stored as mode 3, while 2
    // is stored as mode 2.
    g_bike_setup.stop_wheelies = 1; // "Yes"
    g_bike_setup.max_dab_speed = 5;  // the slider's minimum
    g_bike_setup.fork_compression_adjustment = 100;
    g_bike_setup.fork_rebound_adjustment = 0;
    g_bike_setup.front_sprocket_adjustment = -1;
    // The hook overrides the arcade setting while it returns non-zero. It is asked on each apply,
    // so arcade comes back below once it returns 0.
    g_bike_arcade_disabled = arcade_disabled;
    s_arcade_disabled = 1;
    bike_apply_setup(b);
    EXPECT_EQ((b->options >> 1) & 3, 3);
    EXPECT_NEAR(b->max_dab_speed, 7.3333335f, 1e-6);
    EXPECT_EQ(b->fork_compression, 120.0f);
    EXPECT_EQ(b->fork_rebound, 16.0f);
    EXPECT_EQ(b->final_ratio, 48.0f / 12.0f);
    EXPECT_EQ(b->arcade, 0);
    g_bike_setup.stop_wheelies = 2; // "Front Only"
    s_arcade_disabled = 0;
    bike_apply_setup(b);
    EXPECT_EQ((b->options >> 1) & 3, 2);
    EXPECT_EQ(b->arcade, 1);
    // The hook and the setup are globals that outlive this test, so both are put back for
    // whichever test runs next.
    g_bike_arcade_disabled = nullptr;
    g_bike_setup = bike_setup_defaults();
}

// A bike counts as stopped when it has a stop marker and has not finished. Any non-zero marker
// gives exactly 1, and finishing wins over the marker.
TEST(BikeAccessors, StoppedAndTexts)
{
    auto b = make_bike("kx125");
    struct {
        int marker, finished, stopped;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {1, 1, 0}, {0, 1, 0}};
    for (auto &c : cases) {
        b->stop_marker = c.marker;
        b->finished = c.finished;
        EXPECT_EQ(bike_is_stopped(b.get()), c.stopped) << c.marker << " " << c.finished;
    }
    EXPECT_STREQ(bike_get_model_name(b.get()), "kx125");
    EXPECT_STREQ(bike_get_class(b.get()), "125");
    EXPECT_EQ(bike_get_bike_skin(b.get()), nullptr); // nothing loaded
}

} // namespace
