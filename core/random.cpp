// The MT19937 generator, advanced one word per draw, and the classic 15-bit generator.
#include "core/digest.h"

// Two generators with separate states, so seeding or drawing from one never disturbs the other.
enum { MT_WORDS = 624, MT_SHIFT = 397 };

// All zero until the first seeding: every draw is then 0.
static uint32_t s_mt_words[MT_WORDS];
static uint32_t s_mt_position;

static uint32_t s_rand_state = 1;

void mt_seed(uint32_t seed)
{
    s_mt_words[0] = seed;
    for (uint32_t i = 1; i < MT_WORDS; i++) {
        uint32_t prev = s_mt_words[i - 1];
        s_mt_words[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    s_mt_position = MT_WORDS;
}

uint32_t mt_next()
{
    if (s_mt_position >= MT_WORDS)
        s_mt_position = 0;
    uint32_t k = s_mt_position;
    uint32_t next = k + 1 == MT_WORDS ? 0 : k + 1;
    uint32_t far = k + MT_SHIFT;
    // For k = 300, 697 wraps to word 73, already renewed this round; below k = 227 the far word is
    // still from the previous round.
    if (far >= MT_WORDS)
        far -= MT_WORDS;

    uint32_t y = (s_mt_words[k] & 0x80000000u) | (s_mt_words[next] & 0x7fffffffu);
    uint32_t w = s_mt_words[far] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    s_mt_words[k] = w;
    s_mt_position = k + 1;

    // Tempering changes only the returned copy; the stored word must stay untempered because later
    // draws build on it.
    w ^= w >> 11;
    w ^= (w << 7) & 0x9d2c5680u;
    w ^= (w << 15) & 0xefc60000u;
    w ^= w >> 18;
    return w;
}

void kv_srand(uint32_t seed)
{
    s_rand_state = seed;
}

int kv_rand()
{
    s_rand_state = s_rand_state * 214013u + 2531011u;
    // The result comes from the upper state bits: seed 1 gives state 2745024, so the first draw is
    // 41.
    return (int)((s_rand_state >> 16) & KV_RAND_MAX);
}
