// RIPEMD-160 throughput on a 1 MiB buffer against OpenSSL's, and mt_next against std::mt19937.
// The closing lines give each pair's time ratio (ours / baseline) measured in this run.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/digest.h"

#ifdef KV_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// Both sides of a pair share these counts, so the ratio of their times compares equal work.
enum { BUFFER_BYTES = 1 << 20, DRAWS = 4096 };

// Filled on the first call and handed out by reference afterwards, so both digests read the same
// bytes in every run.
const std::vector<uint8_t> &buffer()
{
    static std::vector<uint8_t> data;
    if (data.empty()) {
        data.resize(BUFFER_BYTES);
        uint32_t x = 0x12345678u;
        for (uint8_t &b : data) {
            // The product wraps modulo 2^32. The top byte is taken because the low bits of such a
            // generator repeat quickly: with an odd factor and an odd increment, the lowest bit
            // merely alternates.
            x = x * 1664525u + 1013904223u;
            b = (uint8_t)(x >> 24);
        }
    }
    return data;
}

// Each call starts from a fresh state, so the timing covers a whole message, padding included.
void ours_digest(const std::vector<uint8_t> &data, uint8_t out[20])
{
    Ripemd160State st;
    ripemd160_init(&st);
    ripemd160_update(&st, data.data(), (int)data.size());
    ripemd160_final(&st);
    memcpy(out, st.digest, 20);
}

void BM_Ripemd160_Ours(benchmark::State &state)
{
    const std::vector<uint8_t> &data = buffer();
    uint8_t out[20];
    for (auto _ : state) {
        ours_digest(data, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * BUFFER_BYTES);
}
BENCHMARK(BM_Ripemd160_Ours);

#ifdef KV_HAVE_OPENSSL
// Fetched once and kept until the process ends, so the timed loop does not pay for the lookup. A
// null result is kept too.
EVP_MD *openssl_md()
{
    static EVP_MD *md = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
    return md;
}

bool openssl_digest(const std::vector<uint8_t> &data, uint8_t out[20])
{
    unsigned int len = 0;
    return openssl_md() && EVP_Digest(data.data(), data.size(), out, &len, openssl_md(), nullptr) == 1 &&
           len == 20;
}

void BM_Ripemd160_OpenSSL(benchmark::State &state)
{
    const std::vector<uint8_t> &data = buffer();
    uint8_t ours[20], theirs[20];
    // One untimed digest from each side must agree before the loop starts, since a ratio between
    // different results would mean nothing.
    ours_digest(data, ours);
    if (!openssl_digest(data, theirs)) {
        state.SkipWithError("OpenSSL has no RIPEMD160");
        return;
    }
    if (memcmp(ours, theirs, 20) != 0) {
        state.SkipWithError("digests differ");
        return;
    }
    for (auto _ : state) {
        openssl_digest(data, theirs);
        benchmark::DoNotOptimize(theirs);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * BUFFER_BYTES);
}
BENCHMARK(BM_Ripemd160_OpenSSL);
#endif

void BM_MtNext_Ours(benchmark::State &state)
{
    // 5489 is the default seed of std::mt19937, given to both generators.
    mt_seed(5489u);
    uint32_t sum = 0;
    for (auto _ : state) {
        // The standard generator refills its 624 words about every 624 draws, so 4096 draws spread
        // some six or seven refills over each iteration.
        for (int i = 0; i < DRAWS; i++)
            sum += mt_next();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * DRAWS);
}
BENCHMARK(BM_MtNext_Ours);

void BM_Mt19937_Std(benchmark::State &state)
{
    std::mt19937 gen(5489u);
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < DRAWS; i++)
            sum += (uint32_t)gen();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * DRAWS);
}
BENCHMARK(BM_Mt19937_Std);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    if (!bench_run(&argc, argv, reporter))
        return 1;
    // Without KV_HAVE_OPENSSL the baseline named here is not registered.
    reporter.time_ratio("RIPEMD-160, 1 MiB", "BM_Ripemd160_Ours", "BM_Ripemd160_OpenSSL");
    reporter.time_ratio("MT19937, 4096 draws", "BM_MtNext_Ours", "BM_Mt19937_Std");
    benchmark::Shutdown();
    return 0;
}
