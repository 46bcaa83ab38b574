// Growable arrays, the string pool, the heap sort, suffix replacement, working-set figures and the
// out-of-memory exit.
#include "core/core.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Seventeen appends are the smallest number that overflows the initial sixteen slots, so they show
// one doubling to 32. The null append that follows makes the count 18.
TEST(GrowArray, StartsAtSixteenDoublesAndBoundsIndex)
{
    GrowArray a;
    grow_array_init(&a, sizeof(double));
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.count, 0);
    for (int i = 0; i < 17; i++) {
        double v = i * 0.5;
        ASSERT_EQ(grow_array_append(&a, &v), 1);
    }
    EXPECT_EQ(a.capacity, 32);
    // A null element appends a zeroed one, which is why index 17 reads 0.0 while index 16 still
    // holds 16 * 0.5 = 8.0 from before.
    ASSERT_EQ(grow_array_append(&a, nullptr), 1);
    EXPECT_EQ(*(double *)grow_array_at(&a, 16), 8.0);
    EXPECT_EQ(*(double *)grow_array_at(&a, 17), 0.0);
    EXPECT_EQ(grow_array_at(&a, -1), nullptr);
    // The bound is the count, not the capacity: index 18 is refused although 32 slots exist.
    EXPECT_EQ(grow_array_at(&a, a.count), nullptr);
    grow_array_free(&a);
}

TEST(PoolString, EqualTextsShareOneCopy)
{
    // Two separate arrays give the equal texts different addresses, so a shared result has to come
    // from comparing characters.
    char a[] = "rider-one", b[] = "rider-one";
    const char *p = pool_string(a);
    EXPECT_NE(p, a);
    EXPECT_EQ(pool_string(b), p);
    EXPECT_NE(pool_string("Rider-one"), p);
    // Many names: the pool keeps growing and still finds the first.
    for (int i = 0; i < 100; i++)
        pool_string(("name" + std::to_string(i)).c_str());
    // Callers may keep and compare pooled pointers, so growth must not move a text handed out
    // earlier.
    EXPECT_EQ(pool_string("rider-one"), p);
    EXPECT_STREQ(pool_string("name42"), "name42");
}

static int compare_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    // Comparing instead of subtracting matters here: 2147483647 - (-2147483647), a pair in the
    // inputs below, would overflow int.
    return x > y ? 1 : x < y ? -1 : 0;
}

struct Entry {
    int key;
    char pad[8]; // 12-byte records, like the running order
};
static int compare_entry(const void *a, const void *b)
{
    // Subtraction is enough for these keys, which stay within 0 to 49.
    return ((const Entry *)a)->key - ((const Entry *)b)->key;
}

TEST(HeapSort, MatchesStdSortOverATable)
{
    // The fixed seed makes every run sort the same tables, so a failure can be repeated.
    std::mt19937 gen(7);
    std::vector<std::vector<int>> inputs = {{}, {5}, {2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 3, 3, 3},
                                            {1, -1, 0, 2147483647, -2147483647}};
    for (int n : {7, 16, 33, 1000}) {
        std::vector<int> v(n);
        // The cast comes before the subtraction because gen() is unsigned; values run from -25 to
        // 24, so the longer tables are full of duplicates.
        for (int &x : v)
            x = (int)(gen() % 50) - 25;
        inputs.push_back(v);
    }
    for (const auto &input : inputs) {
        std::vector<int> mine = input, ref = input;
        heap_sort(mine.data(), (int)mine.size(), sizeof(int), compare_int);
        std::sort(ref.begin(), ref.end());
        EXPECT_EQ(mine, ref);
    }
}

TEST(HeapSort, MovesWholeRecords)
{
    std::vector<Entry> v(50);
    for (int i = 0; i < 50; i++) {
        // 37 and 50 share no factor, so each key from 0 to 49 occurs exactly once (0, 37, 24, 11,
        // ...) and after sorting the key equals the index.
        v[i].key = (i * 37) % 50;
        // The key is repeated as text in the padding, so a sort that moved keys without the rest
        // of their records would fail the atoi check.
        snprintf(v[i].pad, sizeof v[i].pad, "%d", v[i].key);
    }
    heap_sort(v.data(), (int)v.size(), sizeof(Entry), compare_entry);
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(v[i].key, i);
        EXPECT_EQ(atoi(v[i].pad), i);
    }
}

