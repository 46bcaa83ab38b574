// Positions, laps and lap times; the finish rule; expected times; the off-course rule; the order.
#include "game/lap_timing.h"

#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/globals.h"
#include "game/race.h"
#include "track/objects.h"

#include <algorithm>
#include <climits>

namespace {

// Turns each rider's gate ticks into laps, lap times, the finish, expected times and the running
// order. A position counts checkpoints passed since the start, first through the first lap's F
// entries, then through the normal lap's N entries over and over; lap and segment numbers follow
// from it by arithmetic. Ticks are read through bike_gate_tick, where -1 means not known, and the
// calculations have to allow for such gaps. The finish and off-course rules compare a rider with
// the entries of g_race.running_order, best first, and rider_is_ghost combines both rules.
int first_lap_count()
{
    return g_track_timing.first_lap_count;
}

int normal_lap_count()
{
    return g_track_timing.normal_lap_count;
}

int has_timing()
{
    return g_track_timing.checkpoint_count > 0;
}

// The latest lap line at or before the rider's progress: position 0 in the first lap.
int latest_lap_line(int passed)
{
    int F = first_lap_count(), N = normal_lap_count();
    if (passed < F)
        return 0;
    return N > 0 ? F - 1 + N * ((passed - F) / N) : F - 1;
}

int entry_is_timed(int e)
{
    return e < TRACK_LAP_UNTIMED;
}

// 1 when every position strictly between a and b has a known tick.
int ticks_known_between(const Bike *bike, int a, int b)
{
    for (int p = a + 1; p < b; p++)
        if (bike_gate_tick(bike, p) == -1)
            return 0;
    return 1;
}

// tick(b) - tick(a) into span when both are known (tick(a) = 0 for a < 0), every position between
// has one and the difference is not negative.
int complete_span(const Bike *bike, int a, int b, int *span)
{
    int ta = a < 0 ? 0 : bike_gate_tick(bike, a);
    int tb = bike_gate_tick(bike, b);
    // The ticks can run backwards when a rider went back and passed an earlier position again, so
    // such a span is rejected.
    if (ta == -1 || tb == -1 || tb < ta || !ticks_known_between(bike, a, b))
        return 0;
    *span = tb - ta;
    return 1;
}

// The rider's own time for the stretch a .. b: its first-lap time, or its mean over the normal laps.
int rider_span_sample(const Bike *bike, int a, int b, long long *sample)
{
    int F = first_lap_count(), N = normal_lap_count();
    int span;
    if (a < F) {
        if (!complete_span(bike, a, b, &span))
            return 0;
        *sample = span;
        return 1;
    }
    if (N <= 0)
        return 0;
    long long sum = 0, count = 0;
    long long passed = bike_gates_passed(bike);
    // Folds a into the first normal lap, then steps both ends a lap at a time. With F = 5 and N =
    // 4, the stretch 11 to 12 is sampled at 7 to 8, 11 to 12, 15 to 16, as far as the rider has
    // passed the end. Laps with a gap are left out of the mean.
    for (long long p = F + (a - F) % N, q = p + ((long long)b - a); q < passed; p += N, q += N) {
        if (complete_span(bike, (int)p, (int)q, &span)) {
            sum += span;
            count++;
        }
    }
    if (count == 0)
        return 0;
    *sample = sum / count;
    return 1;
}

const Bike *rider_of(const RunningOrderEntry &e)
{
    return e.slot >= 0 && e.slot < RIDER_SLOTS ? g_riders[e.slot] : nullptr;
}

} // namespace

int bike_gates_passed(const Bike *bike)
{
    return bike->gates_passed;
}

// The tick position i was passed at; -1 both for a missed position and for one outside the array.
int bike_gate_tick(const Bike *bike, int i)
{
    if (i < 0 || i >= bike->gate_ticks.count)
        return -1;
    return ((const int *)bike->gate_ticks.data)[i];
}

void bike_set_gate_tick(Bike *bike, int i, int tick)
{
    if (i < 0 || i >= GATE_TICK_POSITIONS)
        return;
    const int missing = -1;
    // Fills skipped positions with -1: setting position 7 in an array of 5 appends 5, 6 and 7
    // before 7 is written. When the array can't grow, the tick is dropped and the position goes on
    // reading as missed.
    while (bike->gate_ticks.count <= i)
        if (!grow_array_append(&bike->gate_ticks, &missing))
            return;
    ((int *)bike->gate_ticks.data)[i] = tick;
}

