// Seeds of the packed-state fuzz targets. For fuzz/packed_state.cpp: riding and crashed states of both
// formats, and a run of pushes and lookups through a slot's ring (exact ticks, between, before and
// after, a wrap of the ring and slots outside the table); its input is a control byte and a first
// state, then 45-byte records of op, slot, signed 32-bit tick and a 39-byte state. For
// fuzz/packed_state_step.cpp: states arriving one after another onto bikes that ride, a crash and its
// end, and the older form; its input is a format-and-drive byte, then records of a control byte and a
// state.
#include "tools/builder/builder.h"

#include "bike/packed_state.h"
#include "bike/packed_state_internal.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The ranges of the fuzz target's terrain (512 ft, lowest ground 0) and the crf450(2013) model.
const PackedRanges k_ranges{512, 0, 0.55f, 1.0f, -0.6666667f, 0.5f};

PackedValues riding(float x, float z, float heading, float wheel, uint8_t status)
{
    PackedValues v{};
    v.frame_pos[0] = x;
    v.frame_pos[1] = 12;
    v.frame_pos[2] = z;
    v.frame_quat[0] = std::cos(heading * 0.5f);
    v.frame_quat[2] = std::sin(heading * 0.5f);
    for (int i = 0; i < 4; i++)
        v.rider_quat[i] = v.frame_quat[i];
    v.rider_offset[1] = 1.2f;
    v.rider_offset[2] = 0.4f;
    v.steering = 0.1f;
    v.swingarm = -0.2f;
    v.fork = -0.3f;
    v.front_axle = wheel;
    v.rear_axle = -wheel;
    v.status = status;
    v.engine_speed = 900;
    return v;
}

std::string state(const PackedValues &v, const PackedRanges &ranges = k_ranges)
{
    uint8_t b[PACKED_STATE_BYTES];
    packed_state_encode(&v, &ranges, b);
    return std::string((const char *)b, sizeof b);
}

// The ranges of fuzz/packed_state_step.cpp: 512 ft, lowest ground 7.
const PackedRanges k_step_ranges{512, 7, 0.55f, 1.0f, -0.6666667f, 0.5f};

// A control byte of a riding record: velocities over ticks, the bike, then ride ticks more.
std::string step_record(int velocity_ticks, int bike, int ride, const std::string &st)
{
    return std::string(1, (char)(velocity_ticks | bike << 3 | ride << 4)) + st;
}

// The 26-byte form: bytes 0-19, the slide, the axles, the status and the engine speed.
std::string old_state(const PackedValues &v, uint8_t slide)
{
    const std::string s = state(v);
    return s.substr(0, 20) + std::string(1, (char)slide) + s.substr(34, 2) + s.substr(36, 1) + s.substr(37, 2);
}

std::string record(uint8_t op, int8_t slot, int32_t tick, const std::string &st)
{
    std::string r;
    r += (char)op;
    r += (char)slot;
    const uint32_t u = (uint32_t)tick;
    for (int i = 0; i < 4; i++)
        r += (char)(u >> (8 * i));
    return r + st;
}

// Ops of the records.
enum : uint8_t {
    PUSH = 1,
    OTHER_SLOTS = 2, // slot + 160
};
uint8_t lookup(int velocity_ticks, int blend_sevenths)
{
    return (uint8_t)(velocity_ticks << 2 | blend_sevenths << 5);
}

