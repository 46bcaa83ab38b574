// The fast span routines of the ground compositor on the SSE2 unit. They compute exactly what the
// portable forms compute, in the same integer arithmetic, regrouped for the vector unit:
// - a bilinear sum s00*w00 + s01*w01 + s10*w10 + s11*w11 with w = (256 - fx or fx)(256 - fy or fy) is
//   the horizontal blend of each row, (256 - fx)*a + fx*b (pairs multiplied and added in one step),
//   then the vertical blend of the two rows; the products are the same integers;
// - the row sums reach 65280, beyond a signed 16-bit lane, so they enter the second blend less 32768
//   and 32768 * 256 is added back afterwards;
// - the shading product pixel * sum (under 2^32) is formed in 64-bit lanes;
// - positions, their clamps and texel indices of four pixels at a time are worked out in the vector
//   lanes (the steps wrap as the scalar ones do); the blend rule itself is the scalar one, which for
//   three channels costs less than moving a pixel into and out of the vector unit.
// Without SSE2 in the target the fast names run the portable code.
#include "track/ground_compose_internal.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

inline __m128i load32(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Weights (256 - f, f) in every pair of 16-bit lanes.
inline __m128i pair_weights(int f)
{
    return _mm_set1_epi32((f << 16) | (256 - f));
}

// (low 32 bits of each lane of s times p) >> 23, for products below 2^32.
inline __m128i mul_shift23(__m128i s, __m128i p)
{
    __m128i even = _mm_srli_epi64(_mm_mul_epu32(s, p), 23);
    __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(s, 32), _mm_srli_epi64(p, 32)), 23);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

enum {
    SHADE_CHUNK = 256,     // pixels per pass of the shading span
    SHADE_COLUMNS = 2050,  // shading columns one pass may blend vertically
};

// One pass of the shading span: at most SHADE_CHUNK pixels whose positions do not wrap. Returns 0,
// having done nothing, when their columns do not fit the column buffer.
bool shade_chunk(uint8_t *dst, int count, const uint8_t *row0, const uint8_t *row1, int S, int u, int du, int fy)
{
    int su_first = ground_shading_pos(u, S);
    int su_last = ground_shading_pos((int)((int64_t)u + (int64_t)(count - 1) * du), S);
    int c_lo = (su_first < su_last ? su_first : su_last) >> 8;
    int c_hi = (su_first < su_last ? su_last : su_first) >> 8;
    int columns = c_hi - c_lo + 2;
    if (columns > SHADE_COLUMNS)
        return false;

    // Each column's two samples blended vertically: (256 - fy) * top + fy * bottom, at most 65280.
    alignas(16) uint16_t vert[SHADE_COLUMNS * 3 + 8];
    const uint8_t *a = row0 + (size_t)c_lo * 3, *b = row1 + (size_t)c_lo * 3;
    const int bytes = columns * 3;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16((short)(256 - fy)), wb = _mm_set1_epi16((short)fy);
    int k = 0;
    for (; k + 8 <= bytes; k += 8) {
        __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(a + k)), zero);
        __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(b + k)), zero);
        _mm_storeu_si128((__m128i *)(vert + k), _mm_add_epi16(_mm_mullo_epi16(x, wa), _mm_mullo_epi16(y, wb)));
    }
    for (; k < bytes; k++)
        vert[k] = (uint16_t)((256 - fy) * a[k] + fy * b[k]);
    memset(vert + bytes, 0, 8 * sizeof(uint16_t));

    // Per pixel and channel the pair (column, next column) less 32768 and the pair (256 - fx, fx).
    alignas(16) int16_t pairs[SHADE_CHUNK * 6 + 16];
    alignas(16) int16_t weights[SHADE_CHUNK * 6 + 16];
    const __m128i flip = _mm_set1_epi16((short)0x8000);
    for (int n = 0; n < count; n++) {
        int su = ground_shading_pos(u, S);
        __m128i q = _mm_loadu_si128((const __m128i *)(vert + (size_t)((su >> 8) - c_lo) * 3));
        __m128i p = _mm_xor_si128(_mm_unpacklo_epi16(q, _mm_srli_si128(q, 6)), flip);
        _mm_storeu_si128((__m128i *)(pairs + n * 6), p);
        _mm_storeu_si128((__m128i *)(weights + n * 6), pair_weights(su & 255));
        u = ground_wrap_add(u, du);
    }
    const int values = count * 3;
    memset(pairs + values * 2, 0, 16 * sizeof(int16_t));
    memset(weights + values * 2, 0, 16 * sizeof(int16_t));

    // Eight channels at a time: the sums, the products with the pixels, shifted, saturated.
    const __m128i bias = _mm_set1_epi32(1 << 23);
    for (int j = 0; j < values; j += 8) {
        __m128i s0 = _mm_add_epi32(_mm_madd_epi16(_mm_load_si128((const __m128i *)(pairs + 2 * j)),
                                                  _mm_load_si128((const __m128i *)(weights + 2 * j))),
                                   bias);
        __m128i s1 = _mm_add_epi32(_mm_madd_epi16(_mm_load_si128((const __m128i *)(pairs + 2 * j + 8)),
                                                  _mm_load_si128((const __m128i *)(weights + 2 * j + 8))),
                                   bias);
        uint8_t tail[8];
        int left = values - j;
        uint8_t *src = dst + j;
        if (left < 8) {
            memset(tail, 0, sizeof tail);
            memcpy(tail, src, (size_t)left);
            src = tail;
        }
        __m128i p16 = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)src), zero);
        __m128i r0 = mul_shift23(s0, _mm_unpacklo_epi16(p16, zero));
        __m128i r1 = mul_shift23(s1, _mm_unpackhi_epi16(p16, zero));
        __m128i out = _mm_packus_epi16(_mm_packs_epi32(r0, r1), zero);
        if (left < 8) {
            _mm_storel_epi64((__m128i *)tail, out);
            memcpy(dst + j, tail, (size_t)left);
        } else {
            _mm_storel_epi64((__m128i *)(dst + j), out);
        }
    }
    return true;
}

