// The state between two packed states: each field blended in its normalised form and written back by
// the quantising rule, without decoding to world units (so no terrain or model is needed).
#include "bike/packed_state.h"
#include "bike/packed_state_internal.h"

#include <cstring>

namespace {

// va + (vb - va) f over the stored integers of one field, clamped to [0, 1] and written back.
uint32_t blend_linear(uint32_t a, uint32_t b, uint32_t scale, float f)
{
    const float va = packed_unit(a, scale), vb = packed_unit(b, scale);
    return packed_scale(va + (vb - va) * f, scale);
}

void blend_field(uint8_t *out, const uint8_t *a, const uint8_t *b, int at, int bytes, uint32_t scale, float f)
{
    packed_put(out + at, bytes, blend_linear(packed_get(a + at, bytes), packed_get(b + at, bytes), scale, f));
}

// Normalised blend on the shorter arc; a's own value where the blend has no length.
void blend_quat(uint8_t *out, const uint8_t *a, const uint8_t *b, int at, float f)
{
    float qa[4], qb[4], q[4];
    packed_get_quat(a + at, qa);
    packed_get_quat(b + at, qb);
    const float d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (d < 0)
        for (float &c : qa)
            c = -c;
    for (int i = 0; i < 4; i++)
        q[i] = qa[i] + (qb[i] - qa[i]) * f;
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(len > 1e-20f)) {
        memcpy(out + at, a + at, 8);
        return;
    }
    for (float &c : q)
        c = packed_clamp(c / len, -1.0f, 1.0f);
    packed_put_quat(out + at, q);
}

// In turns: the wheel is taken to have turned between -1/8 and +7/8 of a turn from a to b.
uint8_t blend_axle(uint8_t a, uint8_t b, float f)
{
    float va = packed_unit(a, PACKED_SCALE_8), vb = packed_unit(b, PACKED_SCALE_8);
    if (vb < va - 0.125f)
        va -= 1.0f;
    else if (vb > va + 0.875f)
        vb -= 1.0f;
    float v = va + (vb - va) * f;
    if (v < 0)
        v += 1.0f;
    return (uint8_t)packed_scale(v, PACKED_SCALE_8);
}

// a + (b - a) f truncated toward zero, for small integer parts.
int blend_truncated(int a, int b, float f)
{
    return (int)((float)a + (float)(b - a) * f);
}

// The status byte by parts: the gear bits and the dab bit each on their own, the throttle (or crash
// count) nibble from a. Between two riding states (gears 0..6) the gear stays within the two, so the
// crash code 7 only comes from a crashed state; blending the low four bits as one number would turn
// gear 6 and gear 0 with the dab down into 7.
uint8_t blend_status(uint8_t a, uint8_t b, float f)
{
    const int gear = blend_truncated(a & 7, b & 7, f);
    const int dab = blend_truncated(a >> 3 & 1, b >> 3 & 1, f);
    return (uint8_t)((a & 0xF0) | (dab & 1) << 3 | (gear & 7));
}

} // namespace

void interpolate_packed_state(uint8_t out[PACKED_STATE_BYTES], const uint8_t a[PACKED_STATE_BYTES],
                              const uint8_t b[PACKED_STATE_BYTES], float f)
{
    if (!(f > 0)) {
        memmove(out, a, PACKED_STATE_BYTES);
        return;
    }
    f = f > 1 ? 1.0f : f;
    uint8_t r[PACKED_STATE_BYTES];
    for (int i = 0; i < 3; i++)
        blend_field(r, a, b, 3 * i, 3, PACKED_SCALE_24, f);
    blend_quat(r, a, b, 9, f);
    for (int at = 17; at <= 19; at++)
        blend_field(r, a, b, at, 1, PACKED_SCALE_8, f);
    r[18] &= 0xFE;
    r[19] &= 0xFE;
    for (int i = 0; i < 3; i++)
        blend_field(r, a, b, 20 + 2 * i, 2, PACKED_SCALE_16, f);
    blend_quat(r, a, b, 26, f);
    r[34] = blend_axle(a[34], b[34], f);
    r[35] = blend_axle(a[35], b[35], f);
    r[36] = blend_status(a[36], b[36], f);
    blend_field(r, a, b, 37, 2, PACKED_SCALE_16, f);
    memcpy(out, r, PACKED_STATE_BYTES);
}
