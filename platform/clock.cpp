// One monotonic clock for the log, events and the game: milliseconds since its first use.
#include "platform/wexl_base.h"

#include <atomic>
#include <ctime>
#include <sched.h>

static int64_t raw_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int64_t wexl_time_ms()
{
    static std::atomic<int64_t> origin{-1};
    int64_t now = raw_ms();
    int64_t expected = -1;
    origin.compare_exchange_strong(expected, now);
    return now - origin.load();
}

int wexl_time(int *seconds, int *microseconds)
{
    int64_t ms = wexl_time_ms();
    if (seconds)
        *seconds = (int)(ms / 1000);
    if (microseconds)
        *microseconds = (int)(ms % 1000) * 1000;
    return 1;
}

void wexl_sleep(int seconds, int microseconds)
{
    int64_t start = wexl_time_ms();
    // The target on the millisecond clock: reached once the clock shows at least start + duration.
    int64_t duration_us = (int64_t)seconds * 1000000 + microseconds;
    int64_t d = (int64_t)seconds * 1000 + microseconds / 1000;
    int64_t coarse = d >= 2 ? d - 1 : d;
    if (coarse > 0) {
        timespec ts{(time_t)(coarse / 1000), (long)(coarse % 1000) * 1000000};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    while ((wexl_time_ms() - start) * 1000 < duration_us)
        sched_yield();
}
