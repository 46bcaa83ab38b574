// The packed bike state: the byte layout, packing a live bike and setting a bike from a state (riding,
// crashed, the older format), velocities from the change of pose, round trips from bikes moving in
// the world, the blend of two states, and the per-slot history with its lookup by tick.
#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "tests/bike/ground_fixture.h"
#include "bike/packed_state_internal.h"
#include "bike/bike_controls.h"
#include "bike/crash_internal.h"
#include "bike/tick_harness_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t get_le(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

void put_le(uint8_t *p, int n, uint32_t v)
{
    for (int i = 0; i < n; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// A quiet value set: identity orientations, everything at the middle of its range.
PackedValues still_values()
{
    PackedValues v{};
    v.frame_pos[0] = v.frame_pos[2] = 100;
    v.frame_pos[1] = 10;
    v.frame_quat[0] = v.rider_quat[0] = 1;
    return v;
}

const PackedRanges k_ranges{512, -20, 0.5f, 1.0f, -0.5f, 0.5f};

// ---- Byte layout ----

struct LayoutCase {
    const char *what;
    std::function<void(PackedValues &)> set;
    int at, bytes;
    uint32_t want;
};

TEST(PackedLayout, FieldsLandWhereTheTableSays)
{
    const LayoutCase cases[] = {
        {"x at S is the top value", [](PackedValues &v) { v.frame_pos[0] = 512; }, 0, 3, 16777215},
        {"x outside clamps to 0", [](PackedValues &v) { v.frame_pos[0] = -3; }, 0, 3, 0},
        {"x past S clamps", [](PackedValues &v) { v.frame_pos[0] = 900; }, 0, 3, 16777215},
        {"x at S/2", [](PackedValues &v) { v.frame_pos[0] = 256; }, 0, 3, 8388607},
        {"y at B", [](PackedValues &v) { v.frame_pos[1] = -20; }, 3, 3, 0},
        {"y at B + S", [](PackedValues &v) { v.frame_pos[1] = 492; }, 3, 3, 16777215},
        {"y below B", [](PackedValues &v) { v.frame_pos[1] = -25; }, 3, 3, 0},
        {"z at S/4", [](PackedValues &v) { v.frame_pos[2] = 128; }, 6, 3, 4194303},
        {"frame w = 1", [](PackedValues &) {}, 9, 2, 65535},
        {"frame x = 0", [](PackedValues &) {}, 11, 2, 32767},
        {"frame z = -1", [](PackedValues &v) { v.frame_quat[3] = -1; }, 15, 2, 0},
        {"frame y = 0.5", [](PackedValues &v) { v.frame_quat[2] = 0.5f; }, 13, 2, 49151},
        {"steering 0", [](PackedValues &) {}, 17, 1, 127},
        {"steering full left", [](PackedValues &v) { v.steering = 0.7853982f; }, 17, 1, 255},
        {"steering past lock", [](PackedValues &v) { v.steering = -2; }, 17, 1, 0},
        {"swingarm at rest (bit 0 clear)", [](PackedValues &) {}, 18, 1, 254},
        {"swingarm at -R", [](PackedValues &v) { v.swingarm = -0.5f; }, 18, 1, 0},
        {"swingarm half way", [](PackedValues &v) { v.swingarm = -0.25f; }, 18, 1, 126},
        {"fork at rest (bit 0 clear)", [](PackedValues &) {}, 19, 1, 254},
        {"fork fully in", [](PackedValues &v) { v.fork = -1; }, 19, 1, 0},
        {"rider offset x 0", [](PackedValues &) {}, 20, 2, 32767},
        {"rider thrown 20 ft up clamps", [](PackedValues &v) { v.rider_offset[1] = 20; }, 22, 2, 65535},
        {"rider thrown 30 ft back clamps", [](PackedValues &v) { v.rider_offset[2] = -30; }, 24, 2, 0},
        {"rider w = 1", [](PackedValues &) {}, 26, 2, 65535},
        {"rider z = 0", [](PackedValues &) {}, 32, 2, 32767},
        {"front axle 0", [](PackedValues &) {}, 34, 1, 127},
        {"front axle -pi", [](PackedValues &v) { v.front_axle = -3.14159265f; }, 34, 1, 0},
        {"rear axle pi/2", [](PackedValues &v) { v.rear_axle = 1.5707964f; }, 35, 1, 191},
        {"status as given", [](PackedValues &v) { v.status = 0xA3; }, 36, 1, 0xA3},
        {"engine 0", [](PackedValues &) {}, 37, 2, 0},
        {"engine 16384 rpm", [](PackedValues &v) { v.engine_speed = 16384 / 9.549296585513721f; }, 37, 2, 32767},
        {"engine past 32768 rpm", [](PackedValues &v) { v.engine_speed = 5000; }, 37, 2, 65535},
        {"engine backwards", [](PackedValues &v) { v.engine_speed = -100; }, 37, 2, 0},
        {"engine not a number", [](PackedValues &v) { v.engine_speed = NAN; }, 37, 2, 0},
    };
    for (const LayoutCase &c : cases) {
        PackedValues v = still_values();
        c.set(v);
        uint8_t out[PACKED_STATE_BYTES];
        memset(out, 0xCD, sizeof out);
        packed_state_encode(&v, &k_ranges, out);
        EXPECT_EQ(get_le(out + c.at, c.bytes), c.want) << c.what;
    }
}

TEST(PackedLayout, StatusByte)
{
    struct {
        int crash_timer, gear;
        float dab, throttle;
        uint8_t want;
    } cases[] = {
        {0, 2, 0.5f, 1.0f, 0xFA}, // full throttle, foot going down, gear 2
        {0, 0, 0, 0, 0x00},
        {0, 6, 0, 0.999f, 0xE6},  // throttle truncated
        {0, 9, 0, 0, 0x06},       // a gear is never written as 7
        {0, -1, 0, 2.0f, 0xF0},
        {0, 3, 0, NAN, 0x03},
        {-4, 1, 0, 0.5f, 0x71},   // a negative timer is riding
        {1, 3, 1, 1, 0x07},       // crashed: bit 3 clear, nothing of the inputs
        {64, 0, 0, 0, 0x77},      // (64 * 15 - 15) / 127 = 7
        {128, 0, 0, 0, 0xF7},
        {5000, 0, 0, 0, 0xF7},
        {2147483647, 0, 0, 0, 0xF7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(packed_status_byte(c.crash_timer, c.gear, c.dab, c.throttle), c.want)
            << c.crash_timer << " " << c.gear << " " << c.dab << " " << c.throttle;
}

// Reading each field back gives the range's low end plus the stored fraction, both formats.
TEST(PackedLayout, DecodeReadsTheInverseLine)
{
    uint8_t s[PACKED_STATE_BYTES] = {};
    put_le(s + 0, 3, 16777215);
    put_le(s + 3, 3, 0);
    put_le(s + 6, 3, 8388608);
    put_le(s + 9, 2, 65535);
    s[17] = 255;
    s[18] = 255; // bit 0 is read as part of the value
    s[19] = 0;
    put_le(s + 20, 2, 65535);
    s[34] = 0;
    s[35] = 255;
    s[36] = 0x5B;
    put_le(s + 37, 2, 65535);
    PackedValues v;
    packed_state_decode(s, PACKED_FORMAT, &k_ranges, &v);
    EXPECT_EQ(v.frame_pos[0], 512);
    EXPECT_EQ(v.frame_pos[1], -20);
    EXPECT_NEAR(v.frame_pos[2], 256, 1e-4);
    EXPECT_EQ(v.frame_quat[0], 1);
    EXPECT_EQ(v.frame_quat[1], -1);
    EXPECT_NEAR(v.steering, 0.7853982f, 1e-6);
    EXPECT_EQ(v.swingarm, 0);
    EXPECT_EQ(v.fork, -1);
    EXPECT_EQ(v.rider_offset[0], 16);
    EXPECT_EQ(v.rider_offset[1], -16);
    EXPECT_NEAR(v.front_axle, -3.14159265f, 1e-6);
    EXPECT_NEAR(v.rear_axle, 3.14159265f, 1e-6);
    EXPECT_EQ(v.status, 0x5B);
    EXPECT_NEAR(v.engine_speed, 32768 * 0.10471975511965977, 1e-2);

    // Format 4: the slide, then axles, status and engine five bytes further down.
    uint8_t o[PACKED_STATE_V4_BYTES];
    memcpy(o, s, 20);
    o[20] = 255;
    o[21] = 255;
    o[22] = 0;
    o[23] = 0x17;
    put_le(o + 24, 2, 0);
    packed_state_decode(o, PACKED_FORMAT_OLD, &k_ranges, &v);
    EXPECT_EQ(v.rider_slide, 0.5f);
    EXPECT_NEAR(v.front_axle, 3.14159265f, 1e-6);
    EXPECT_NEAR(v.rear_axle, -3.14159265f, 1e-6);
    EXPECT_EQ(v.status, 0x17);
    EXPECT_EQ(v.engine_speed, 0);
    EXPECT_EQ(v.rider_offset[0], 0);

    // Broken ranges still read finite numbers.
    const PackedRanges broken{NAN, INFINITY, -1, 0, 1, -1};
    memset(s, 0xFF, sizeof s);
    packed_state_decode(s, PACKED_FORMAT, &broken, &v);
    for (float f : {v.frame_pos[0], v.frame_pos[1], v.frame_pos[2], v.swingarm, v.fork, v.rider_slide})
        EXPECT_TRUE(std::isfinite(f));
}

// ---- Blending two states ----

Bytes state_bytes(const PackedValues &v)
{
    Bytes b(PACKED_STATE_BYTES);
    packed_state_encode(&v, &k_ranges, b.data());
    return b;
}

Bytes blend(const Bytes &a, const Bytes &b, float f)
{
    Bytes out(PACKED_STATE_BYTES);
    interpolate_packed_state(out.data(), a.data(), b.data(), f);
    return out;
}

TEST(PackedBlend, DesignedCases)
{
    Bytes a = state_bytes(still_values()), b = a;
    a[34] = 250;
    b[34] = 20;
    a[35] = 20;
    b[35] = 200; // 0.7 of a turn forward, not 0.3 back
    a[36] = 0x25;
    b[36] = 0x97;
    put_le(a.data() + 0, 3, 1000);
    put_le(b.data() + 0, 3, 3000);
    a[18] = 16;
    b[18] = 18;
    put_le(a.data() + 37, 2, 100);
    put_le(b.data() + 37, 2, 65535);
    const Bytes m = blend(a, b, 0.5f);
    EXPECT_EQ(m[34], 7);   // forward through the wrap, not 135
    EXPECT_NEAR(m[35], 110, 1);
    EXPECT_NEAR(blend(b, a, 0.5f)[35], 237, 1); // from 200 forward through the wrap to 20
    EXPECT_EQ(blend(b, a, 0.5f)[34], 7);         // 26 steps back is within the eighth of a turn
    EXPECT_EQ(m[36], 0x26); // throttle from a, low bits 5 + (7 - 5) x 0.5
    EXPECT_NEAR((double)get_le(m.data(), 3), 2000, 1);
    EXPECT_EQ(m[18], 16);   // 17 with bit 0 written 0
    EXPECT_NEAR((double)get_le(m.data() + 37, 2), 32817, 1);

    // f = 0 copies a whole, reserved bit included; a value that is not a number is taken as 0.
    a[19] = 0x55;
    EXPECT_EQ(blend(a, b, 0), a);
    EXPECT_EQ(blend(a, b, NAN), a);
    EXPECT_EQ(blend(a, b, -1), a);
    // out may be one of the inputs.
    Bytes in_place = a;
    interpolate_packed_state(in_place.data(), in_place.data(), b.data(), 0.5f);
    EXPECT_EQ(in_place, blend(a, b, 0.5f));
}

// The low four bits blended as one number would take gear 6 and gear 0 with the dab down to 7, the
// crash code. By parts no pair of riding states gives 7, and the gear stays between the two.
TEST(PackedBlend, TwoRidingStatesNeverGiveTheCrashCode)
{
    Bytes a = state_bytes(still_values()), b = a;
    for (int sa = 0; sa < 256; sa++)
        for (int sb = 0; sb < 256; sb++) {
            if ((sa & 7) == 7 || (sb & 7) == 7)
                continue;
            a[36] = (uint8_t)sa;
            b[36] = (uint8_t)sb;
            for (float f : {0.001f, 0.25f, 0.5f, 0.75f, 0.999f, 1.0f}) {
                const uint8_t s = blend(a, b, f)[36];
                const int lo = std::min(sa & 7, sb & 7), hi = std::max(sa & 7, sb & 7);
                ASSERT_NE(s & 7, 7) << sa << " " << sb << " " << f;
                ASSERT_GE(s & 7, lo);
                ASSERT_LE(s & 7, hi);
                ASSERT_EQ(s >> 4, sa >> 4);
                if (!(sa & 8) || !(sb & 8)) {
                    ASSERT_EQ(s & 8, f == 1.0f && (sb & 8) ? 8 : 0) << sa << " " << sb << " " << f;
                }
            }
        }
    // Two crashed states stay crashed with a's count.
    a[36] = 0x97;
    b[36] = 0x17;
    EXPECT_EQ(blend(a, b, 0.5f)[36], 0x97);
}

TEST(PackedBlend, QuaternionsTakeTheShorterArcAndStayUnit)
{
    PackedValues va = still_values(), vb = still_values();
    // b: a quarter turn about y, written with the opposite sign (the same orientation as its negation).
    vb.frame_quat[0] = -0.7071068f;
    vb.frame_quat[2] = -0.7071068f;
    const Bytes m = blend(state_bytes(va), state_bytes(vb), 0.5f);
    PackedValues d;
    packed_state_decode(m.data(), PACKED_FORMAT, &k_ranges, &d);
    // An eighth of a turn about y (either sign of the quaternion), unit length.
    const float want[4] = {0.9238795f, 0, 0.3826834f, 0};
    float dot = 0, len = 0;
    for (int i = 0; i < 4; i++) {
        dot += d.frame_quat[i] * want[i];
        len += d.frame_quat[i] * d.frame_quat[i];
    }
    EXPECT_NEAR(std::fabs(dot), 1, 1e-4);
    EXPECT_NEAR(len, 1, 1e-4);
    // Opposite signs of one orientation blend to that orientation, not to nothing.
    vb = still_values();
    vb.frame_quat[0] = -1;
    packed_state_decode(blend(state_bytes(va), state_bytes(vb), 0.5f).data(), PACKED_FORMAT, &k_ranges, &d);
    EXPECT_NEAR(std::fabs(d.frame_quat[0]), 1, 1e-4);
}

// ---- Bikes ----

struct PackedBikeTest : GroundTest {
    Bike *bike = nullptr, *other = nullptr;
    Terrain *saved_terrain = nullptr;
    int saved_tick = 0;

    void SetUp() override
    {
        GroundTest::SetUp();
        flat(3);
        t->min_height = 3;
        t->max_height = 3;
        saved_terrain = g_terrain;
        g_terrain = t;
        saved_tick = g_tick;
        g_tick = 10;
        packed_state_set_race_height(3);
        bike = make("crf450(2013)");
        other = make("crf450(2013)");
        state_history_reset();
    }
    void TearDown() override
    {
        for (Bike *&r : g_riders)
            r = nullptr;
        bike_free(bike);
        bike_free(other);
        g_terrain = saved_terrain;
        g_tick = saved_tick;
        packed_state_set_race_height(0);
        GroundTest::TearDown();
    }
    Bike *make(const char *model)
    {
        Bike *b = bike_create(model, 0, "1", nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(b, nullptr);
        bike_move(b, 200, 3, 150);
        return b;
    }
    Bytes pack(const Bike *b)
    {
        Bytes out(PACKED_STATE_BYTES);
        bike_pack_state(b, out.data());
        return out;
    }
    const dReal *pos(const Bike *b, int body) { return dBodyGetPosition(b->bodies[body]); }
};

// Every field of two states within one step of its quantisation; axle angles measured round the wrap.
void expect_within_one_step(const Bytes &a, const Bytes &b, const char *what)
{
    struct Field {
        int at, bytes;
        bool wraps;
    };
    const Field fields[] = {{0, 3, false},  {3, 3, false},  {6, 3, false},  {9, 2, false},  {11, 2, false},
                            {13, 2, false}, {15, 2, false}, {17, 1, false}, {18, 1, false}, {19, 1, false},
                            {20, 2, false}, {22, 2, false}, {24, 2, false}, {26, 2, false}, {28, 2, false},
                            {30, 2, false}, {32, 2, false}, {34, 1, true},  {35, 1, true},  {37, 2, false}};
    for (const Field &f : fields) {
        long d = std::labs((long)get_le(a.data() + f.at, f.bytes) - (long)get_le(b.data() + f.at, f.bytes));
        if (f.wraps && d > 128)
            d = 255 - d; // 0 and 255 are -pi and pi, one orientation
        // The suspension bytes move in steps of 2 (bit 0 reserved).
        const long step = f.at == 18 || f.at == 19 ? 2 : 1;
        EXPECT_LE(d, step) << what << ": byte " << f.at;
    }
    EXPECT_EQ(a[36], b[36]) << what << ": status";
}

TEST_F(PackedBikeTest, PackOfABikeAtRest)
{
    bike->gear = 2;
    bike->throttle = 1;
    bike->dab_blend = 0.5f;
    bike->engine_speed = 1000 / 9.549296585513721f;
    const Bytes s = pack(bike);
    PackedValues v;
    const PackedRanges r = packed_ranges_of(bike);
    packed_state_decode(s.data(), PACKED_FORMAT, &r, &v);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(v.frame_pos[k], pos(bike, BIKE_FRAME)[k], 1e-4);
        EXPECT_NEAR(v.rider_offset[k], pos(bike, BIKE_RIDER)[k] - pos(bike, BIKE_FRAME)[k], 1e-3);
    }
    EXPECT_EQ(get_le(s.data() + 9, 2), 65535u);
    EXPECT_EQ(s[17], 127); // straight ahead
    EXPECT_EQ(s[18], 254); // suspension fully out
    EXPECT_EQ(s[19], 254);
    EXPECT_EQ(s[34], 127);
    EXPECT_EQ(s[36], 0xFA);
    EXPECT_EQ(get_le(s.data() + 37, 2), 1999u); // 1000 / 32768 of the scale, floored
}

// The height packs against the lowest ground as the race started: erosion that digs deeper later
// changes neither the packed bytes nor where they put a bike.
TEST_F(PackedBikeTest, HeightPacksAgainstTheFrozenRaceHeight)
{
    const Bytes before = pack(bike);
    t->min_height = -40; // dug out after the start
    EXPECT_EQ(pack(bike), before);
    bike_unpack_state(other, before.data(), PACKED_FORMAT, 0);
    EXPECT_NEAR(pos(other, BIKE_FRAME)[1], pos(bike, BIKE_FRAME)[1], 1e-4);
    // The next race freezes the new height.
    packed_state_set_race_height(t->min_height);
    EXPECT_NE(pack(bike), before);
    packed_state_set_race_height(NAN);
    EXPECT_EQ(g_race_min_height, 0);
}

// A bike in the air for a while under gravity, its joints turning: pack, set another bike from the
// bytes and pack that again; each field stays within one step and the bodies where the joints put them.
TEST_F(PackedBikeTest, RoundTripsFromMovingBikes)
{
    struct Scenario {
        const char *what;
        float yaw, roll;
        float steer_rate, spin, fork_rate, arm_rate;
        int ticks;
        bool crashed;
    } scenarios[] = {
        {"falling straight", 0, 0, 0, 0, 0, 0, 20, false},
        {"turned, steering and wheels spinning", 2.5f, 0, 3, 40, -1.0f, 1.5f, 30, false},
        {"leaning hard, steering back", -1.0f, 0.6f, -4, -25, 0.5f, -2.0f, 45, false},
        {"thrown off", 0.7f, 0.2f, 1, 10, 0, 0, 60, true},
    };
    for (const Scenario &sc : scenarios) {
        SCOPED_TRACE(sc.what);
        bike_reset(bike);
        bike_rotate(bike, 0, 1, 0, sc.yaw);
        bike_move(bike, 250, 60, 240);
        if (sc.roll != 0) {
            // Lean the whole set about the frame's forward axis.
            const dReal *f = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
            const double c[3] = {f[0], f[1], f[2]};
            bike_move(bike, (float)-c[0], (float)-c[1], (float)-c[2]);
            dMatrix3 r;
            dRFromAxisAndAngle(r, -std::sin(sc.yaw), 0, -std::cos(sc.yaw), sc.roll);
            for (dBodyID b : bike->bodies) {
                const dReal *p = dBodyGetPosition(b);
                dMatrix3 now;
                dMultiply0(now, r, dBodyGetRotation(b), 3, 3, 3);
                dVector3 q;
                dMultiply0(q, r, p, 3, 3, 1);
                dBodySetRotation(b, now);
                dBodySetPosition(b, q[0], q[1], q[2]);
            }
            bike_move(bike, (float)c[0], (float)c[1], (float)c[2]);
        }
        dBodySetAngularVel(bike->bodies[BIKE_FORK_UPPER], 0, sc.steer_rate, 0);
        dBodySetAngularVel(bike->bodies[BIKE_FRONT_WHEEL], sc.spin, 0, 0);
        dBodySetAngularVel(bike->bodies[BIKE_REAR_WHEEL], -sc.spin, 0, 0);
        dBodySetLinearVel(bike->bodies[BIKE_FORK_LOWER], 0, sc.fork_rate, 0);
        dBodySetAngularVel(bike->bodies[BIKE_SWINGARM], sc.arm_rate, 0, 0);
        bike->gear = 3;
        bike->throttle = 0.4f;
        bike->engine_speed = 700;
        bike->crash_timer = 0;
        if (sc.crashed) {
            dJointAttach(bike->joints[BIKE_RIDER_JOINT], nullptr, nullptr);
            dBodySetLinearVel(bike->bodies[BIKE_RIDER], 0, 40, 30);
            bike->crash_timer = 600;
        }
        for (int i = 0; i < sc.ticks; i++)
            world_step();

        const Bytes first = pack(bike);
        bike_unpack_state(other, first.data(), PACKED_FORMAT, 0);
        const Bytes second = pack(other);
        expect_within_one_step(first, second, sc.what);

        // The frame and rider where they were; the other bodies where the joint values put them.
        for (int b = 0; b < BIKE_BODY_COUNT; b++) {
            if (b == BIKE_RIDER && sc.crashed)
                continue; // held at the edge of the offset range
            const bool stored = b == BIKE_FRAME || b == BIKE_RIDER;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(pos(other, b)[k], pos(bike, b)[k], stored ? 2e-3 : 0.05) << "body " << b << " axis " << k;
        }
        if (sc.crashed) {
            // Thrown more than 16 ft: the offset is held at the edge of its range.
            EXPECT_GT(pos(bike, BIKE_RIDER)[1] - pos(bike, BIKE_FRAME)[1], 16);
            EXPECT_EQ(get_le(first.data() + 22, 2), 65535u);
        }
        other->crash_timer = 0;
        bike_reset(other);
    }
}

TEST_F(PackedBikeTest, CrashedStateDetachesTheRiderAndLoosensTheFeet)
{
    struct {
        uint8_t status;
        int timer;
    } cases[] = {{0x07, 1}, {0xF7, 128}, {0x77, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        bike_reset(other);
        bike_move(other, 200, 3, 150);
        other->throttle = 0.7f;
        float left[3], right[3];
        rider_feet_positions(other, left, nullptr, right, nullptr);
        Bytes s = pack(other);
        s[36] = c.status;
        bike_unpack_state(other, s.data(), PACKED_FORMAT, 0);
        EXPECT_EQ(other->crash_timer, c.timer);
        EXPECT_EQ(other->throttle, 0);
        EXPECT_EQ(dJointGetBody(other->joints[BIKE_RIDER_JOINT], 0), nullptr);
        EXPECT_EQ(dJointGetBody(other->joints[BIKE_RIDER_JOINT], 1), nullptr);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(other->crash_feet[0][k], left[k], 0.05);
            EXPECT_NEAR(other->crash_feet[2][k], right[k], 0.05);
        }
        EXPECT_NEAR(other->dab_blend, 0.0625, 1e-6); // risen once
        // A further crashed state keeps the crash and follows the timer.
        s[36] = 0x37;
        bike_unpack_state(other, s.data(), PACKED_FORMAT, 0);
        EXPECT_EQ(other->crash_timer, 3 * 127 / 15 + 1);
        EXPECT_EQ(dJointGetBody(other->joints[BIKE_RIDER_JOINT], 0), nullptr);
    }
}

TEST_F(PackedBikeTest, RidingStateBringsACrashedRiderBack)
{
    // A crashed bike with its rider lying away from the frame.
    dJointAttach(other->joints[BIKE_RIDER_JOINT], nullptr, nullptr);
    other->crash_timer = 300;
    dBodySetPosition(other->bodies[BIKE_RIDER], 0, 0, 0);
    Bytes s = pack(bike); // the rider on its seat
    s[36] = 0x2B;         // throttle 2/15, dab, gear 3
    bike_unpack_state(other, s.data(), PACKED_FORMAT, 0);
    EXPECT_EQ(other->crash_timer, 0);
    EXPECT_EQ(other->gear, 3);
    EXPECT_NEAR(other->throttle, 2.0f / 15, 1e-6);
    EXPECT_NEAR(other->dab_blend, 0.0625, 1e-6);
    dJointID j = other->joints[BIKE_RIDER_JOINT];
    EXPECT_EQ(dJointGetBody(j, 0), other->bodies[BIKE_RIDER]);
    EXPECT_EQ(dJointGetBody(j, 1), other->bodies[BIKE_FRAME]);
    // Re-attached at the seat: the joint's two anchors agree for a rider on the seat.
    dVector3 a1, a2;
    dJointGetHinge2Anchor(j, a1);
    dJointGetHinge2Anchor2(j, a2);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(a1[k], a2[k], 2e-3);
        EXPECT_NEAR(pos(other, BIKE_RIDER)[k], pos(bike, BIKE_RIDER)[k], 2e-3);
    }
}

TEST_F(PackedBikeTest, ReceivedGearStepsDownOverGearsTheModelLacks)
{
    Bike *six = make("rs50yz");
    ASSERT_GT(six->info.gear_ratios[5], 0);
    ASSERT_FALSE(bike->info.gear_ratios[5] > 0);
    struct {
        Bike *b;
        int bits, want;
    } cases[] = {{six, 6, 5}, {six, 5, 5}, {bike, 6, 4}, {bike, 5, 4}, {bike, 3, 3}, {bike, 1, 1}, {bike, 0, 0}};
    for (const auto &c : cases) {
        Bytes s = pack(c.b);
        s[36] = (uint8_t)c.bits;
        bike_unpack_state(c.b, s.data(), PACKED_FORMAT, 0);
        EXPECT_EQ(c.b->gear, c.want) << c.b->info.name << " bits " << c.bits;
    }
    bike_free(six);
}

// Velocities from the change of pose: ticks > 0 and a running race clock are both needed.
TEST_F(PackedBikeTest, VelocitiesFromTheChangeOfPose)
{
    const Bytes a = pack(bike);
    bike_unpack_state(other, a.data(), PACKED_FORMAT, 0);
    const float ax = (float)pos(other, BIKE_FRAME)[0];
    // One foot on and a hundredth of a radian about the vertical, two ticks later.
    bike_reset(bike);
    bike_rotate(bike, 0, 1, 0, 0.01f);
    bike_move(bike, 201, 3, 150);
    const Bytes b = pack(bike);

    g_tick = 0; // before the race clock runs: nothing is derived
    dBodySetLinearVel(other->bodies[BIKE_FRAME], 3, 4, 5);
    bike_unpack_state(other, b.data(), PACKED_FORMAT, 2);
    EXPECT_EQ(dBodyGetLinearVel(other->bodies[BIKE_FRAME])[0], 3);

    bike_unpack_state(other, a.data(), PACKED_FORMAT, 0);
    g_tick = 10;
    bike_unpack_state(other, b.data(), PACKED_FORMAT, 0); // ticks 0 leaves them
    EXPECT_EQ(dBodyGetLinearVel(other->bodies[BIKE_FRAME])[0], 3);

    bike_unpack_state(other, a.data(), PACKED_FORMAT, 0);
    bike_unpack_state(other, b.data(), PACKED_FORMAT, 2);
    const double dx = pos(other, BIKE_FRAME)[0] - ax;
    EXPECT_NEAR(dBodyGetLinearVel(other->bodies[BIKE_FRAME])[0], dx * 64, 1e-3);
    EXPECT_NEAR(dx, 1, 0.05);
    for (int body : {BIKE_FRAME, BIKE_RIDER, BIKE_REAR_WHEEL}) {
        const dReal *w = dBodyGetAngularVel(other->bodies[body]);
        EXPECT_NEAR(w[1], 0.01 * 64, 0.02) << body;
        EXPECT_NEAR(w[0], 0, 0.02) << body;
    }
    for (int body = 0; body < BIKE_BODY_COUNT; body++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(other->prev_positions[body][k], (float)pos(other, body)[k]);
}

TEST_F(PackedBikeTest, OlderFormatSlidesTheRiderAlongItsRail)
{
    const Bytes s = pack(bike);
    uint8_t o[PACKED_STATE_V4_BYTES];
    memcpy(o, s.data(), 20);
    o[20] = 255; // slide_max
    o[21] = s[34];
    o[22] = s[35];
    o[23] = 0x43;
    put_le(o + 24, 2, 65535);
    bike_unpack_state(other, o, PACKED_FORMAT_OLD, 0);
    const BikeInfo &i = other->info;
    const float *d = i.rider_slide_dir;
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++) {
        const double want = pos(other, BIKE_FRAME)[k] + i.rider_pos[k] - i.frame_pos[k] + i.rider_slide_max * d[k] / len;
        EXPECT_NEAR(pos(other, BIKE_RIDER)[k], want, 1e-4);
    }
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(dBodyGetQuaternion(other->bodies[BIKE_RIDER])[k], dBodyGetQuaternion(other->bodies[BIKE_FRAME])[k],
                    1e-9);
    EXPECT_EQ(other->gear, 3);
    EXPECT_NEAR(other->throttle, 4.0f / 15, 1e-6);
    EXPECT_NEAR(other->engine_speed, 3431.4, 0.5);
}

TEST_F(PackedBikeTest, AnyBytesGiveFiniteBodies)
{
    std::vector<Bytes> inputs = {Bytes(39, 0), Bytes(39, 0xFF), Bytes(39, 0x80), Bytes(39, 0x7F)};
    uint32_t x = 12345;
    for (int n = 0; n < 40; n++) {
        Bytes r(39);
        for (uint8_t &c : r) {
            x = x * 1103515245u + 12345u;
            c = (uint8_t)(x >> 16);
        }
        inputs.push_back(r);
    }
    for (const Bytes &in : inputs)
        for (int format : {PACKED_FORMAT, PACKED_FORMAT_OLD})
            for (int ticks : {0, 1, 1000000}) {
                bike_unpack_state(other, in.data(), format, ticks);
                for (dBodyID b : other->bodies) {
                    const dReal *vals[4] = {dBodyGetPosition(b), dBodyGetQuaternion(b), dBodyGetLinearVel(b),
                                            dBodyGetAngularVel(b)};
                    for (const dReal *v : vals)
                        for (int k = 0; k < 3; k++)
                            ASSERT_TRUE(std::isfinite(v[k]));
                }
                ASSERT_TRUE(std::isfinite(other->engine_speed));
                ASSERT_TRUE(other->gear >= 0 && other->gear <= 5);
            }
}

// A state is judged before it reaches a body. One that would stand a body beyond the terrain's edge or
// in the ground, or seat a riding rider away from its joint, is refused and the bike keeps its pose;
// in the air, or a crashed rider lying away from the bike, is taken.
TEST_F(PackedBikeTest, StatesOffTheGroundOrOffTheBikeAreRefused)
{
    const PackedRanges r = packed_ranges_of(bike);
    const Bytes at_rest = pack(bike);
    PackedValues base;
    packed_state_decode(at_rest.data(), PACKED_FORMAT, &r, &base);
    struct Case {
        const char *what;
        std::function<void(PackedValues &)> edit;
        bool taken;
    } cases[] = {
        {"as packed", [](PackedValues &) {}, true},
        {"high in the air", [](PackedValues &v) { v.frame_pos[1] += 40; }, true},
        {"at the edge, wheels beyond it", [&](PackedValues &v) { v.frame_pos[2] = r.world_size; }, false},
        {"in the corner", [](PackedValues &v) { v.frame_pos[0] = v.frame_pos[2] = 0; }, false},
        {"a foot into the ground", [](PackedValues &v) { v.frame_pos[1] -= 2; }, false},
        {"riding, the rider beside the bike", [](PackedValues &v) { v.rider_offset[0] += 3; }, false},
        // The rider joint's suspension lets the rider ride 1.5 ft down its axis, (0, 1, 1) at rest.
        {"riding, the rider down on its springs", [](PackedValues &v) {
             v.rider_offset[1] -= 1.06f;
             v.rider_offset[2] -= 1.06f;
         }, true},
        {"riding, the rider 1.5 ft forward", [](PackedValues &v) { v.rider_offset[2] -= 1.5f; }, false},
        {"crashed, the rider beside the bike", [](PackedValues &v) {
             v.rider_offset[0] += 3;
             v.status = 0x37;
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(bike_unpack_state(other, at_rest.data(), PACKED_FORMAT, 0), 1);
        bike_move(other, 0, 5, 0); // somewhere a refused state must leave it
        double before[BIKE_BODY_COUNT][3];
        for (int b = 0; b < BIKE_BODY_COUNT; b++)
            for (int k = 0; k < 3; k++)
                before[b][k] = pos(other, b)[k];
        PackedValues v = base;
        c.edit(v);
        Bytes s(PACKED_STATE_BYTES);
        packed_state_encode(&v, &r, s.data());
        EXPECT_EQ(bike_unpack_state(other, s.data(), PACKED_FORMAT, 1), c.taken ? 1 : 0);
        if (c.taken)
            continue;
        for (int b = 0; b < BIKE_BODY_COUNT; b++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(pos(other, b)[k], before[b][k]) << "body " << b;
    }
}

// A change of pose no bike could ride (a restart somewhere else, a demo seek) is a jump: it gives the
// bodies no velocity instead of thousands of feet a second.
TEST_F(PackedBikeTest, AJumpGivesNoVelocity)
{
    const Bytes here = pack(bike);
    bike_move(bike, 150, 0, 200);
    const Bytes there = pack(bike);
    bike_unpack_state(other, here.data(), PACKED_FORMAT, 0);
    ASSERT_EQ(bike_unpack_state(other, there.data(), PACKED_FORMAT, 1), 1);
    for (dBodyID b : other->bodies)
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(dBodyGetLinearVel(b)[k], 0);
            EXPECT_EQ(dBodyGetAngularVel(b)[k], 0);
        }
}

// Every state of a bike that rides, turns, crashes and is put back on its wheels is taken when it is
// unpacked onto another bike: the checks refuse nothing a real rider sends.
TEST_F(PackedBikeTest, EveryStateOfARideIsTaken)
{
    Bike *const riders[] = {bike};
    harness_place_bike(bike, 200, 150, 0.3f);
    int taken = 0, states = 0, crashed = 0;
    for (int tick = 0; tick < 1400; tick++) {
        bike_set_throttle(bike, tick < 300 ? 0.8f : 0.3f);
        bike_set_steering(bike, tick < 500 ? 0.2f : -0.3f);
        if (tick == 350)
            bike_start_crash(bike);
        ASSERT_TRUE(harness_tick(riders, 1, HARNESS_CHECK_FINITE)) << tick;
        crashed += bike->crash_timer > 0;
        const Bytes s = pack(bike);
        taken += bike_unpack_state(other, s.data(), PACKED_FORMAT, 1);
        states++;
    }
    EXPECT_GT(crashed, 100);
    EXPECT_EQ(bike->crash_timer, 0) << "put back on its wheels by the end";
    EXPECT_EQ(taken, states);
}

// ---- History ----

Bytes tagged(uint32_t x)
{
    PackedValues v = still_values();
    Bytes s = state_bytes(v);
    put_le(s.data(), 3, x);
    return s;
}

Bytes at_tick(int slot, int32_t tick)
{
    Bytes out(PACKED_STATE_BYTES, 0xEE);
    packed_state_at_tick(slot, out.data(), tick);
    return out;
}

TEST_F(PackedBikeTest, HistoryLookups)
{
    const int slot = 9;
    const Bytes live = pack(bike);
    // Empty ring: the live bike, or zeros without one.
    EXPECT_EQ(at_tick(slot, 50), Bytes(39, 0));
    g_riders[slot] = bike;
    EXPECT_EQ(at_tick(slot, 50), live);

    ASSERT_EQ(state_history_push(slot, 10, tagged(1000).data()), 1);
    ASSERT_EQ(state_history_push(slot, 20, tagged(3000).data()), 1);
    ASSERT_EQ(state_history_push(slot, 40, tagged(5000).data()), 1);
    struct {
        int32_t tick;
        uint32_t want_x;
    } cases[] = {
        {10, 1000}, {20, 3000}, {40, 5000}, // exact ticks
        {15, 2000}, {30, 4000}, {25, 3500}, // between: interpolated
        {41, 5000}, {100000, 5000},         // after the newest
        {5, 1000}, {0, 1000},               // before the oldest while the ring has room
    };
    for (const auto &c : cases)
        EXPECT_NEAR((double)get_le(at_tick(slot, c.tick).data(), 3), c.want_x, 1) << c.tick;
    // A tick not after the empty marks' -1 finds nothing below it: the live bike.
    EXPECT_EQ(at_tick(slot, -1), live);
    EXPECT_EQ(at_tick(slot, -5), live);

    // Pushes: the newest's tick changes nothing, an older or negative tick is refused.
    EXPECT_EQ(state_history_push(slot, 40, tagged(7).data()), 0);
    EXPECT_EQ(state_history_push(slot, 30, tagged(7).data()), 0);
    EXPECT_EQ(state_history_push(slot, -1, tagged(7).data()), 0);
    EXPECT_EQ(get_le(at_tick(slot, 40).data(), 3), 5000u);
    EXPECT_EQ(g_state_history[slot].newest, 3);

    // Slots from a datagram are checked.
    for (int bad : {-1, (int)BIKE_RIDER_SLOTS, 100000}) {
        EXPECT_EQ(state_history_push(bad, 50, tagged(1).data()), 0);
        Bytes out(39, 0xEE);
        EXPECT_EQ(packed_state_at_tick(bad, out.data(), 50), 0);
        EXPECT_EQ(out, Bytes(39, 0));
    }
    state_history_reset();
    EXPECT_EQ(at_tick(slot, 40), live);
}

TEST_F(PackedBikeTest, HistoryWrapsAfter128Entries)
{
    const int slot = 0;
    g_riders[slot] = bike;
    for (int n = 0; n < 200; n++)
        ASSERT_EQ(state_history_push(slot, 2 * n, tagged(1000u * (uint32_t)n).data()), 1);
    // Push n sits at (n + 1) mod 128: the newest is push 199, the oldest push 72 (tick 144).
    EXPECT_EQ(g_state_history[slot].newest, 200 % 128);
    EXPECT_NEAR((double)get_le(at_tick(slot, 398).data(), 3), 199000, 1);
    EXPECT_NEAR((double)get_le(at_tick(slot, 500).data(), 3), 199000, 1);
    // Between the entries at index 127 (push 126, tick 252) and index 0 (push 127, tick 254).
    EXPECT_NEAR((double)get_le(at_tick(slot, 253).data(), 3), 126500, 1);
    EXPECT_NEAR((double)get_le(at_tick(slot, 146).data(), 3), 73000, 1);
    EXPECT_NEAR((double)get_le(at_tick(slot, 145).data(), 3), 72500, 1);
    // The oldest of a full ring, and anything before it, is no longer known: the live bike.
    const Bytes live = pack(bike);
    EXPECT_EQ(at_tick(slot, 144), live);
    EXPECT_EQ(at_tick(slot, 10), live);
}

} // namespace
