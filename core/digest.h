// RIPEMD-160 digests, the MT19937 generator and the classic 15-bit generator kv_rand.
#pragma once
#include <cstdint>

struct Ripemd160State {
    uint32_t chain[5];
    uint8_t digest[20];
    uint32_t count_low; // bytes absorbed, low word
    uint32_t count_high;
    uint8_t block[64];
    int block_fill;
};

void ripemd160_init(Ripemd160State *state);
// Absorbs length bytes; a negative length counts as 0.
void ripemd160_update(Ripemd160State *state, const void *bytes, int length);
// Pads and finishes; the digest is then in state->digest.
void ripemd160_final(Ripemd160State *state);
void ripemd160_compress(Ripemd160State *state, const uint32_t words[16]);
// 1 when text holds the 20 digest bytes as 40 hexadecimal digits (either case); never reads past the
// end of a shorter text.
int digest_matches_hex(const char *text, const uint8_t digest[20]);
// Writes 40 lower-case hexadecimal digits and a terminating zero into out (41 bytes).
void digest_to_hex(const uint8_t digest[20], char out[41]);

// The program's one MT19937 generator; all zero (every draw 0) until the first seeding.
void mt_seed(uint32_t seed);
uint32_t mt_next();

// The classic 15-bit generator: seed * 214013 + 2531011, bits 16..30.
void kv_srand(uint32_t seed);
int kv_rand();
enum { KV_RAND_MAX = 0x7fff };