// The sort swapping a byte at a time, as the entries were sorted before they moved whole: equal keys
// must come out in the same places, for every record size.
void byte_heap_sort(char *e, int count, int size, int (*compare)(const void *, const void *))
{
    auto swap = [&](int i, int k) {
        for (int b = 0; b < size; b++)
            std::swap(e[(size_t)i * size + b], e[(size_t)k * size + b]);
    };
    // Sinks record p within the first m records, following the larger child k until neither child
    // is larger.
    auto sift = [&](int p, int m) {
        for (int k = 2 * p + 1; k < m; p = k, k = 2 * k + 1) {
            // A tie between the children keeps the left one. This and the stop on equality below
            // decide where equal keys land, so changing either comparison changes the expected
            // order.
            if (k + 1 < m && compare(e + (size_t)(k + 1) * size, e + (size_t)k * size) > 0)
                k++;
            if (compare(e + (size_t)k * size, e + (size_t)p * size) <= 0)
                return;
            swap(p, k);
        }
    };
    // Builds the heap from the last parent back to the root; with 17 records that is index 7 down
    // to 0.
    for (int i = count / 2 - 1; i >= 0; i--)
        sift(i, count);
    // The largest record goes to position n, and the sift then covers only the n records before
    // it, leaving the sorted tail alone.
    for (int n = count - 1; n > 0; n--) {
        swap(0, n);
        sift(0, n);
    }
}

static int compare_first_byte(const void *a, const void *b)
{
    // Bytes are read as unsigned, so the difference lies between -255 and 255 and cannot overflow.
    return *(const unsigned char *)a - *(const unsigned char *)b;
}

TEST(HeapSort, EqualKeysEndWhereTheByteSwappingSortPutThem)
{
    std::mt19937 gen(11);
    for (int size : {1, 4, 8, 12, 16, 24, 32, 40, 48, 13, 72}) {
        for (int count : {2, 3, 17, 300}) {
            // Few distinct keys in the first byte, the rest of each record tells equal keys apart.
            std::vector<char> v((size_t)count * size);
            for (int i = 0; i < count; i++) {
                v[(size_t)i * size] = (char)(gen() % 5);
                // The tail depends on the record's starting index: record 2 holds 15, 16, 17 and
                // so on after its key. Records of size 1 have no tail.
                for (int b = 1; b < size; b++)
                    v[(size_t)i * size + b] = (char)(i * 7 + b);
            }
            std::vector<char> ref = v;
            heap_sort(v.data(), count, size, compare_first_byte);
            byte_heap_sort(ref.data(), count, size, compare_first_byte);
            // Whole buffers are compared, so two equal keys that traded places show up through
            // their tails.
            EXPECT_EQ(v, ref) << size << " bytes, " << count << " records";
        }
    }
}

TEST(ReplaceSuffix, Table)
{
    // A null result means the name does not end in the suffix, case included. A name that is
    // nothing but the suffix still matches, and only the last of two suffixes is replaced.
    struct Case {
        const char *name, *suffix, *replacement, *result;
    } cases[] = {
        {"skin.png", ".png", "_norm.png", "skin_norm.png"},
        {".png", ".png", "_spec.png", "_spec.png"},
        {"png", ".png", "x", nullptr},
        {"skin.jpg", ".png", "x", nullptr},
        {"skin.PNG", ".png", "x", nullptr},
        {"a.png.png", ".png", "", "a.png"},
    };
    for (const Case &c : cases) {
        char *r = replace_suffix(c.name, c.suffix, c.replacement);
        if (!c.result) {
            EXPECT_EQ(r, nullptr) << c.name;
        } else {
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_STREQ(r, c.result);
        }
        // The result belongs to the caller; free accepts the null of the cases without a match.
        free(r);
    }
}