void bike_rewind_gates(Bike *bike, int n)
{
    if (n < 0)
        n = 0;
    // The finish is only taken back when the rider really loses positions.
    if (bike->gates_passed > n)
        bike->finished = 0;
    if (bike->gate_ticks.count > n)
        bike->gate_ticks.count = n;
    bike->gates_passed = n;
    bike->stop_marker = 0;
}

int laps_of_positions(int p)
{
    int F = first_lap_count(), N = normal_lap_count();
    if (p < F)
        return 0;
    // With F = 5 and N = 4, 5 to 8 positions passed are one lap and 9 are two; a track without a
    // normal lap never gives more than one.
    return N > 0 ? (p - F) / N + 1 : 1;
}

// The position ending lap k, or position 0 for k = 0; -1 when there is no such lap line. With F =
// 5 and N = 4, laps 1, 2 and 3 end at 4, 8 and 12.
int lap_line_position(int k)
{
    int F = first_lap_count(), N = normal_lap_count();
    if (k == 0)
        return 0;
    if (k < 0 || (k > 1 && N <= 0))
        return -1;
    // Worked out in 64 bits, so a large lap number gives -1 instead of overflowing.
    long long p = (long long)(k - 1) * N + F - 1;
    return p < 0 || p > INT_MAX ? -1 : (int)p;
}

int bike_laps_completed(const Bike *bike)
{
    return has_timing() ? laps_of_positions(bike->gates_passed) : 0;
}

int bike_gate_in_lap(const Bike *bike)
{
    if (!has_timing())
        return 0;
    int passed = bike->gates_passed;
    // In later laps the lap line itself counts as 1: with F = 5 and N = 4, 5 passed gives 5 - 4 =
    // 1 and 8 passed gives 4.
    return passed < first_lap_count() ? passed : passed - latest_lap_line(passed);
}

float bike_lap_time(const Bike *bike, int n)
{
    if (!has_timing())
        return 0;
    int laps = bike_laps_completed(bike);
    // A negative n asks for the last completed lap; before the first one is complete the result is
    // 0.
    if (n < 0)
        n = laps;
    if (n <= 0 || n > laps)
        return 0;
    // Lap 1 runs from the gate drop, later laps from the lap line that ended the lap before.
    int start = n == 1 ? g_bike_race.gate_drop_tick : bike_gate_tick(bike, lap_line_position(n - 1));
    int end = bike_gate_tick(bike, lap_line_position(n));
    if (start == -1 || end == -1)
        return 0;
    return (float)(end - start) * (float)RACE_TICK_SECONDS;
}

int finish_rule_holds(const Bike *bike)
{
    if (bike->finished)
        return 1;
    int last = g_race.final_lap != 0 ? lap_line_position(g_race.final_lap) : 0;
    if (g_race.running_order_count <= 0 || last < 0)
        return 0;
    const RunningOrderEntry &first = g_race.running_order[0];
    const Bike *leader = rider_of(first);
    int leader_tick = leader ? bike_gate_tick(leader, last) : -1;
    // Nobody finishes until the first in the running order has passed the final lap line with a
    // known tick.
    if (!(first.passed > last && leader_tick != -1))
        return 0;
    // A lapped rider finishes at its next lap line after the leader. If the leader finished at
    // tick 9000, a rider whose latest line was at 8800 rides on and finishes when it crosses one
    // at 9400.
    return bike_gate_tick(bike, latest_lap_line(bike->gates_passed)) >= leader_tick;
}

int check_finished(Bike *bike)
{
    // The flag holds once set, even if the running order changes later; in this code only
    // bike_rewind_gates clears it.
    if (!finish_rule_holds(bike))
        return 0;
    bike->finished = 1;
    return 1;
}

// The number of timing checkpoints among the first n positions, which the gate crossing uses as
// the race segment number.
int timed_gate_count(int n)
{
    const TrackTiming &t = g_track_timing;
    int F = t.first_lap_count, N = t.normal_lap_count;
    if (!t.lap_sequence || n <= 0)
        return 0;
    int count = 0;
    if (n < F) {
        for (int i = 0; i < n; i++)
            count += entry_is_timed(t.lap_sequence[i]);
        return count;
    }
    if (N <= 0)
        return t.first_lap_timed;
    // Whole laps come from the stored totals and only the remainder is counted. With F = 5, N = 4
    // and n = 15, that is the first lap, two normal laps and the entries at 5 and 6.
    int m = n - F, q = m / N, r = m % N;
    for (int i = 0; i < r; i++)
        count += entry_is_timed(t.lap_sequence[F + i]);
    long long total = t.first_lap_timed + (long long)q * t.normal_lap_timed + count;
    return total > INT_MAX ? INT_MAX : (int)total;
}

