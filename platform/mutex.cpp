// Recursive mutexes and the library's growable array.
#include "platform/wexl_base.h"

#include <cstdlib>
#include <cstring>
#include <pthread.h>

// Wraps a recursive pthread mutex whose calls accept null, and grows arrays of fixed-size elements
// by doubling.
struct WexlMutex {
    pthread_mutex_t m;
};

WexlMutex *mutex_create()
{
    WexlMutex *mx = (WexlMutex *)malloc(sizeof(WexlMutex));
    if (!mx)
        return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mx->m, &attr);
    pthread_mutexattr_destroy(&attr);
    return mx;
}

void mutex_close(WexlMutex *mx)
{
    if (!mx)
        return;
    pthread_mutex_destroy(&mx->m);
    free(mx);
}

// Returns 0 for null or a failed lock. The owning thread may lock again, but needs one unlock for
// each success.
int mutex_lock(WexlMutex *mx)
{
    return mx && pthread_mutex_lock(&mx->m) == 0 ? 1 : 0;
}

void mutex_unlock(WexlMutex *mx)
{
    if (mx)
        pthread_mutex_unlock(&mx->m);
}

// Capacity goes 16, 32, 64. If memory runs out, the array is left as it was and 0 is returned. A
// null element appends a zeroed slot. The element must not lie inside the array, as realloc may
// move it before the copy.
int array_append(WexlArray *a, const void *element)
{
    if (a->count >= a->capacity) {
        int cap = a->capacity > 0 ? a->capacity * 2 : 16;
        void *grown = realloc(a->data, (size_t)cap * a->element_size);
        if (!grown)
            return 0;
        a->data = grown;
        a->capacity = cap;
    }
    char *slot = (char *)a->data + (size_t)a->count * a->element_size;
    if (element)
        memcpy(slot, element, a->element_size);
    else
        memset(slot, 0, a->element_size);
    a->count++;
    return 1;
}
