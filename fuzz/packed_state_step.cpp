// Packed states from anywhere, unpacked onto bikes that then ride: two bikes stand on a rolling ground
// of level 7 (512 ft) with the default surface, one or both are set from the input's states and the world is stepped with the
// whole tick (collisions with the ground and each other, the world step, the bike physics). No state
// may make the step abort or leave a body that is not finite.
//
// Input: byte 0 picks the format (bit 0: the older 26-byte form) and the throttle and steering (bits
// 1-7), then records of a control byte and a state (26 or 39 bytes, zero-filled when short): control
// bits 0-2 the tick count for velocities, bit 3 the bike, bits 4-7 the ticks to ride after the state
// was set. States arrive one after another onto bikes that keep riding, as from the network.
#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "bike/tick_harness_internal.h"
#include "core/globals.h"
#include "fuzz/bike_fuzz.h"
#include "track/terrain.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ode/ode.h>

namespace {

Bike *g_bikes[2];

// Rolling heights of 7 to 13 ft and one tile of the default surface, as a track gives them.
void set_ground(Terrain *t)
{
    for (int k = 0; k < t->size; k++)
        for (int i = 0; i < t->size; i++)
            t->heights[i + (size_t)t->size * k] = 10.0f + 3.0f * std::sin(i * 0.07f) * std::cos(k * 0.05f);
    t->min_height = 7.0f;
    t->max_height = 13.0f;
    TileInfo tile;
    tile_info_defaults(&tile);
    terrain_store_tile(t, 0, &tile, 0);
    t->tile_count = 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Terrain *t = fuzz_start_bike_world();
    set_ground(t);
    packed_state_set_race_height(t->min_height);
    return 0;
}

// Both bikes made afresh for every input, so that nothing of the last one rides on.
static void make_bikes()
{
    for (int i = 0; i < 2; i++) {
        if (g_bikes[i])
            bike_free(g_bikes[i]);
        g_bikes[i] = bike_create("crf450(2013)", i, "1", nullptr, nullptr, nullptr, nullptr);
        if (!g_bikes[i])
            abort();
        g_riders[i] = g_bikes[i];
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    g_tick = 100;
    make_bikes();
    harness_place_bike(g_bikes[0], 256, 256, 0);
    harness_place_bike(g_bikes[1], 259, 256, 0.5f);
    const int format = data[0] & 1 ? PACKED_FORMAT_OLD : PACKED_FORMAT;
    const size_t length = format == PACKED_FORMAT_OLD ? PACKED_STATE_V4_BYTES : PACKED_STATE_BYTES;
    const float drive = (float)(data[0] >> 1) / 127.0f;
    for (Bike *b : g_bikes) {
        bike_set_throttle(b, drive);
        bike_set_steering(b, 2.0f * drive - 1.0f);
    }
    for (size_t at = 1; at < size; at += 1 + length) {
        const int control = data[at];
        uint8_t state[PACKED_STATE_BYTES] = {};
        const size_t have = size - at - 1 < length ? size - at - 1 : length;
        memcpy(state, data + at + 1, have);
        bike_unpack_state(g_bikes[control >> 3 & 1], state, format, control & 7);
        for (int i = 0; i < (control >> 4) + 1; i++)
            if (!harness_tick(g_bikes, 2, HARNESS_CHECK_FINITE))
                abort();
    }
    return 0;
}