int expected_span_time(int a, int b)
{
    long long sum = 0, samples = 0;
    for (int k = 0; k < g_race.running_order_count; k++) {
        const RunningOrderEntry &e = g_race.running_order[k];
        const Bike *bike = rider_of(e);
        // rider_of has checked the slot by the time kinds is indexed. In a connected warm-up the
        // local rider's times are left out.
        if (!bike || (g_race.kinds[e.slot] == RIDER_LOCAL && net_link_warm_up()))
            continue;
        long long sample;
        if (rider_span_sample(bike, a, b, &sample)) {
            sum += sample;
            samples++;
        }
    }
    return samples ? (int)(sum / samples) : DEFAULT_SPAN_TICKS;
}

int is_off_course(const Bike *bike, int i)
{
    int start = -1;
    // The latest known tick among the three positions before i, so a single missed gate doesn't
    // move the start back to the gate drop.
    for (int p = i - 1; p >= 0 && p >= i - 3 && start == -1; p--)
        start = bike_gate_tick(bike, p);
    if (start == -1)
        start = g_bike_race.gate_drop_tick;
    int end = -1;
    // Not yet at i means the time is still running, so a rider can be off course before reaching
    // the position.
    for (int p = i; p < bike->gates_passed && end == -1; p++)
        end = bike_gate_tick(bike, p);
    if (end == -1)
        end = g_tick;
    for (int k = 0; k < g_race.running_order_count; k++) {
        const RunningOrderEntry &e = g_race.running_order[k];
        const Bike *other = rider_of(e);
        if (!other)
            continue;
        // The order runs by positions passed, so no later entry has passed i either and there is
        // nothing to compare with.
        if (e.passed <= i)
            return 0;
        int before = bike_gate_tick(other, i - 1), at = bike_gate_tick(other, i);
        if (before == -1 || at == -1)
            continue;
        const float tick = (float)RACE_TICK_SECONDS;
        float reference = (float)(at - before) * tick * g_off_course_scale;
        // The first rider with both ticks decides alone. With a scale of 2 and a bias of 5, a
        // reference stretch of 3 s makes this rider off course from 11 s on.
        return (float)start * tick + reference + g_off_course_bias <= (float)end * tick;
    }
    return 0;
}

namespace {

// -1 when a ranks ahead of b, 1 when behind, 0 for the same entry.
inline int running_order_sign(const RunningOrderEntry &a, const RunningOrderEntry &b)
{
    if (a.passed != b.passed)
        return b.passed > a.passed ? 1 : -1;
    // With equal positions the earlier tick ranks ahead, then the lower slot. The slot makes the
    // order of tied riders definite, which std::sort by itself would not.
    if (a.tick != b.tick)
        return a.tick > b.tick ? 1 : -1;
    return a.slot > b.slot ? 1 : a.slot < b.slot ? -1 : 0;
}

} // namespace

int compare_running_order(const void *x, const void *y)
{
    return running_order_sign(*(const RunningOrderEntry *)x, *(const RunningOrderEntry *)y);
}

void sort_running_order(RunningOrderEntry *entries, int count)
{
    if (count > 1)
        std::sort(entries, entries + count, [](const RunningOrderEntry &a, const RunningOrderEntry &b) {
            // Equal entries must give false here, as std::sort requires a strict ordering.
            return running_order_sign(a, b) < 0;
        });
}

namespace {

// 1 when the rider is off course at one of its positions max(1, passed - 3) .. passed.
bool off_course_lately(const Bike *bike)
{
    int passed = bike_gates_passed(bike);
    // Includes the position not yet passed, which catches a rider who is overdue at it right now.
    for (int i = passed - 3 > 1 ? passed - 3 : 1; i <= passed; i++)
        if (is_off_course(bike, i))
            return true;
    return false;
}

} // namespace

int rider_is_ghost(Bike *local, Bike *rider)
{
    // No ghosts with a single rider, nor in the first g_off_course_bias seconds after the gate
    // drop.
    if (g_race.running_order_count <= 1 ||
        (double)(g_tick - g_bike_race.gate_drop_tick) * RACE_TICK_SECONDS < (double)g_off_course_bias)
        return 0;
    // A local rider who has finished, passed nothing or is off course sees no ghosts.
    // check_finished is more than a query: it sets the finished flag when the rule holds.
    if (check_finished(local) || bike_gates_passed(local) < 1 || off_course_lately(local))
        return 0;
    return check_finished(rider) || bike_gates_passed(rider) == 0 || off_course_lately(rider);
}
