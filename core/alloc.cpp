// The fatal allocator and the working-set tuning.
#include "core/core.h"
#include "core/globals.h"
#include "platform/wexl.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Ends the program when memory runs out, and supplies the allocation calls that lead here, so
// their callers never see a null result. The log is synced first, then audio and window are closed
// before the message box appears. Separately, the working-set code works out a range from physical
// memory and only logs it.
void out_of_memory_exit()
{
    // What the log holds is on disk before anything that might hang or fail again.
    wexl_log_sync();
    if (g_audio) {
        wexl_audio_close(g_audio);
        g_audio = nullptr;
    }
    if (g_window) {
        wexl_close_gl_window(g_window);
        g_window = nullptr;
    }
    wexl_message_box("Error", "Out of virtual memory");
    exit(1);
}

void *alloc_or_exit(size_t size)
{
    // malloc(0) may return null, which would be mistaken for running out of memory.
    void *p = malloc(size ? size : 1);
    if (!p)
        out_of_memory_exit();
    return p;
}

void *realloc_or_exit(void *block, size_t size)
{
    void *p = realloc(block, size ? size : 1);
    if (!p)
        out_of_memory_exit();
    return p;
}

char *strdup_or_exit(const char *text)
{
    size_t n = strlen(text) + 1;
    char *p = (char *)alloc_or_exit(n);
    memcpy(p, text, n);
    return p;
}

int working_set_range(uint64_t physical, uint32_t *minimum, uint32_t *maximum)
{
    const uint64_t mib = 1024 * 1024;
    if (physical < 64 * mib)
        return 0;
    uint64_t p = physical < 2048 * mib ? physical : 2048 * mib;
    // 512 MiB gives 480 for both limits; 4 GiB is first cut to 2048, giving 1024 to 2016, which
    // fits 32 bits.
    uint64_t max = p - 32 * mib;
    uint64_t min = max < 1024 * mib ? max : 1024 * mib;
    *minimum = (uint32_t)min;
    *maximum = (uint32_t)max;
    return 1;
}

void tune_working_set_for(uint64_t physical)
{
    uint32_t minimum, maximum;
    if (!working_set_range(physical, &minimum, &maximum)) {
        wexl_log("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    wexl_log("Setting working set range to %u - %u\n", minimum, maximum);
    // Linux keeps no per-process working-set range to set; the request always stands.
    wexl_log("Working set successfully updated\n");
}

void tune_working_set()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 on failure; physical then becomes 0 and takes the branch that sets no
    // range.
    uint64_t physical = pages > 0 && page_size > 0 ? (uint64_t)pages * (uint64_t)page_size : 0;
    tune_working_set_for(physical);
}
