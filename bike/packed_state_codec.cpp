// The packed state's bytes to and from its quantities, field by field, and the status byte.
#include "bike/packed_state.h"
#include "bike/packed_state_internal.h"

#include <cstring>

namespace {

// Byte offsets of format 5.
enum {
    // Each offset is the one before plus that field's width: three 3-byte coordinates, then four
    // 2-byte quaternion components from 9 to 16, and so on to the engine speed at 37 and 38.
    // interpolate_packed_state uses the same offsets as plain numbers, so a change here must be
    // made there too.
    AT_FRAME_POS = 0,
    AT_FRAME_QUAT = 9,
    AT_STEERING = 17,
    AT_SWINGARM = 18,
    AT_FORK = 19,
    AT_RIDER_OFFSET = 20,
    AT_RIDER_QUAT = 26,
    AT_FRONT_AXLE = 34,
    AT_REAR_AXLE = 35,
    AT_STATUS = 36,
    AT_ENGINE = 37,
};

// Format 4 moves the fields after byte 19.
enum {
    // One slide byte replaces the 14 bytes of rider offset and quaternion, so the later fields sit
    // 13 bytes earlier and the state ends after 26.
    V4_AT_SLIDE = 20,
    V4_AT_FRONT_AXLE = 21,
    V4_AT_REAR_AXLE = 22,
    V4_AT_STATUS = 23,
    V4_AT_ENGINE = 24,
};

// The angle is clamped, not wrapped, so one beyond pi sticks at the end of the range. Angle 0
// scales to about 127.5, is floored to 127 and reads back as about -0.012.
uint32_t axle_byte(float angle)
{
    return packed_quantise_by(angle, -k_packed_pi, k_packed_pi, k_packed_inv_two_pi, PACKED_SCALE_8);
}

float axle_read(uint32_t stored)
{
    return packed_read(stored, -k_packed_pi, k_packed_pi, PACKED_SCALE_8);
}

// The fields both formats share: bytes 0-19.
void decode_common(const uint8_t *p, const PackedRanges *r, PackedValues *out)
{
    // A world size of 0 empties the position ranges: x and z then read 0 and the height reads
    // min_height.
    const float s = r->world_size;
    out->frame_pos[0] = packed_read(packed_get(p + AT_FRAME_POS, 3), 0, s, PACKED_SCALE_24);
    out->frame_pos[1] = packed_read(packed_get(p + AT_FRAME_POS + 3, 3), r->min_height, r->min_height + s,
                                    PACKED_SCALE_24);
    out->frame_pos[2] = packed_read(packed_get(p + AT_FRAME_POS + 6, 3), 0, s, PACKED_SCALE_24);
    packed_get_quat(p + AT_FRAME_QUAT, out->frame_quat);
    out->steering = packed_read(p[AT_STEERING], -k_packed_quarter_pi, k_packed_quarter_pi, PACKED_SCALE_8);
    out->swingarm = packed_read(p[AT_SWINGARM], -r->swingarm_travel, 0, PACKED_SCALE_8);
    out->fork = packed_read(p[AT_FORK], -r->fork_travel, 0, PACKED_SCALE_8);
}

float engine_read(const uint8_t *p)
{
    return packed_unit(packed_get(p, 2), PACKED_SCALE_16) * k_packed_max_rpm * k_packed_rad_s_per_rpm;
}

} // namespace

uint8_t packed_status_byte(int crash_timer, int gear, float dab_blend, float throttle)
{
    if (crash_timer > 0) {
        // The timer counts down from 512 and more; only its last 128 ticks show.
        const int t = crash_timer > 128 ? 128 : crash_timer;
        // Ticks 1..128 map to 0..15: 1 gives 0, 64 gives 945 / 127 = 7, 128 gives 15.
        // start_or_follow_crash reverses it, so 7 comes back as tick 60.
        int left = (t * 15 - 15) / 127;
        left = left > 15 ? 15 : left;
        return (uint8_t)(PACKED_STATUS_CRASHED | left << 4);
    }
    // Gears stop at 6 because 7 in the low three bits marks a crash.
    const int g = gear < 0 ? 0 : gear > 6 ? 6 : gear;
    const int dab = dab_blend > 0 ? 8 : 0;
    // Truncated toward zero; the clamp first keeps the conversion defined.
    const int th = (int)(packed_clamp(throttle, 0.0f, 1.0f) * 15.0f);
    // Throttle 0.5 becomes 7 in the high four bits and is unpacked as 7/15, about 0.47.
    return (uint8_t)(g | dab | (th > 15 ? 15 : th) << 4);
}