// Four consecutive positions p, p + dp, p + 2dp, p + 3dp, wrapping as the scalar steps do.
inline __m128i four_positions(int p, int dp)
{
    int p1 = ground_wrap_add(p, dp), p2 = ground_wrap_add(p1, dp);
    return _mm_setr_epi32(p, p1, p2, ground_wrap_add(p2, dp));
}

// Per lane: 0 for a negative position, else min(position >> shift, top).
template <int shift> inline __m128i clamp_lanes(__m128i p, __m128i top)
{
    __m128i q = _mm_andnot_si128(_mm_srai_epi32(p, 31), _mm_srai_epi32(p, shift));
    __m128i over = _mm_cmpgt_epi32(q, top);
    return _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, q));
}

// Per lane the texel index column + row * w (both below 2^15, so one multiply-add of 16-bit pairs).
inline __m128i texel_index(__m128i column, __m128i row, int w)
{
    return _mm_madd_epi16(_mm_or_si128(column, _mm_slli_epi32(row, 16)), _mm_set1_epi32(1 | (w << 16)));
}

} // namespace

void mmx_blend_span_nearest(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                            int dv)
{
    if (!dst || count <= 0 || !ground_picture_ok(image, w, h))
        return;
    const __m128i right = _mm_set1_epi32(w - 1), bottom = _mm_set1_epi32(h - 1);
    const __m128i step_u = _mm_set1_epi32(ground_wrap_add(ground_wrap_add(du, du), ground_wrap_add(du, du)));
    const __m128i step_v = _mm_set1_epi32(ground_wrap_add(ground_wrap_add(dv, dv), ground_wrap_add(dv, dv)));
    __m128i uu = four_positions(u, du), vv = four_positions(v, dv);
    int n = 0;
    for (; n + 4 <= count; n += 4, dst += 12) {
        alignas(16) int32_t index[4];
        __m128i column = clamp_lanes<16>(uu, right), row = clamp_lanes<16>(vv, bottom);
        _mm_store_si128((__m128i *)index, texel_index(column, row, w));
        for (int k = 0; k < 4; k++) {
            const uint8_t *t = image + (size_t)index[k] * 4;
            ground_blend_pixel(dst + 3 * k, t[0], t[1], t[2], t[3]);
        }
        uu = _mm_add_epi32(uu, step_u);
        vv = _mm_add_epi32(vv, step_v);
    }
    if (n < count)
        ground_blend_span_nearest(dst, count - n, image, w, h, _mm_cvtsi128_si32(uu), _mm_cvtsi128_si32(vv), du, dv);
}

