// The frame loop's clock.
#include "app/clock.h"

#include "bike/race_link.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/shell.h"
#include "platform/wexl_base.h"

#include <cmath>

namespace {

double wall_now(void *)
{
    return (double)wexl_time_ms() * 0.001;
}

void wall_sleep(void *, double seconds)
{
    // Written as a negated test so that NaN returns here too, before the casts to int. A wait of
    // 1.25 s becomes 1 second and 250000 microseconds.
    if (!(seconds > 0))
        return;
    double whole = std::floor(seconds);
    wexl_sleep((int)whole, (int)((seconds - whole) * 1000000));
}

float clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

} // namespace

ClockSource clock_source_wall()
{
    return ClockSource{wall_now, wall_sleep, nullptr};
}

int frame_hist_bucket(double frame_time)
{
    // Each bucket's limit is twice the one before: 0.02 s is past 1/128 and 2/128 but below 4/128,
    // so it lands in bucket 2.
    for (int b = 0; b < FRAME_HIST_BUCKETS - 1; b++)
        if (frame_time < (double)(1 << b) * RACE_TICK_SECONDS)
            return b;
    return FRAME_HIST_BUCKETS - 1;
}

float clock_server_factor(int server_tick_estimate, int tick, int gate_drop_tick)
{
    // The neutral point is a server one tick ahead, where r is 0 and the factor 1. With the server
    // at 165 and the tick at 100, r is 0.5: 2.5 before the gate drop, 1.125 after it.
    float r = (float)((double)server_tick_estimate - tick - 1) * (float)RACE_TICK_SECONDS;
    if (r < 0)
        return 0.5f + 0.5f * clamp01(r + 1);
    if (tick < gate_drop_tick)
        return 1 + 3 * clamp01(r);
    return 1 + clamp01(8 * r) / 8;
}

double clock_advance(LoopClock *clock, const ClockSource &source, float lock_fps, int warp)
{
    double now = source.now(source.context);
    double ft = now - clock->previous_wall;
    // Counted before any sleep below, so the histogram shows the time a frame took, not the time
    // it was stretched to.
    g_frame_hist[frame_hist_bucket(ft)]++;
    int offline = !g_net_link.socket_open;
    double a;
    if (offline && lock_fps > 0) {
        double frame = 1.0 / lock_fps;
        if (ft < frame) {
            source.sleep(source.context, frame - ft);
            now = source.now(source.context);
        }
        a = frame;
    } else if (offline && warp) {
        a = FRAME_ADVANCE_WARP_TICKS * RACE_TICK_SECONDS;
    } else {
        // A sleep may end early, so the wall time is measured again until a whole tick has passed.
        while (ft < RACE_TICK_SECONDS) {
            source.sleep(source.context, RACE_TICK_SECONDS - ft);
            now = source.now(source.context);
            ft = now - clock->previous_wall;
        }
        a = ft < FRAME_ADVANCE_MAX ? ft : FRAME_ADVANCE_MAX;
    }
    if (a < g_frame_time_min)
        g_frame_time_min = a;
    if (a > g_frame_time_max)
        g_frame_time_max = a;
    if (!offline)
        a *= clock_server_factor(g_net_link.server_tick_estimate, g_tick, g_bike_race.gate_drop_tick);
    clock->target += a;
    g_now += a;
    // The whole wall time is taken as spent, even what the cap left out, so a long stall is not
    // caught up on later frames.
    clock->previous_wall = now;
    return a;
}
