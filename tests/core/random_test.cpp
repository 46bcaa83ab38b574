// MT19937 against the standard library's reference generator, the unseeded state, and the classic
// 15-bit generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/digest.h"

namespace {

// Checks that run in a freshly started copy of this test binary, where nothing has been seeded yet.
void exit_with_unseeded_mt_check()
{
    for (int i = 0; i < 2000; i++)
        if (mt_next() != 0)
            std::_Exit(1);
    std::_Exit(0);
}

void exit_with_unseeded_rand_check()
{
    // Before any kv_srand the generator behaves as if seeded with 1.
    static const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int v : expected)
        if (kv_rand() != v)
            std::_Exit(1);
    std::_Exit(0);
}

TEST(MtUnseeded, EveryDrawIsZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_with_unseeded_mt_check(), testing::ExitedWithCode(0), "");
}

TEST(KvRandUnseeded, StartsAsSeedOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_with_unseeded_rand_check(), testing::ExitedWithCode(0), "");
}

TEST(Mt19937, MatchesReferenceForSeed5489)
{
    std::mt19937 ref(5489u);
    mt_seed(5489u);
    EXPECT_EQ(mt_next(), 3499211612u); // the published first output for this seed
    ref();
    for (int i = 1; i < 10000; i++) {
        uint32_t want = (uint32_t)ref();
        ASSERT_EQ(mt_next(), want) << "draw " << i;
    }
    // The 10000th output of the default-seeded generator, as the C++ standard lists it.
    mt_seed(5489u);
    uint32_t v = 0;
    for (int i = 0; i < 10000; i++)
        v = mt_next();
    EXPECT_EQ(v, 4123659995u);
}

TEST(Mt19937, MatchesReferenceForOtherSeeds)
{
    const uint32_t seeds[] = {0u, 1u, 12345u, 0x7fffffffu, 0x80000000u, 0xffffffffu};
    for (uint32_t seed : seeds) {
        std::mt19937 ref(seed);
        mt_seed(seed);
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(mt_next(), (uint32_t)ref()) << "seed " << seed << " draw " << i;
    }
}

TEST(Mt19937, ReseedingRepeatsTheSequence)
{
    uint32_t first[1500];
    mt_seed(777u);
    for (uint32_t &v : first)
        v = mt_next();
    // Reseed part-way through the state words and past one full turn.
    for (int drawn : {1, 300, 624, 700}) {
        mt_seed(777u);
        for (int i = 0; i < drawn; i++)
            mt_next();
        mt_seed(777u);
        for (int i = 0; i < 1500; i++)
            ASSERT_EQ(mt_next(), first[i]) << "after " << drawn << " draws, draw " << i;
    }
    mt_seed(778u);
    EXPECT_NE(mt_next(), first[0]);
}

TEST(KvRand, ClassicSequences)
{
    // state = state * 214013 + 2531011 (mod 2^32), output bits 16..30.
    // Seed 1: 214013 + 2531011 = 2745024 = 41 * 65536 + ..., so the first output is 41.
    const struct {
        uint32_t seed;
        int count;
        int values[10];
    } cases[] = {
        {1u, 10, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
        {0xffffffffu, 5, {35, 29739, 3374, 11141, 31308}},
    };
    for (const auto &c : cases) {
        kv_srand(c.seed);
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(kv_rand(), c.values[i]) << "seed " << c.seed << " draw " << i;
    }
    // Reseeding repeats, and every output lies in 0..KV_RAND_MAX.
    kv_srand(1u);
    EXPECT_EQ(kv_rand(), 41);
    int low = KV_RAND_MAX, high = 0;
    kv_srand(4242u);
    for (int i = 0; i < 100000; i++) {
        int v = kv_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, KV_RAND_MAX);
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    EXPECT_LT(low, 16);
    EXPECT_GT(high, KV_RAND_MAX - 16);
}

} // namespace
