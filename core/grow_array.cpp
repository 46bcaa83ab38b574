// Growable arrays and the string pool.
#include "core/core.h"

#include <cstdlib>
#include <cstring>

void grow_array_init(GrowArray *a, int element_size)
{
    a->element_size = element_size;
    a->capacity = 16;
    a->count = 0;
    a->data = alloc_or_exit((size_t)16 * element_size);
}

int grow_array_append(GrowArray *a, const void *element)
{
    return array_append(a, element);
}

// The address holds only until an append moves the storage.
void *grow_array_at(const GrowArray *a, int index)
{
    if (index < 0 || index >= a->count)
        return nullptr;
    return (char *)a->data + (size_t)index * a->element_size;
}

// element_size stays, but null data lets callers such as ensure_index_array see that a new
// grow_array_init is needed.
void grow_array_free(GrowArray *a)
{
    free(a->data);
    a->data = nullptr;
    a->capacity = 0;
    a->count = 0;
}

static GrowArray s_pool;
static bool s_pool_ready;

// Searches linearly, so cost grows with the pool; text must not be null. The array holds only
// pointers to separate blocks, so returned texts stay put when it grows.
const char *pool_string(const char *text)
{
    if (!s_pool_ready) {
        grow_array_init(&s_pool, sizeof(char *));
        s_pool_ready = true;
    }
    char **items = (char **)s_pool.data;
    for (int i = 0; i < s_pool.count; i++)
        if (strcmp(items[i], text) == 0)
            return items[i];
    char *copy = strdup_or_exit(text);
    grow_array_append(&s_pool, &copy);
    return copy;
}