void packed_state_encode(const PackedValues *v, const PackedRanges *r, uint8_t out[PACKED_STATE_BYTES])
{
    const float s = r->world_size;
    packed_put(out + AT_FRAME_POS, 3, packed_quantise(v->frame_pos[0], 0, s, PACKED_SCALE_24));
    packed_put(out + AT_FRAME_POS + 3, 3,
               packed_quantise(v->frame_pos[1], r->min_height, r->min_height + s, PACKED_SCALE_24));
    packed_put(out + AT_FRAME_POS + 6, 3, packed_quantise(v->frame_pos[2], 0, s, PACKED_SCALE_24));
    packed_put_quat(out + AT_FRAME_QUAT, v->frame_quat);
    out[AT_STEERING] = (uint8_t)packed_quantise_by(v->steering, -k_packed_quarter_pi, k_packed_quarter_pi,
                                                   k_packed_inv_half_pi, PACKED_SCALE_8);
    // Bit 0 of the two suspension bytes is reserved and written 0.
    out[AT_SWINGARM] = (uint8_t)(packed_quantise(v->swingarm, -r->swingarm_travel, 0, PACKED_SCALE_8) & ~1u);
    // A fork at 0 scales to 255 and is stored as 254, so it reads back 1/255 of the travel short
    // of 0.
    out[AT_FORK] = (uint8_t)(packed_quantise(v->fork, -r->fork_travel, 0, PACKED_SCALE_8) & ~1u);
    // 0.03125 is 1/32, the reciprocal of the 32 ft range, so it must change together with
    // k_packed_rider_reach.
    for (int i = 0; i < 3; i++)
        packed_put(out + AT_RIDER_OFFSET + 2 * i, 2,
                   packed_quantise_by(v->rider_offset[i], -k_packed_rider_reach, k_packed_rider_reach, 0.03125f,
                                      PACKED_SCALE_16));
    packed_put_quat(out + AT_RIDER_QUAT, v->rider_quat);
    out[AT_FRONT_AXLE] = (uint8_t)axle_byte(v->front_axle);
    out[AT_REAR_AXLE] = (uint8_t)axle_byte(v->rear_axle);
    out[AT_STATUS] = v->status;
    // The range is in rpm while the quantity is in rad/s; 3000 rpm is stored as 5999, and a
    // negative speed as 0.
    const float rpm = v->engine_speed * k_packed_rpm_per_rad_s;
    packed_put(out + AT_ENGINE, 2, packed_quantise(rpm, 0, k_packed_max_rpm, PACKED_SCALE_16));
}

void packed_state_decode(const uint8_t *p, int format, const PackedRanges *r, PackedValues *out)
{
    // Callers may pass uninitialised values, so the fields this format lacks are zeroed here.
    memset(out, 0, sizeof *out);
    decode_common(p, r, out);
    if (format == PACKED_FORMAT_OLD) {
        out->rider_slide = packed_read(p[V4_AT_SLIDE], r->slide_min, r->slide_max, PACKED_SCALE_8);
        out->front_axle = axle_read(p[V4_AT_FRONT_AXLE]);
        out->rear_axle = axle_read(p[V4_AT_REAR_AXLE]);
        out->status = p[V4_AT_STATUS];
        out->engine_speed = engine_read(p + V4_AT_ENGINE);
        // Reading on would run past the 26 bytes of the old format.
        return;
    }
    for (int i = 0; i < 3; i++)
        out->rider_offset[i] = packed_read(packed_get(p + AT_RIDER_OFFSET + 2 * i, 2), -k_packed_rider_reach,
                                           k_packed_rider_reach, PACKED_SCALE_16);
    // Flooring leaves the components slightly off unit length; set_quaternion normalises them
    // before a body gets them.
    packed_get_quat(p + AT_RIDER_QUAT, out->rider_quat);
    out->front_axle = axle_read(p[AT_FRONT_AXLE]);
    out->rear_axle = axle_read(p[AT_REAR_AXLE]);
    out->status = p[AT_STATUS];
    out->engine_speed = engine_read(p + AT_ENGINE);
}
