// The packed bike state: everything other players see of a rider quantised into 39 little-endian
// bytes (format 5; demos of format 4 carry an older 26-byte form, which is read but never written),
// packing a Bike into it and setting a Bike from it, the blend of two packed states, and the
// per-slot ring of the last 128 states with the lookup of a slot's state at any tick.
//
// Quantising: a quantity is taken as a 32-bit float, clamped to its field's range, mapped onto
// [0, 1], scaled to the field's full scale (255, 65535 or 16777215) and floored; reading maps the
// stored integer back linearly onto the range. Every step runs in float, so every build packs the
// same bytes. The frame's height packs against the terrain's lowest height as it stood at the race
// start (packed_state_set_race_height), not against the live one that erosion moves.
//
// Format 5 layout (byte: field, range):
//    0-8  frame position x, y, z, 24 bits each: x and z over [0, S], y over [B, B + S]
//         (S the terrain's world_size, B the frozen race height)
//    9-16 frame quaternion w, x, y, z, 16 bits each over [-1, 1]
//   17    steering hinge angle over [-pi/4, pi/4]
//   18    swingarm hinge angle over [-swingarm_travel, 0]; bit 0 written 0
//   19    fork slider position over [-fork_travel, 0]; bit 0 written 0
//   20-25 rider body position minus frame position, 16 bits each over [-16, 16] ft
//   26-33 rider quaternion w, x, y, z
//   34-35 front and rear axle hinge angles over [-pi, pi]
//   36    status: riding: bits 0-2 gear (0..6), bit 3 dab, bits 4-7 throttle x 15;
//         crashed: bits 0-2 = 7, bit 3 clear, bits 4-7 how far the crash timer still has to run
//   37-38 engine speed over [0, 32768] rpm
// Format 4: bytes 0-19 as above, 20 the rider's slide over [rider_slide_min, rider_slide_max] of the
// model, 21-22 the axles, 23 status, 24-25 engine speed.
//
// Everything here runs on the main thread; nothing is locked. Slot numbers and ticks that reach the
// history come from datagrams and demo files: they are checked here.
#pragma once
#include <cstdint>

#include "bike/bike.h"

enum {
    PACKED_STATE_BYTES = 39,
    PACKED_STATE_V4_BYTES = 26,
    PACKED_FORMAT_OLD = 4, // the 26-byte form
    PACKED_FORMAT = 5,
    PACKED_STATUS_CRASHED = 7, // bits 0-2 of the status byte
    STATE_HISTORY_LENGTH = 128,
    BIKE_RIDER_SLOTS = 160, // slots 0..159; 160 stands for no rider
};
// How deep a body's centre may lie under the ground straight below it in an unpacked state: a body
// resting on the ground has its centre above it, a tyre pressed in keeps it within inches.
#define BIKE_UNPACK_BURIED_FEET 0.5f
// How far (ft) a riding rider may be from where the rider joint holds it in an unpacked state, across
// the joint's suspension axis (along it the rider rides on its springs): the packing's rounding and the
// joint's give, never a rider the joint would have to snap back.
#define BIKE_UNPACK_JOINT_SLACK 1.0f
// A body that would have moved faster than this (ft/s) between two states jumped: the velocities of
// that change of pose are not given to the bike.
#define BIKE_UNPACK_MAX_SPEED 512.0f

// The stored states of one rider slot: ticks strictly decrease walking back from newest until the
// first empty entry (tick < 0).
struct StateHistory {
    uint8_t states[STATE_HISTORY_LENGTH][PACKED_STATE_BYTES];
    int32_t ticks[STATE_HISTORY_LENGTH];
    int newest; // 0..127, the entry written last
};

extern StateHistory g_state_history[BIKE_RIDER_SLOTS];
// The Bike of each rider slot, null for an empty one. Race management fills it at every race start;
// the history lookup packs the live Bike of a slot whose ring has nothing for the tick asked.
extern Bike *g_riders[BIKE_RIDER_SLOTS];
// The terrain's min_height as it stood when the race started (0 until set).
extern float g_race_min_height;

// Called at every race start with g_terrain->min_height; a value that is not finite is taken as 0.
void packed_state_set_race_height(float min_height);

// Packs the bike's current state.
void bike_pack_state(const Bike *bike, uint8_t out[PACKED_STATE_BYTES]);
// Sets the bike's bodies, controls, crash state and engine speed from a packed state: format 4 reads
// the 26-byte form, any other value the 39-byte form. ticks > 0 (while g_tick > 0) also gives every
// body the velocity of its change of pose over that many ticks (none when a body would have moved
// faster than BIKE_UNPACK_MAX_SPEED: a jump); 0 leaves the velocities alone. A crashed state detaches
// the rider and loosens the feet; a riding state onto a crashed bike puts the rider back on.
// A state that would put any body beyond the terrain's edge (x or z outside 0 .. S) or more than
// BIKE_UNPACK_BURIED_FEET under the ground there, or a riding rider more than BIKE_UNPACK_JOINT_SLACK
// from where its joint holds it, is refused: the bike keeps its pose and everything else, and the
// refusals are counted in a message. 1 when the state was set, 0 when it was refused.
int bike_unpack_state(Bike *bike, const uint8_t *bytes, int format, int ticks);
// Where bike_unpack_state puts the bike's front wheel for a format-5 state, bit for bit, without
// touching the bike (the gate timing of a rider decides on it, so a replay times the same ticks). A
// state the unpacking would refuse gives the position it would have set all the same.
void packed_state_front_wheel(const Bike *bike, const uint8_t state[PACKED_STATE_BYTES], double out[3]);

// out = the state f of the way from a to b (f taken within [0, 1]; 0, or a value that is not a number,
// copies a). Quaternions by normalised blend on the shorter arc, axle angles forward through the
// wrap, the status byte by parts: gear and dab each truncated, throttle from a. Two riding states never
// give the crash code. out may be a or b.
void interpolate_packed_state(uint8_t out[PACKED_STATE_BYTES], const uint8_t a[PACKED_STATE_BYTES],
                              const uint8_t b[PACKED_STATE_BYTES], float f);

// Every slot's ring emptied: all ticks -1, newest 0 (when a race is announced).
void state_history_reset();
// Stores a copy of state at tick as the slot's newest entry. Refused (0) for a slot outside 0..159, a
// negative tick, or a tick not later than the newest entry's (the newest's own tick changes nothing).
// 1 when stored.
int state_history_push(int slot, int32_t tick, const uint8_t state[PACKED_STATE_BYTES]);
// The slot's state at tick from its ring: the entry at or after it, interpolated between the two
// entries around it, or the live Bike packed when the ring has nothing that fits (39 zero bytes without
// one). A slot outside 0..159 gives 39 zero bytes and 0; else 1.
int packed_state_at_tick(int slot, uint8_t out[PACKED_STATE_BYTES], int32_t tick);
