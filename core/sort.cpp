// In-place heap sort and file-name suffixes.
#include "core/core.h"

#include <cstring>

static void swap_bytes(char *a, char *b, int size)
{
    for (int i = 0; i < size; i++) {
        char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

static void sift_down(char *e, int p, int m, int size, int (*compare)(const void *, const void *))
{
    int k = 2 * p + 1;
    while (k < m) {
        if (k + 1 < m && compare(e + (size_t)(k + 1) * size, e + (size_t)k * size) > 0)
            k++;
        if (compare(e + (size_t)k * size, e + (size_t)p * size) <= 0)
            return;
        swap_bytes(e + (size_t)p * size, e + (size_t)k * size, size);
        p = k;
        k = 2 * k + 1;
    }
}

void heap_sort(void *base, int count, int size, int (*compare)(const void *, const void *))
{
    char *e = (char *)base;
    if (count < 2)
        return;
    for (int i = count / 2 - 1; i >= 0; i--)
        sift_down(e, i, count, size, compare);
    for (int n = count - 1; n > 0; n--) {
        swap_bytes(e, e + (size_t)n * size, size);
        sift_down(e, 0, n, size, compare);
    }
}

char *replace_suffix(const char *name, const char *suffix, const char *replacement)
{
    size_t n = strlen(name), s = strlen(suffix), r = strlen(replacement);
    if (n < s || memcmp(name + n - s, suffix, s) != 0)
        return nullptr;
    char *out = (char *)alloc_or_exit(n - s + r + 1);
    memcpy(out, name, n - s);
    memcpy(out + n - s, replacement, r + 1);
    return out;
}