TEST(TextHelpers, SuffixesAndHexDigits)
{
    struct Suffix {
        const char *text, *suffix;
        int ends;
    } suffixes[] = {
        {"track/terrain.hf", "/terrain.hf", 1}, {"terrain.hf", "/terrain.hf", 0}, {"a.png", ".png", 1},
        {"a.png.gz", ".png", 0},                {"x", "", 1},                     {"", "", 1},
        {"", "x", 0},                           {"rock-repeat.PNG", "-repeat.png", 0},
    };
    for (const Suffix &c : suffixes)
        EXPECT_EQ(ends_with(c.text, c.suffix), c.ends) << c.text << " / " << c.suffix;
    const char digits[] = "0123456789abcdefABCDEF";
    // Runs parallel to digits, one value per character, with 10 to 15 repeated for the capitals.
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (int i = 0; digits[i]; i++)
        EXPECT_EQ(hex_digit_value(digits[i]), values[i]) << digits[i];
    // Mostly the direct neighbours of the valid ranges, such as '/' and ':' around the decimal
    // digits. 0xB0 is '0' with the top bit set, and is negative where char is signed.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', (char)0xB0})
        EXPECT_EQ(hex_digit_value(c), -1) << (int)c;
}

TEST(WorkingSet, RangesFromSixtyFourBitMemoryFigures)
{
    // The 64-bit type keeps the products below whole: 4096 * mib is already 2^32.
    const uint64_t mib = 1024 * 1024;
    // At 64 and 512 MiB both ends are the physical size less 32 MiB; from 4096 MiB on they stay at
    // 1024 and 2016. Cut to 32 bits, 4096 + 16 MiB would read as 16 MiB and be refused.
    struct Case {
        uint64_t physical;
        int ok;
        uint64_t min, max;
    } cases[] = {
        {48 * mib, 0, 0, 0},
        {64 * mib, 1, 32 * mib, 32 * mib},
        {512 * mib, 1, 480 * mib, 480 * mib},
        {4096 * mib, 1, 1024 * mib, 2016 * mib},
        {24576 * mib, 1, 1024 * mib, 2016 * mib}, // 24 GiB must not wrap to a small figure
        {(uint64_t)4096 * mib + 16 * mib, 1, 1024 * mib, 2016 * mib},
    };
    for (const Case &c : cases) {
        uint32_t lo = 0, hi = 0;
        ASSERT_EQ(working_set_range(c.physical, &lo, &hi), c.ok) << c.physical;
        // The range is checked only where one is expected; a refused size makes no promise about
        // lo and hi.
        if (c.ok) {
            EXPECT_EQ(lo, c.min) << c.physical;
            EXPECT_EQ(hi, c.max) << c.physical;
        }
    }
}

TEST(WorkingSet, LogLines)
{
    wexl_log_reset_for_tests();
    std::string path = test_make_temp_dir("ws") + "/log.txt";
    // The log file has to be named before the tuning calls, whose lines are looked for in it.
    wexl_log_raw(("WEXL_LOGFILE=" + path).c_str());
    tune_working_set_for(48ull << 20);
    tune_working_set_for(512ull << 20);
    tune_working_set();
    wexl_log_reset_for_tests();
    std::string s;
    ASSERT_TRUE(test_read_file(path, &s));
    EXPECT_NE(s.find("] Working set left alone - less than 64 MB physical memory\n"), std::string::npos);
    // 512 MiB less 32 MiB is 480 * 1048576 = 503316480 bytes, the same for both ends.
    EXPECT_NE(s.find("] Setting working set range to 503316480 - 503316480\n"), std::string::npos);
    EXPECT_NE(s.find("] Working set successfully updated\n"), std::string::npos);
}

TEST(AllocOrExit, OutOfMemoryShowsTheBoxAndExitsWithOne)
{
    // Set before the death test so that the child process inherits it.
    setenv("WEXL_OPTIONS", "[messagebox:no]", 1);
    // The statement runs in a child process, whose exit code and stderr are matched. A request of
    // 2^62 bytes is beyond what the system can give, and the volatile pointer keeps the unused
    // allocation from being optimised away.
    EXPECT_EXIT(
        {
            void *volatile p = alloc_or_exit((size_t)1 << 62);
            (void)p;
        },
        testing::ExitedWithCode(1), "Error: Out of virtual memory");
}

} // namespace
