// RIPEMD-160: two parallel lines of five rounds of sixteen steps over each 64-byte block.
#include "core/digest.h"
#include "core/core.h"

#include <cstring>

// n must be 1..31, since at 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The shift tables hold 5..15 and the one other rotation is by 10.
static inline uint32_t rol32(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Puts the bytes together low first, so the result depends on neither the machine's byte order nor
// the alignment of p: 01 02 03 04 gives 0x04030201. The casts come before the shifts because a
// byte would otherwise become a signed int, and p[3] << 24 could reach its sign bit.
static inline uint32_t read_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void write_le32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Message word used by each step, left line then right line.
static constexpr int k_word_left[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    7, 4, 13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,
    3, 10, 14, 4, 9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,
    1, 9, 11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2,
    4, 0, 5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13,
};
// Each row is a permutation of 0..15, so a round takes every message word exactly once.
static constexpr int k_word_right[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11,
};
// Rotation amount of each step.
static constexpr int k_shift_left[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6,
};
// Indexed by step, not by message word: right step 16 takes word 6 and rotates by 9.
static constexpr int k_shift_right[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11,
};

// The five boolean functions; the left line uses them in order 1..5, the right line 5..1.
#define RMD_F1(x, y, z) ((x) ^ (y) ^ (z))
// Each bit of x picks the bit of y where it is set and the bit of z where it is clear.
#define RMD_F2(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define RMD_F3(x, y, z) (((x) | ~(y)) ^ (z))
// Here z does the picking: x where its bit is set, y where it is clear.
#define RMD_F4(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define RMD_F5(x, y, z) ((x) ^ ((y) | ~(z)))

// One step. Instead of moving the five registers along, the caller renames them: after a step on
// (a, b, c, d, e) the next step works on (e, a, b, c, d).
#define RMD_STEP(F, a, b, c, d, e, x, s, k)                                                        \
    do {                                                                                           \
        a = rol32(a + F(b, c, d) + (x) + (k), (s)) + e;                                            \
        c = rol32(c, 10);                                                                          \
    } while (0)

// Sixteen steps starting at step j0 of one line (W = word table, S = shift table).
#define RMD_ROUND(F, k, j0, W, S, a, b, c, d, e)                                                   \
    do {                                                                                           \
        RMD_STEP(F, a, b, c, d, e, words[W[j0 + 0]], S[j0 + 0], k);                                \
        RMD_STEP(F, e, a, b, c, d, words[W[j0 + 1]], S[j0 + 1], k);                                \
        RMD_STEP(F, d, e, a, b, c, words[W[j0 + 2]], S[j0 + 2], k);                                \
        RMD_STEP(F, c, d, e, a, b, words[W[j0 + 3]], S[j0 + 3], k);                                \
        RMD_STEP(F, b, c, d, e, a, words[W[j0 + 4]], S[j0 + 4], k);                                \
        RMD_STEP(F, a, b, c, d, e, words[W[j0 + 5]], S[j0 + 5], k);                                \
        RMD_STEP(F, e, a, b, c, d, words[W[j0 + 6]], S[j0 + 6], k);                                \
        RMD_STEP(F, d, e, a, b, c, words[W[j0 + 7]], S[j0 + 7], k);                                \
        RMD_STEP(F, c, d, e, a, b, words[W[j0 + 8]], S[j0 + 8], k);                                \
        RMD_STEP(F, b, c, d, e, a, words[W[j0 + 9]], S[j0 + 9], k);                                \
        RMD_STEP(F, a, b, c, d, e, words[W[j0 + 10]], S[j0 + 10], k);                              \
        RMD_STEP(F, e, a, b, c, d, words[W[j0 + 11]], S[j0 + 11], k);                              \
        RMD_STEP(F, d, e, a, b, c, words[W[j0 + 12]], S[j0 + 12], k);                              \
        RMD_STEP(F, c, d, e, a, b, words[W[j0 + 13]], S[j0 + 13], k);                              \
        RMD_STEP(F, b, c, d, e, a, words[W[j0 + 14]], S[j0 + 14], k);                              \
        RMD_STEP(F, a, b, c, d, e, words[W[j0 + 15]], S[j0 + 15], k);                              \
    } while (0)

// Mixes one block into the chain. Both lines start from the same five chain values and read the
// same words, and they meet only in the sums at the end. Counts, block and digest are left alone,
// so ripemd160_final can pass words it has built itself. RMD_ROUND refers to words by name, so the
// parameter cannot be renamed alone.
void ripemd160_compress(Ripemd160State *state, const uint32_t words[16])
{
    uint32_t a = state->chain[0], b = state->chain[1], c = state->chain[2];
    uint32_t d = state->chain[3], e = state->chain[4];
    uint32_t ar = a, br = b, cr = c, dr = d, er = e;

    // Sixteen steps shift the register names by one place (16 = 3 * 5 + 1), so each round starts
    // one name further along.
    RMD_ROUND(RMD_F1, 0x00000000u, 0, k_word_left, k_shift_left, a, b, c, d, e);
    RMD_ROUND(RMD_F2, 0x5a827999u, 16, k_word_left, k_shift_left, e, a, b, c, d);
    RMD_ROUND(RMD_F3, 0x6ed9eba1u, 32, k_word_left, k_shift_left, d, e, a, b, c);
    RMD_ROUND(RMD_F4, 0x8f1bbcdcu, 48, k_word_left, k_shift_left, c, d, e, a, b);
    RMD_ROUND(RMD_F5, 0xa953fd4eu, 64, k_word_left, k_shift_left, b, c, d, e, a);

    RMD_ROUND(RMD_F5, 0x50a28be6u, 0, k_word_right, k_shift_right, ar, br, cr, dr, er);
    RMD_ROUND(RMD_F4, 0x5c4dd124u, 16, k_word_right, k_shift_right, er, ar, br, cr, dr);
    RMD_ROUND(RMD_F3, 0x6d703ef3u, 32, k_word_right, k_shift_right, dr, er, ar, br, cr);
    RMD_ROUND(RMD_F2, 0x7a6d76e9u, 48, k_word_right, k_shift_right, cr, dr, er, ar, br);
    RMD_ROUND(RMD_F1, 0x00000000u, 64, k_word_right, k_shift_right, br, cr, dr, er, ar);

    // After 80 steps the names are back in their starting places.
    uint32_t t = state->chain[1] + c + dr;
    // t already holds the sum that needed the old chain[1], so it can be replaced now. Each
    // following line likewise reads a chain value before that value is overwritten.
    state->chain[1] = state->chain[2] + d + er;
    state->chain[2] = state->chain[3] + e + ar;
    state->chain[3] = state->chain[4] + a + br;
    // This still needs the old chain[0], which is why its new value waits in t.
    state->chain[4] = state->chain[0] + b + cr;
    state->chain[0] = t;
}

// Decodes 64 bytes into words of its own, so ripemd160_update can pass the caller's memory at any
// alignment.
static void compress_bytes(Ripemd160State *state, const uint8_t *bytes)
{
    uint32_t words[16];
    for (int i = 0; i < 16; i++)
        words[i] = read_le32(bytes + 4 * i);
    ripemd160_compress(state, words);
}

// Must come before the first update, and again before a used state takes another message, because
// ripemd160_final leaves the padding mixed into the chain.
void ripemd160_init(Ripemd160State *state)
{
    state->chain[0] = 0x67452301u;
    state->chain[1] = 0xefcdab89u;
    state->chain[2] = 0x98badcfeu;
    state->chain[3] = 0x10325476u;
    state->chain[4] = 0xc3d2e1f0u;
    memset(state->digest, 0, sizeof state->digest);
    state->count_low = 0;
    state->count_high = 0;
    memset(state->block, 0, sizeof state->block);
    state->block_fill = 0;
}

// The digest depends only on the joined bytes, not on how calls divide them. Between calls
// block_fill is 0..63. With 60 bytes waiting, a length of 200 first takes 4 to complete the block,
// then compresses three blocks (192 bytes) straight from the input and keeps the last 4.
void ripemd160_update(Ripemd160State *state, const void *bytes, int length)
{
    if (length <= 0)
        return;
    const uint8_t *in = (const uint8_t *)bytes;
    uint32_t n = (uint32_t)length;

    uint32_t low = state->count_low + n;
    // An unsigned sum smaller than one of its terms has wrapped: 0xfffffff0 + 0x20 gives 0x10, so
    // the high word takes the carry. n is below 2^31, so one carry is enough.
    if (low < state->count_low)
        state->count_high++;
    state->count_low = low;

    if (state->block_fill > 0) {
        uint32_t room = 64u - (uint32_t)state->block_fill;
        uint32_t take = n < room ? n : room;
        memcpy(state->block + state->block_fill, in, take);
        state->block_fill += (int)take;
        in += take;
        n -= take;
        // Still short of 64 means the whole input was taken, and the block waits for more.
        if (state->block_fill < 64)
            return;
        compress_bytes(state, state->block);
        state->block_fill = 0;
    }
    while (n >= 64) {
        compress_bytes(state, in);
        in += 64;
        n -= 64;
    }
    // block_fill is 0 here, as a waiting block was completed and compressed above, so the tail
    // goes to the start of the block.
    if (n > 0) {
        memcpy(state->block, in, n);
        state->block_fill = (int)n;
    }
}

// Builds the padded end in a local array: the waiting bytes, a 0x80 marker, zeros, then the
// message length in bits. One block is compressed, or two when the length no longer fits in the
// first.
void ripemd160_final(Ripemd160State *state)
{
    uint32_t words[16];
    memset(words, 0, sizeof words);
    int fill = state->block_fill;
    // Same byte order as read_le32: byte 6 goes into words[1], shifted left by 16. The OR relies
    // on the zeros set above.
    for (int i = 0; i < fill; i++)
        words[i >> 2] |= (uint32_t)state->block[i] << (8 * (i & 3));
    // The marker follows the last byte directly, even for an empty message. fill is at most 63, so
    // the index stays within 15; a fill of 5 puts 0x8000 into words[1].
    words[fill >> 2] |= 0x80u << (8 * (fill & 3));
    // The length takes bytes 56..63. At fill 55 the marker lands in byte 55 and all fits; from 56
    // on it would collide, so this block goes out without a length and a zeroed one carries it.
    if (fill >= 56) {
        ripemd160_compress(state, words);
        memset(words, 0, sizeof words);
    }
    // Bytes times 8 as a 64-bit number, the three bits pushed out of the low word moving to the
    // high one: 0x20000001 bytes give 8 here and 1 in words[15].
    words[14] = state->count_low << 3;
    words[15] = (state->count_low >> 29) | (state->count_high << 3);
    ripemd160_compress(state, words);
    for (int i = 0; i < 5; i++)
        write_le32(state->digest + 4 * i, state->chain[i]);
}

int digest_matches_hex(const char *text, const uint8_t digest[20])
{
    if (!text)
        return 0;
    // Each character is looked at before the next one is read, so a short text stops at its end.
    for (int i = 0; i < 20; i++) {
        int high = hex_digit_value(text[2 * i]);
        // The terminating zero is no hexadecimal digit, so it gives -1 and ends the reading here.
        if (high < 0)
            return 0;
        int low = hex_digit_value(text[2 * i + 1]);
        if (low < 0)
            return 0;
        // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
        if ((high << 4 | low) != digest[i])
            return 0;
    }
    return 1;
}

void digest_to_hex(const uint8_t digest[20], char out[41])
{
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        // High half first, the order digest_matches_hex expects: 0x3c becomes "3c".
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    out[40] = 0;
}
