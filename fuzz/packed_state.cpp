// The packed-state reader over arbitrary bytes: states unpacked onto a live bike in either format,
// pushed into the slot rings with any slot and tick, looked up at any tick and blended. Every body of
// the bike must stay finite and every slot check must hold.
//
// Input: byte 0 is the first unpack's control (bit 0: the older 26-byte format; bits 1-3: the tick
// count for velocities), then that state (26 or 39 bytes, zero-filled when short). Then records of 45
// bytes: op, slot, a signed 32-bit little-endian tick and 39 state bytes. op bit 0 pushes the state
// into the slot's ring; otherwise the slot's state at the tick is looked up and unpacked with tick count
// op bits 2-4, after being blended with the record's state by (op >> 5) / 7. The slot is the slot byte
// as a signed number, plus 160 when op bit 1 is set, so that slots outside 0..159 are tried too.
#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "bike/physics.h"
#include "core/globals.h"
#include "fuzz/bike_fuzz.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ode/ode.h>

namespace {

Bike *g_bike;

void check_finite(const Bike *bike)
{
    for (dBodyID b : bike->bodies) {
        const dReal *vals[4] = {dBodyGetPosition(b), dBodyGetQuaternion(b), dBodyGetLinearVel(b),
                                dBodyGetAngularVel(b)};
        for (const dReal *v : vals)
            for (int k = 0; k < 3; k++)
                if (!std::isfinite(v[k]))
                    abort();
    }
    if (!std::isfinite(bike->engine_speed) || !std::isfinite(bike->throttle) || !std::isfinite(bike->dab_blend))
        abort();
    if (bike->gear < 0 || bike->gear > 5 || bike->crash_timer < 0 || bike->crash_timer > 128)
        abort();
    for (const float(&f)[3] : bike->crash_feet)
        for (float c : f)
            if (!std::isfinite(c))
                abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_start_bike_world();
    packed_state_set_race_height(0);
    g_bike = bike_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    if (!g_bike)
        abort();
    g_riders[0] = g_bike;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bike *bike = g_bike;
    bike_reset(bike);
    bike_move(bike, 256, 10, 256);
    state_history_reset();
    if (size == 0)
        return 0;

    const int format = data[0] & 1 ? PACKED_FORMAT_OLD : PACKED_FORMAT;
    const size_t first = format == PACKED_FORMAT_OLD ? PACKED_STATE_V4_BYTES : PACKED_STATE_BYTES;
    uint8_t state[PACKED_STATE_BYTES] = {};
    const size_t have = size - 1 < first ? size - 1 : first;
    memcpy(state, data + 1, have);
    bike_unpack_state(bike, state, format, data[0] >> 1 & 7);
    check_finite(bike);

    enum { RECORD = 6 + PACKED_STATE_BYTES };
    for (size_t at = 1 + first; at + RECORD <= size; at += RECORD) {
        const uint8_t *r = data + at;
        const int op = r[0];
        const int slot = (int)(int8_t)r[1] + (op & 2 ? BIKE_RIDER_SLOTS : 0);
        int32_t tick;
        const uint32_t u = (uint32_t)r[2] | (uint32_t)r[3] << 8 | (uint32_t)r[4] << 16 | (uint32_t)r[5] << 24;
        memcpy(&tick, &u, sizeof tick);
        const uint8_t *given = r + 6;
        const bool in_range = slot >= 0 && slot < BIKE_RIDER_SLOTS;
        if (op & 1) {
            const int pushed = state_history_push(slot, tick, given);
            if (pushed && !in_range)
                abort();
            continue;
        }
        uint8_t out[PACKED_STATE_BYTES];
        memset(out, 0xA5, sizeof out);
        const int found = packed_state_at_tick(slot, out, tick);
        if (found != (in_range ? 1 : 0))
            abort();
        if (!in_range)
            for (uint8_t c : out)
                if (c != 0)
                    abort();
        interpolate_packed_state(out, out, given, (float)(op >> 5) / 7.0f);
        bike_unpack_state(bike, out, PACKED_FORMAT, op >> 2 & 7);
        check_finite(bike);
    }
    return 0;
}
