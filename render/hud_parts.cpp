// The HUD's gauges, places and gaps, and its time texts, apart from their drawing.
#include "render/hud.h"
#include "render/hud_internal.h"

#include "bike/bike.h"
#include "bike/packed_state.h"
#include "game/lap_timing.h"
#include "game/race.h"

#include <cmath>
#include <cstdio>

namespace {

// Turns race and bike values into the angles, texture cells, gaps and time strings that the
// drawing code shows. The functions keep no state of their own; they work from their arguments and
// from g_race and g_riders. Out-of-range input is mostly folded into a drawable value, so callers
// need few checks. hud_place_of and hud_place_gap go together: an absent rider's place equals the
// count, and the gap for that place is 0.
const float k_pi = 3.14159265358979f;

const Bike *rider_in(int slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? g_riders[slot] : nullptr;
}

// Whole milliseconds of a time in seconds, 0 .. 10^9.
long long whole_millis(double seconds)
{
    // The negated test also sends NaN to 0, and the cap is applied before the cast because
    // converting an oversized double to an integer is undefined.
    if (!(seconds > 0))
        return 0;
    return seconds > 1e6 ? 1000000000LL : (long long)(seconds * 1000.0);
}

} // namespace

void format_race_length(char *buffer, size_t size)
{
    const int L = g_race.timed_length, N = g_race.laps;
    // Adding 0.5 rounds to the nearest minute: 100 s shows as 2, 80 s as 1.
    const int m = (int)((double)L * RACE_TICK_SECONDS / 60.0 + 0.5);
    if (L > 0 && N > 0)
        snprintf(buffer, size, "%d minutes + %d laps", m, N);
    else if (L > 0)
        snprintf(buffer, size, "%d minutes", m);
    else
        snprintf(buffer, size, "%d laps", N);
}

float hud_needle_degrees(float rpm)
{
    if (!std::isfinite(rpm))
        rpm = 0.0f;
    // The range of 16000 rpm covers three quarters of a turn. For example, 12000 rpm gives (0.5625
    // - 0.375) * 360 = 67.5 degrees.
    return (rpm * 0.000046875f - 0.375f) * 360.0f;
}

HudCell hud_shifter_cell(int gear)
{
    // Floor division, so that a negative index wraps like a positive one.
    const int row_index = gear >= 0 ? gear / 3 : -((-gear + 2) / 3);
    // The double remainder keeps both results in 0 .. 2: gear 4 is the middle cell, and gear -1 is
    // the last one, column 2 and row 2.
    const int column = ((gear % 3) + 3) % 3, row = ((row_index % 3) + 3) % 3;
    const float third = 1.0f / 3.0f;
    return HudCell{(float)column * third, (float)row * third, (float)(column + 1) * third, (float)(row + 1) * third};
}

int arc_band_segments(float a0, float a1)
{
    const float span = std::fabs(a1 - a0) * 62.0f / (2.0f * k_pi);
    if (!(span >= 0.0f))
        return 0;
    return span >= (float)ARC_BAND_MAX_SEGMENTS ? ARC_BAND_MAX_SEGMENTS : (int)span;
}

float arc_band_angle(float a0, float a1, int segments, int i)
{
    return a0 + (float)i / (float)(segments + 1) * (a1 - a0);
}

LeanBand hud_lean_band(float theta)
{
    if (!std::isfinite(theta))
        theta = 0.0f;
    LeanBand b{};
    // 0.6283185 radians is 36 degrees. The inner alpha stays 0 from the initialiser, so the band
    // fades out inwards.
    const float red = std::fabs(theta) > 0.6283185f ? 1.0f : 0.0f;
    b.inner[0] = b.outer[0] = red;
    b.outer[3] = 0.25f;
    if (theta < 0.0f) {
        b.a0 = k_pi / 2.0f;
        b.a1 = k_pi / 2.0f + theta;
    } else {
        b.a0 = theta - k_pi / 2.0f;
        b.a1 = -k_pi / 2.0f;
    }
    return b;
}

int hud_place_of(int slot)
{
    const int count = g_race.running_order_count < RIDER_SLOTS ? g_race.running_order_count : RIDER_SLOTS;
    for (int i = 0; i < count; i++)
        if (g_race.running_order[i].slot == slot)
            return i;
    return count < 0 ? 0 : count;
}

int running_order_gap(const RunningOrderEntry &a, const RunningOrderEntry &b)
{
    int ta = a.tick, tb = b.tick;
    if (a.passed != b.passed) {
        // With 12 and 10 positions passed, m is 10 and both riders are compared at index 9, the
        // last one they share.
        const int m = a.passed < b.passed ? a.passed : b.passed;
        const Bike *ba = rider_in(a.slot), *bb = rider_in(b.slot);
        ta = ba ? bike_gate_tick(ba, m - 1) : -1;
        tb = bb ? bike_gate_tick(bb, m - 1) : -1;
    }
    if (ta < 1 || tb < 1)
        return 0;
    const long long d = (long long)tb - ta;
    return d > 2147483647LL ? 2147483647 : (int)d;
}

int hud_place_gap(const RunningOrderEntry *entries, int count, int p)
{
    if (count <= 1 || p < 0 || p >= count)
        return 0;
    return running_order_gap(entries[p], entries[p == 0 ? 1 : p - 1]);
}

void hud_time_tenths(char *out, size_t size, double seconds)
{
    const long long ms = whole_millis(seconds);
    // Tenths are cut, not rounded: 83.99 s reads 1:23.9.
    snprintf(out, size, "%d:%02d.%d", (int)(ms / 1000 / 60), (int)(ms / 1000 % 60), (int)(ms % 1000 / 100));
}

void hud_time_millis(char *out, size_t size, double seconds)
{
    const long long ms = whole_millis(seconds);
    snprintf(out, size, "%d:%02d.%03d", (int)(ms / 1000 / 60), (int)(ms / 1000 % 60), (int)(ms % 1000));
}