bool build_step_seeds(const BuilderContext &ctx)
{
    // A rider coming down the track a foot a tick, four ticks between states; then crashed; then back.
    std::string run(1, (char)(1 << 1 | 90 << 1));
    for (int i = 0; i < 12; i++) {
        const uint8_t status = i >= 6 && i < 9 ? 0xF7 : 0x5A;
        PackedValues v = riding(200 + 4.0f * i, 256, 0.3f, 2.0f * i, status);
        v.frame_pos[1] = 14;
        run += step_record(4, 0, 3, state(v, k_step_ranges));
    }
    bool ok = builder_write_seed(ctx, "packed_state_step", "ride", run.data(), run.size());
    // Both bikes set, side by side, one of them jumping across the ground.
    std::string pair(1, (char)0);
    PackedValues a = riding(250, 250, 0.0f, 0.0f, 0x21), b = riding(253, 250, 0.1f, 0.0f, 0x21);
    a.frame_pos[1] = b.frame_pos[1] = 14;
    pair += step_record(1, 0, 15, state(a, k_step_ranges)) + step_record(1, 1, 15, state(b, k_step_ranges));
    b.frame_pos[0] = 100;
    pair += step_record(1, 1, 15, state(b, k_step_ranges));
    ok = ok && builder_write_seed(ctx, "packed_state_step", "pair", pair.data(), pair.size());
    // The older 26-byte form.
    std::string old(1, (char)1);
    PackedValues o = riding(150, 150, -1.0f, -2.5f, 0x33);
    o.frame_pos[1] = 14;
    old += step_record(2, 0, 8, old_state(o, 200).substr(0, 26));
    return ok && builder_write_seed(ctx, "packed_state_step", "format4", old.data(), old.size());
}

} // namespace

bool build_packed_corpus(const BuilderContext &ctx)
{
    const std::string ride = state(riding(200, 300, 0.3f, 1.0f, 0x5A));
    const std::string crashed = state(riding(201, 301, 0.4f, 2.0f, 0xF7));
    const std::string control5(1, (char)(2 << 1)), control4(1, (char)(1 | 1 << 1));
    bool ok = builder_write_seed(ctx, "packed_state", "riding", (control5 + ride).data(), 1 + ride.size());
    ok = ok && builder_write_seed(ctx, "packed_state", "crashed", (control5 + crashed).data(), 1 + crashed.size());
    const std::string old = control4 + old_state(riding(150, 150, -1.0f, -2.5f, 0x33), 200);
    ok = ok && builder_write_seed(ctx, "packed_state", "format4", old.data(), old.size());

    // A ring: riding, then crashed, then riding again, with lookups around and between the entries.
    std::string run = control5 + ride;
    for (int i = 0; i < 6; i++) {
        const uint8_t status = i == 2 || i == 3 ? 0x97 : (uint8_t)(0x20 | i);
        run += record(PUSH, 4, 10 + 8 * i, state(riding(200 + i, 300, 0.3f + 0.1f * i, 3.0f * i, status)));
    }
    const int ticks[] = {9, 10, 14, 26, 30, 50, 51, 1000, -1};
    for (int t : ticks)
        run += record(lookup(1, 0), 4, t, ride);
    run += record(lookup(2, 3), 4, 34, crashed);
    run += record(PUSH, 4, 12, ride);                  // older than the newest: refused
    run += record(PUSH | OTHER_SLOTS, 5, 90, ride);     // slot 165
    run += record(lookup(0, 0) | OTHER_SLOTS, 0, 20, ride); // slot 160, no rider
    run += record(lookup(0, 0), -1, 20, ride);
    run += record(lookup(0, 0), 0, 20, ride);              // slot 0, empty ring: the live bike
    ok = ok && builder_write_seed(ctx, "packed_state", "history", run.data(), run.size());

    // More than 128 pushes: the ring wraps and its oldest entry is forgotten.
    std::string wrap = control5 + ride;
    for (int i = 0; i < 132; i++)
        wrap += record(PUSH, 7, 2 * i, state(riding(100 + 0.5f * i, 100, 0.01f * i, 0.2f * i, 0x21)));
    for (int t : {0, 8, 9, 262, 263})
        wrap += record(lookup(1, 0), 7, t, ride);
    ok = ok && builder_write_seed(ctx, "packed_state", "wrap", wrap.data(), wrap.size());
    return ok && build_step_seeds(ctx);
}
