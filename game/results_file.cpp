// Writing "@results.txt" from the classification.
#include "game/results_file.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/stream.h"
#include "game/lap_timing.h"
#include "game/standings.h"
#include "game/standings_internal.h"
#include "track/objects.h"

#include <cstdio>
#include <ctime>

namespace {

// Writes the finished riders of the classification as text: a race line and a table first, then
// each rider's gate times. write_results_file opens a temporary save, hands its stream to
// write_results with the date from g_results_clock, and commits it. write_results walks
// results_order twice, and finished_rider filters both passes, so the two parts list the same
// riders in the same order.
long system_clock()
{
    return (long)time(nullptr);
}

// The row of one finished rider: number, model, penalised laps, total time, best lap and its time.
void write_rider_row(Stream *out, const RunningOrderEntry &entry, const Bike *bike)
{
    char total[32], best_time[32];
    format_race_time((double)((long long)entry.tick - g_bike_race.gate_drop_tick) * RACE_TICK_SECONDS, total,
                     sizeof total);
    // Lap 0 stands for no best lap; the row then shows lap 0 and a zero time without asking for a
    // lap time.
    int lap = best_lap(bike);
    format_race_time(lap ? bike_lap_time(bike, lap) : 0.0, best_time, sizeof best_time);
    stream_printf(out, "%4s | %12s | %4d | %s | ", bike_get_number(bike), bike_get_model_name(bike),
                  laps_of_positions(entry.passed), total);
    stream_printf(out, "%4d | %s\r\n", lap, best_time);
}

// The positions of one finished rider, a lap a line.
void write_rider_positions(Stream *out, const Bike *bike)
{
    int passed = bike_gates_passed(bike);
    stream_printf(out, "\r\n%d\r\n", passed);
    for (int p = 0; p < passed; p++) {
        int t = bike_gate_tick(bike, p);
        // A tick of -1 is written as it is, in the same width of 8; taking the gate drop from it
        // would give a false time.
        if (t == -1)
            stream_printf(out, "%8d", -1);
        else
            stream_printf(out, "%8.3f", (double)((long long)t - g_bike_race.gate_drop_tick) * RACE_TICK_SECONDS);
        // The line breaks after the position that completes a lap, and after the last one even if
        // its lap is unfinished.
        bool lap_ends = p + 1 == passed || laps_of_positions(p + 1) != laps_of_positions(p);
        stream_puts(out, lap_ends ? "\r\n" : " ");
    }
}

// The finished rider of a classified entry, or null.
Bike *finished_rider(const RunningOrderEntry &entry)
{
    Bike *bike = entry.slot >= 0 && entry.slot < RIDER_SLOTS ? g_riders[entry.slot] : nullptr;
    return bike && check_finished(bike) ? bike : nullptr;
}

} // namespace

long (*g_results_clock)() = system_clock;

void format_race_time(double seconds, char *out, int size)
{
    double scaled = seconds * 1000.0;
    // The range check comes before the cast, which is undefined for values long long cannot hold;
    // those print as zero. 83.4567 s becomes 83456 ms and prints as 1:23.456.
    long long ms = scaled >= 9.2e18 ? 0 : scaled <= -9.2e18 ? 0 : (long long)scaled;
    snprintf(out, (size_t)size, "%3lld:%02lld.%03lld", ms / 1000 / 60, ms / 1000 % 60, ms % 1000);
}

void write_results(Stream *out, long date)
{
    stream_printf(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", g_race.timed_length * RACE_TICK_SECONDS,
                  g_race.laps, g_track_path ? g_track_path : "", date);
    stream_printf(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
                  "Best Time");
    for (int k = 0; k < results_order_count; k++)
        if (const Bike *bike = finished_rider(results_order[k]))
            write_rider_row(out, results_order[k], bike);
    for (int k = 0; k < results_order_count; k++)
        if (const Bike *bike = finished_rider(results_order[k]))
            write_rider_positions(out, bike);
}

int write_results_file(const char *name)
{
    StreamSave save;
    if (!stream_save_open(&save, name))
        return 0;
    write_results(save.stream, g_results_clock());
    return stream_save_commit(&save);
}
