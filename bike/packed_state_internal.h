// The quantising steps of the packed state, shared by its encoder, decoder and blend. Each step is
// one float operation in the order written.
#pragma once
#include <cmath>
#include <cstdint>

enum : uint32_t {
    PACKED_SCALE_8 = 255,
    PACKED_SCALE_16 = 65535,
    PACKED_SCALE_24 = 16777215,
};

// The written constants of the fixed ranges.
constexpr float k_packed_pi = 3.14159265f;
constexpr float k_packed_quarter_pi = 0.785398163f;
constexpr float k_packed_inv_half_pi = 0.63661975f; // 1 / (pi / 2), the steering range
constexpr float k_packed_inv_two_pi = 0.15915494f;  // the axle range
constexpr float k_packed_rpm_per_rad_s = 9.549296585513721f;
constexpr float k_packed_rad_s_per_rpm = 0.10471975511965977f;
constexpr float k_packed_max_rpm = 32768.0f;
constexpr float k_packed_rider_reach = 16.0f; // the rider offset range is [-16, 16] ft

// value within lo..hi; a value that is not a number gives lo.
inline float packed_clamp(float value, float lo, float hi)
{
    return !(value > lo) ? lo : value > hi ? hi : value;
}

// t (0..1) times the full scale, floored, at most the full scale.
inline uint32_t packed_scale(float t, uint32_t scale)
{
    float s = packed_clamp(t, 0.0f, 1.0f) * (float)scale;
    uint32_t v = (uint32_t)std::floor(s);
    return v > scale ? scale : v;
}

// A quantity over [lo, hi] mapped by dividing by the range; 0 for an empty range.
inline uint32_t packed_quantise(float value, float lo, float hi, uint32_t scale)
{
    const float range = hi - lo;
    if (!(range > 0) || !std::isfinite(range))
        return 0;
    float v = packed_clamp(value, lo, hi);
    return packed_scale((v - lo) / range, scale);
}

// A quantity over [lo, hi] mapped by the written reciprocal of the range.
inline uint32_t packed_quantise_by(float value, float lo, float hi, float inv_range, uint32_t scale)
{
    float v = packed_clamp(value, lo, hi);
    return packed_scale((v - lo) * inv_range, scale);
}

// The normalised value v = V / full scale (0..1).
inline float packed_unit(uint32_t stored, uint32_t scale)
{
    return (float)stored / (float)scale;
}

// lo + v (hi - lo); lo for an empty or broken range.
inline float packed_read(uint32_t stored, float lo, float hi, uint32_t scale)
{
    const float range = hi - lo;
    if (!(range > 0) || !std::isfinite(range))
        return std::isfinite(lo) ? lo : 0.0f;
    return lo + packed_unit(stored, scale) * range;
}

// Little-endian unsigned integers of 1, 2 or 3 bytes.
inline uint32_t packed_get(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}
inline void packed_put(uint8_t *p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Quaternion components: written floor((q + 1) x 0.5 x 65535), read 2v - 1.
inline uint32_t packed_quat_component(float q)
{
    return packed_scale((packed_clamp(q, -1.0f, 1.0f) + 1.0f) * 0.5f, PACKED_SCALE_16);
}
inline float packed_quat_read(uint32_t stored)
{
    return 2.0f * packed_unit(stored, PACKED_SCALE_16) - 1.0f;
}

// Four quaternion components (w, x, y, z) at p.
inline void packed_put_quat(uint8_t *p, const float q[4])
{
    for (int i = 0; i < 4; i++)
        packed_put(p + 2 * i, 2, packed_quat_component(q[i]));
}
inline void packed_get_quat(const uint8_t *p, float q[4])
{
    for (int i = 0; i < 4; i++)
        q[i] = packed_quat_read(packed_get(p + 2 * i, 2));
}

// The quantities of one packed state in simulation units (feet, radians, rad/s). Format 5 uses the
// rider offset and quaternion, format 4 the rider slide instead.
struct PackedValues {
    float frame_pos[3];
    float frame_quat[4]; // w, x, y, z
    float steering, swingarm, fork;
    float rider_offset[3]; // rider body position minus frame position
    float rider_quat[4];
    float rider_slide;     // format 4
    float front_axle, rear_axle;
    uint8_t status;
    float engine_speed;    // rad/s
};
// The ranges that depend on the terrain and the model.
struct PackedRanges {
    float world_size;      // S
    float min_height;      // B
    float swingarm_travel; // R
    float fork_travel;     // T
    float slide_min, slide_max;
};
// The ranges of a bike: S from g_terrain (0 without one), B = g_race_min_height, and the model's
// travels and rider slide range.
PackedRanges packed_ranges_of(const Bike *bike);
// Writes the 39 bytes of the quantities (the status byte as it is; the rider slide is not used).
void packed_state_encode(const PackedValues *values, const PackedRanges *ranges, uint8_t out[PACKED_STATE_BYTES]);
// Reads 39 bytes (format 5) or 26 bytes (format 4) into quantities; every number is finite. Fields the
// format lacks are 0 (format 4 has no rider offset or quaternion; format 5 no slide).
void packed_state_decode(const uint8_t *bytes, int format, const PackedRanges *ranges, PackedValues *out);
// The status byte of a rider: crashed while crash_timer > 0, else gear, dab and throttle.
uint8_t packed_status_byte(int crash_timer, int gear, float dab_blend, float throttle);
// The bodies packed_state_front_wheel places a state on, in a world of their own: bike_startup makes
// them (after the physics world), bike_shutdown destroys them.
void packed_front_bodies_create();
void packed_front_bodies_destroy();
