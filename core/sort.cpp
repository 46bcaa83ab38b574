// In-place heap sort and file-name suffixes.
#include "core/core.h"

#include <cstdint>
#include <cstring>

namespace {

using Compare = int (*)(const void *, const void *);

// Exchanges two entries of any size, eight bytes at a time and then the bytes left over.
struct SwapAny {
    size_t size;
    void operator()(char *a, char *b) const
    {
        // A size of 20 takes two rounds of eight and then four single bytes; memcpy lets entries
        // have any alignment.
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t x, y;
            memcpy(&x, a + i, 8);
            memcpy(&y, b + i, 8);
            memcpy(a + i, &y, 8);
            memcpy(b + i, &x, 8);
        }
        for (; i < size; i++) {
            char t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
};

// Exchanges two entries of a size known when compiling: one move each way.
template <size_t N> struct SwapFixed {
    size_t size = N;
    void operator()(char *a, char *b) const
    {
        unsigned char t[N];
        memcpy(t, a, N);
        memcpy(a, b, N);
        memcpy(b, t, N);
    }
};

// Moves entry p down a heap of m entries until neither child is greater. The subtrees below p must
// already be heaps.
template <typename Swap> void sift_down(char *e, size_t p, size_t m, const Swap &swap, Compare compare)
{
    const size_t size = swap.size;
    size_t k = 2 * p + 1;
    while (k < m) {
        // The bound comes first so that compare never gets an entry outside the heap; on a tie the
        // left child is kept.
        if (k + 1 < m && compare(e + (k + 1) * size, e + k * size) > 0)
            k++;
        if (compare(e + k * size, e + p * size) <= 0)
            return;
        swap(e + p * size, e + k * size);
        p = k;
        k = 2 * k + 1;
    }
}

// Needs count of at least 1, since count - 1 is unsigned and would wrap at 0; heap_sort returns
// before that.
template <typename Swap> void sort_entries(char *e, size_t count, const Swap &swap, Compare compare)
{
    // Entries from count / 2 on have no children: with count 5 only entries 1 and 0 are sifted.
    for (size_t i = count / 2; i-- > 0;)
        sift_down(e, i, count, swap, compare);
    // The greatest entry sits at 0 and goes to n, its final place, so the heap shrinks to n
    // entries.
    for (size_t n = count - 1; n > 0; n--) {
        swap(e, e + n * swap.size);
        sift_down(e, 0, n, swap, compare);
    }
}

} // namespace

// Sorts ascending by compare; equal entries may change their relative order.
void heap_sort(void *base, int count, int size, int (*compare)(const void *, const void *))
{
    char *e = (char *)base;
    if (count < 2 || size <= 0)
        return;
    // The common entry sizes get their own exchange; every size sorts in the same order.
    switch (size) {
    case 4:
        return sort_entries(e, (size_t)count, SwapFixed<4>(), compare);
    case 8:
        return sort_entries(e, (size_t)count, SwapFixed<8>(), compare);
    case 16:
        return sort_entries(e, (size_t)count, SwapFixed<16>(), compare);
    case 24:
        return sort_entries(e, (size_t)count, SwapFixed<24>(), compare);
    case 32:
        return sort_entries(e, (size_t)count, SwapFixed<32>(), compare);
    case 40:
        return sort_entries(e, (size_t)count, SwapFixed<40>(), compare);
    case 48:
        return sort_entries(e, (size_t)count, SwapFixed<48>(), compare);
    case 56:
        return sort_entries(e, (size_t)count, SwapFixed<56>(), compare);
    default:
        return sort_entries(e, (size_t)count, SwapAny{(size_t)size}, compare);
    }
}

// Returns a new string the caller frees, or null when name does not end in suffix (case matters).
char *replace_suffix(const char *name, const char *suffix, const char *replacement)
{
    size_t n = strlen(name), s = strlen(suffix), r = strlen(replacement);
    // The length test must come first, or n - s would wrap.
    if (n < s || memcmp(name + n - s, suffix, s) != 0)
        return nullptr;
    // "a.txt" with ".txt" replaced by ".gz" takes 5 - 4 + 3 + 1 = 5 bytes.
    char *out = (char *)alloc_or_exit(n - s + r + 1);
    memcpy(out, name, n - s);
    memcpy(out + n - s, replacement, r + 1);
    return out;
}