void mmx_blend_span_bilinear(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                             int dv)
{
    if (!dst || count <= 0 || !ground_picture_ok(image, w, h))
        return;
    const size_t right = w >= 2 ? 4 : 0, below = h >= 2 ? (size_t)w * 4 : 0;
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi32(32768), bias = _mm_set1_epi32(1 << 23);
    const __m128i u_top = _mm_set1_epi32(w >= 2 ? w * 256 - 257 : 0), v_top = _mm_set1_epi32(h >= 2 ? h * 256 - 257 : 0);
    const __m128i step_u = _mm_set1_epi32(ground_wrap_add(ground_wrap_add(du, du), ground_wrap_add(du, du)));
    const __m128i step_v = _mm_set1_epi32(ground_wrap_add(ground_wrap_add(dv, dv), ground_wrap_add(dv, dv)));
    __m128i uu = four_positions(ground_wrap_add(u, -32768), du), vv = four_positions(ground_wrap_add(v, -32768), dv);
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        // Four pixels' 24.8 positions: texel indices and the pair weights (256 - f, f) of both axes.
        alignas(16) int32_t index[4], wx[4], wy[4];
        __m128i tu = clamp_lanes<8>(uu, u_top), tv = clamp_lanes<8>(vv, v_top);
        _mm_store_si128((__m128i *)index, texel_index(_mm_srli_epi32(tu, 8), _mm_srli_epi32(tv, 8), w));
        __m128i fx = _mm_and_si128(tu, low), fy = _mm_and_si128(tv, low);
        _mm_store_si128((__m128i *)wx, _mm_or_si128(_mm_slli_epi32(fx, 16), _mm_sub_epi32(_mm_set1_epi32(256), fx)));
        _mm_store_si128((__m128i *)wy, _mm_or_si128(_mm_slli_epi32(fy, 16), _mm_sub_epi32(_mm_set1_epi32(256), fy)));
        for (int k = 0; k < 4; k++, dst += 3) {
            const uint8_t *p00 = image + (size_t)index[k] * 4, *p10 = p00 + below;
            // (t00, t01) pairs of each channel of the two rows, blended along the row.
            __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load32(p00), load32(p00 + right)), zero);
            __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load32(p10), load32(p10 + right)), zero);
            __m128i wxk = _mm_set1_epi32(wx[k]);
            __m128i row_top = _mm_sub_epi32(_mm_madd_epi16(top, wxk), half);
            __m128i row_bottom = _mm_sub_epi32(_mm_madd_epi16(bottom, wxk), half);
            // (top, bottom) pairs of each channel, blended down the column.
            __m128i rows = _mm_packs_epi32(row_top, row_bottom);
            __m128i column = _mm_unpacklo_epi16(rows, _mm_srli_si128(rows, 8));
            __m128i sum = _mm_add_epi32(_mm_madd_epi16(column, _mm_set1_epi32(wy[k])), bias);
            __m128i c = _mm_packs_epi32(_mm_srli_epi32(sum, 16), zero);
            ground_blend_pixel(dst, _mm_extract_epi16(c, 0), _mm_extract_epi16(c, 1), _mm_extract_epi16(c, 2),
                               _mm_extract_epi16(c, 3));
        }
        uu = _mm_add_epi32(uu, step_u);
        vv = _mm_add_epi32(vv, step_v);
    }
    // The last pixels from the positions reached (already half a texel back: add it again).
    if (n < count)
        ground_blend_span_bilinear(dst, count - n, image, w, h, ground_wrap_add(_mm_cvtsi128_si32(uu), 32768),
                                   ground_wrap_add(_mm_cvtsi128_si32(vv), 32768), du, dv);
}

void mmx_shade_span(uint8_t *dst, int count, const uint8_t *shading, int S, int u, int v, int du)
{
    if (!dst || count <= 0 || !ground_shading_ok(shading, S))
        return;
    const size_t stride = (size_t)S * 3;
    int sv = ground_shading_pos(v, S);
    const uint8_t *row0 = shading + (size_t)(sv >> 8) * stride, *row1 = row0 + stride;
    while (count > 0) {
        int n = count < SHADE_CHUNK ? count : SHADE_CHUNK;
        int64_t last = (int64_t)u + (int64_t)(n - 1) * du;
        bool done = last >= INT32_MIN && last <= INT32_MAX && shade_chunk(dst, n, row0, row1, S, u, du, sv & 255);
        if (!done) // positions that wrap, or columns far apart: the portable loop
            ground_shade_span(dst, n, shading, S, u, v, du);
        dst += (size_t)n * 3;
        count -= n;
        u = (int)((uint32_t)u + (uint32_t)n * (uint32_t)du);
    }
}

#else

void mmx_blend_span_nearest(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                            int dv)
{
    ground_blend_span_nearest(dst, count, image, w, h, u, v, du, dv);
}

void mmx_blend_span_bilinear(uint8_t *dst, int count, const uint8_t *image, int w, int h, int u, int v, int du,
                             int dv)
{
    ground_blend_span_bilinear(dst, count, image, w, h, u, v, du, dv);
}

void mmx_shade_span(uint8_t *dst, int count, const uint8_t *shading, int S, int u, int v, int du)
{
    ground_shade_span(dst, count, shading, S, u, v, du);
}

#endif
