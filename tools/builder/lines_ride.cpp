// The lines that bikes really ride: computer riders race the store's lines in the headless harness
// (learning on, so their test runs are credited and charged), and every quarter second each rider's
// frame is noted into the segment it rides, as a human's recording would be; a stretch spoiled by a
// fall or a stall, or with a gate missed at either end, is not kept. Beside it the builder's moves
// between line sets, the store and the lines file's text.
#include "tools/builder/lines_build_internal.h"

#include "bike/bike.h"
#include "bike/lean_angle.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race_harness_internal.h"
#include "game/racing_lines.h"
#include "game/shell.h"
#include "tests/support/memory_stream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

void lines_put_in_store(const LineLoops &loops)
{
    line_store_clear();
    for (size_t k = 0; k < loops.size() && k < RACING_LINE_SLOTS; k++)
        for (size_t g = 0; g < loops[k].size(); g++) {
        const BuiltLine &b = loops[k][g];
        RacingLine *slots = line_store_slots((int)g);
        if (!slots || b.points.empty())
            continue;
        RacingLine *slot = &slots[k];
        slot->points = (LinePoint *)malloc(b.points.size() * sizeof(LinePoint));
        memcpy(slot->points, b.points.data(), b.points.size() * sizeof(LinePoint));
        slot->point_count = (int32_t)b.points.size();
        slot->own_time = b.own_time;
        slot->two_segment_time = b.two_segment_time;
        slot->runs = b.runs;
        slot->failures = b.failures;
        slot->own_time_sum = b.own_time_sum;
        slot->two_segment_sum = b.two_segment_sum;
        slot->best_own_time = b.runs > 0 ? b.own_time : RACING_LINE_EMPTY_TIME;
        slot->best_two_segment_time = b.runs > 0 ? b.two_segment_time : RACING_LINE_EMPTY_TIME;
        slot->id = line_store_next_id();
    }
}

LineLoops lines_from_store(int loop_count)
{
    LineLoops loops((size_t)loop_count, LineSet((size_t)track_timed_segment_count()));
    for (size_t k = 0; k < loops.size(); k++)
        for (size_t g = 0; g < loops[k].size(); g++) {
        const RacingLine *slots = line_store_slots((int)g);
        BuiltLine &b = loops[k][g];
        if (!slots || slots[k].point_count <= 0)
            continue;
        const RacingLine *slot = &slots[k];
        b.points.assign(slot->points, slot->points + slot->point_count);
        b.own_time = slot->own_time;
        b.two_segment_time = slot->two_segment_time;
        b.runs = slot->runs;
        b.failures = slot->failures;
        b.own_time_sum = slot->own_time_sum;
        b.two_segment_sum = slot->two_segment_sum;
    }
    return loops;
}

std::string lines_file_text()
{
    return stream_capture([](Stream *s) { lines_file_write(s); });
}

namespace {

// One rider's notes: a point list per race segment, whether a fall or stall spoiled it.
struct Notes {
    std::vector<std::vector<LinePoint>> segments;
    std::vector<bool> spoiled;
};

LinePoint frame_point(const Bike *bike)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
    float x = (float)v[0], y = (float)v[1], z = (float)v[2];
    float speed = std::sqrt(x * x + y * y + z * z);
    if (!(bike->front_contact.state.depth > 0) && !(bike->rear_contact.state.depth > 0))
        speed = std::copysign(speed, -1.0f);
    return LinePoint{(float)p[0], (float)p[1], (float)p[2], speed, bike_lean_angle(frame)};
}

void note(const Bike *bike, Notes *notes, bool sample)
{
    const int s = timed_gate_count(bike->gates_passed);
    if (s < 0 || bike->finished)
        return;
    if ((size_t)s >= notes->segments.size()) {
        notes->segments.resize((size_t)s + 1);
        notes->spoiled.resize((size_t)s + 1, false);
    }
    if (bike->stop_marker != 0 || bike->crash_timer > 0)
        notes->spoiled[(size_t)s] = true;
    if (sample)
        notes->segments[(size_t)s].push_back(frame_point(bike));
}

// The tick at which race segment s ended (its gate crossed), 0 for the start; -1 when missed.
int segment_end_tick(const Bike *bike, int s)
{
    if (s < 0)
        return 0;
    for (int p = 0; p < bike->gates_passed; p++) {
        int entry = track_lap_entry_at(p);
        if (entry >= 0 && entry < TRACK_LAP_UNTIMED && timed_gate_count(p) == s)
            return bike_gate_tick(bike, p);
    }
    return -1;
}

} // namespace

std::vector<std::vector<BuiltLine>> lines_ride(int skill, int riders, int positions, int seed)
{
    std::vector<std::vector<BuiltLine>> best((size_t)track_timed_segment_count());
    int lineup[RIDER_SLOTS];
    race_harness_lineup(lineup, riders, 2);
    if (!race_harness_start_skill(lineup, 0, 2, seed, skill))
        return best;
    std::vector<Notes> notes(RIDER_SLOTS);
    // Six minutes a lap after the gate drop: far more than any lap takes; the ride ends sooner.
    const int limit = (15 + 720) * 128;
    for (int tick = 0; tick < limit; tick++) {
        if (!race_harness_run(1, RACE_HARNESS_CHECK_FINITE))
            break;
        bool all_done = true;
        for (int slot = 0; slot < RIDER_SLOTS; slot++) {
            const Bike *b = g_riders[slot];
            if (!b)
                continue;
            all_done = all_done && (b->finished || b->gates_passed >= positions);
            note(b, &notes[(size_t)slot], (g_tick - 1) % 32 == 0);
        }
        if (all_done)
            break;
    }
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        const Bike *b = g_riders[slot];
        if (!b)
            continue;
        const Notes &n = notes[(size_t)slot];
        for (int s = 0; s < (int)n.segments.size(); s++) {
            const int from = segment_end_tick(b, s - 1), to = segment_end_tick(b, s);
            const int g = line_store_segment(s);
            if (g < 0 || n.spoiled[(size_t)s] || from < 0 || to <= from || n.segments[(size_t)s].size() < 3)
                continue;
            BuiltLine line;
            line.points = n.segments[(size_t)s];
            line.own_time = to - from;
            best[(size_t)g].push_back(line);
        }
    }
    return best;
}
