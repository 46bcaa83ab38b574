// The per-slot rings of received (and, for the local rider, sent) packed states, and a slot's state at
// any tick from its ring.
#include "bike/packed_state.h"

#include <cstring>

StateHistory g_state_history[BIKE_RIDER_SLOTS];
Bike *g_riders[BIKE_RIDER_SLOTS];

namespace {

bool slot_ok(int slot)
{
    return slot >= 0 && slot < BIKE_RIDER_SLOTS;
}

void reset_ring(StateHistory *h)
{
    for (int32_t &t : h->ticks)
        t = -1;
    h->newest = 0;
}

// The slot's live Bike packed, or 39 zero bytes without one.
void pack_live(int slot, uint8_t out[PACKED_STATE_BYTES])
{
    if (g_riders[slot])
        bike_pack_state(g_riders[slot], out);
    else
        memset(out, 0, PACKED_STATE_BYTES);
}

// The ring stays usable whatever a record says: the newest index is kept within the ring.
int newest_of(const StateHistory *h)
{
    return (unsigned)h->newest < STATE_HISTORY_LENGTH ? h->newest : 0;
}

} // namespace

// The rings start empty.
[[maybe_unused]] static const bool g_history_ready = (state_history_reset(), true);

void state_history_reset()
{
    for (StateHistory &h : g_state_history)
        reset_ring(&h);
}

int state_history_push(int slot, int32_t tick, const uint8_t state[PACKED_STATE_BYTES])
{
    if (!slot_ok(slot) || tick < 0)
        return 0;
    StateHistory *h = &g_state_history[slot];
    int n = newest_of(h);
    // Only later states: walking back from newest the ticks must keep falling.
    if (h->ticks[n] >= 0 && tick <= h->ticks[n])
        return 0;
    n = (n + 1) % STATE_HISTORY_LENGTH;
    h->newest = n;
    h->ticks[n] = tick;
    memcpy(h->states[n], state, PACKED_STATE_BYTES);
    return 1;
}

int packed_state_at_tick(int slot, uint8_t out[PACKED_STATE_BYTES], int32_t tick)
{
    if (!slot_ok(slot)) {
        memset(out, 0, PACKED_STATE_BYTES);
        return 0;
    }
    const StateHistory *h = &g_state_history[slot];
    // Back from the newest entry to the first one before the tick.
    int a = newest_of(h), steps = 0;
    while (steps < STATE_HISTORY_LENGTH && h->ticks[a] >= tick) {
        a = (a + STATE_HISTORY_LENGTH - 1) % STATE_HISTORY_LENGTH;
        steps++;
    }
    const int b = (a + 1) % STATE_HISTORY_LENGTH;
    const int32_t ta = h->ticks[a], tb = h->ticks[b];
    if (steps == 0) {
        // Nothing at or after the tick: the newest entry, or the live bike when the ring is empty.
        if (ta < 0)
            pack_live(slot, out);
        else
            memcpy(out, h->states[a], PACKED_STATE_BYTES);
        return 1;
    }
    if (steps == STATE_HISTORY_LENGTH || (ta < 0 && tb < 0)) {
        pack_live(slot, out);
        return 1;
    }
    if (ta < 0 || tb <= tick) {
        memcpy(out, h->states[b], PACKED_STATE_BYTES); // the exact or the oldest later state
    } else if (tb <= ta || tick <= ta) {
        memcpy(out, h->states[a], PACKED_STATE_BYTES);
    } else {
        const float f = (float)((int64_t)tick - ta) / (float)((int64_t)tb - ta);
        interpolate_packed_state(out, h->states[a], h->states[b], f);
    }
    return 1;
}
