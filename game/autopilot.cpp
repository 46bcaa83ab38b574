// The computer rider's tick: its assists, the look-ahead point moved along the followed line, a new
// line picked when the followed one runs short, then the start sequence or one of the controllers.
// Beside it the rider's position along its line and the target point of the realign assist.
#include "game/autopilot.h"
#include "game/autopilot_internal.h"

#include "bike/bike_controls.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/racing_lines.h"
#include "platform/wexl_base.h"

#include <cstring>

// Steers a computer rider by moving follow_index along followed_line, both kept in its Bike, then
// handing the tick to one controller. autopilot_drive advances the look-ahead point before it
// picks, since the advance can empty the line, and tests for a line only after the pick had its
// chance to fill it. followed_point clamps its index, so callers may ask past the end of a line
// that has points. For personality 0, which autopilot_drive skips, find_line_target reads the
// stored racing lines instead.
const AutoPilotPersonality g_autopilot_personalities[AUTOPILOT_PERSONALITIES] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},   {"vumo", 0, 0, 1.0f, 0.2f, 0.4f},    {"quillet", 2, 1, 10.0f, 0.2f, 0.4f},
    {"zarpo", 1, 0, 10.0f, 0.0f, 0.1f}, {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

void select_personality(Bike *bike, const char *name)
{
    // Row 0 is left out of the search, so asking for "empty" logs the message and takes row 1.
    for (int row = 1; row < AUTOPILOT_PERSONALITIES; row++)
        if (name && strcmp(name, g_autopilot_personalities[row].name) == 0) {
            bike->personality = row;
            return;
        }
    wexl_log("auto pilot personality '%s' not found\n", name ? name : "");
    bike->personality = 1;
}

const LinePoint *followed_point(const Bike *bike, int k)
{
    int n = bike->followed_line.count;
    if (n <= 0)
        return nullptr;
    // With 5 points, k = 9 gives point 4; null comes back only for an empty line.
    k = k < 0 ? 0 : k > n - 1 ? n - 1 : k;
    return (const LinePoint *)bike->followed_line.data + k;
}

Vec3f followed_position(const Bike *bike, float f)
{
    int k = (int)f;
    // f = 2.25 gives the place a quarter of the way from point 2 to point 3; past the end both are
    // the last point.
    const LinePoint *a = followed_point(bike, k), *b = followed_point(bike, k + 1);
    if (!a)
        return body_position(bike->bodies[BIKE_FRAME]);
    return vec_of(*a) + (vec_of(*b) - vec_of(*a)) * (f - (float)k);
}

int next_jump(const Bike *bike, int k)
{
    int n = bike->followed_line.count, end = k + 20 < n ? k + 20 : n;
    // A jump is two neighbouring points with the sign bit of their speed set. The index clamps at
    // the end, so a marked last point counts alone.
    for (int q = k < 0 ? 0 : k; q < end; q++)
        if (std::signbit(followed_point(bike, q)->speed) && std::signbit(followed_point(bike, q + 1)->speed))
            return q;
    return -1;
}

float followed_line_index(const Bike *bike)
{
    if (bike->follow_index <= 0 || bike->followed_line.count <= 0)
        return 0;
    dBodyID frame = bike->bodies[BIKE_FRAME];
    Vec3f P = body_position(frame), f = body_forward(frame);
    int k = bike->follow_index - 1;
    if (k > bike->followed_line.count - 1)
        k = bike->followed_line.count - 1;
    // before starts negative so that when the first point tested is already behind the bike, the
    // result is a whole index without interpolation.
    float last = 0, before = -1;
    bool first = true;
    while (k >= 0) {
        float d = dot(vec_of(*followed_point(bike, k)) - P, f);
        if (!first)
            before = last;
        last = d;
        first = false;
        if (d < 0)
            break;
        k--;
    }
    if (!(before > 0))
        return (float)(k + 1);
    float span = before - last;
    // With point 6 lying 1 ft behind and point 7 lying 3 ft ahead, k is 6 and the result is 7 +
    // 1/4 = 7.25.
    return (float)(k + 1) + (span != 0 ? clampf(-last / span, 0, 1) : 0.0f);
}

namespace {

// Step 2: the look-ahead point counts as reached within 60 ft (30 ft while recovering), unless it is a
// far point on a stretch that runs against the bike's heading.
void advance_look_ahead(Bike *bike)
{
    GrowArray &line = bike->followed_line;
    if (bike->follow_index < 0 || bike->follow_index >= line.count)
        return;
    dBodyID frame = bike->bodies[BIKE_FRAME];
    Vec3f P = body_position(frame), p = vec_of(*followed_point(bike, bike->follow_index));
    float d2 = length_squared_xz(p - P);
    float R = bike->recovery_count == 3 ? 30.0f : 60.0f;
    if (!(d2 < R * R))
        return;
    // 16 is 4 ft squared: a nearer point counts as reached whatever the heading.
    if (d2 > 16 && bike->follow_index > 0) {
        Vec3f q = vec_of(*followed_point(bike, bike->follow_index - 1));
        if (length_squared_xz(p - q) > 1 && dot_xz(p - q, body_forward(frame)) < 0)
            return;
    }
    bike->follow_index++;
    // The main controller reads this tick and switches to recovery once more than 3 s pass without
    // an advance.
    bike->follow_tick = g_tick;
    // Each reached point counts recovery down from 3, and only the first is held to the 30 ft
    // radius.
    if (bike->recovery_count > 0)
        bike->recovery_count--;
    // An emptied line with index 0 makes pick_when_short try at once and, if it stays empty, sends
    // autopilot_drive to hold_still.
    if (bike->follow_index >= line.count) {
        bike->follow_index = 0;
        line.count = 0;
    }
}

// Step 3: the segment the next line is picked for, when the followed line runs short.
void pick_when_short(Bike *bike)
{
    // With 50 points the pick starts at index 40; an empty line passes too, as 0 is not below -10.
    if (bike->follow_index < bike->followed_line.count - 10 || !g_track_timing.racing_lines || bike->finished)
        return;
    int g = line_store_segment(bike->next_pick_segment);
    const RacingLine *slots = line_store_slots(g);
    bool any = false;
    for (int k = 0; k < RACING_LINE_SLOTS && slots && !any; k++)
        any = slots[k].point_count > 0 && slots[k].points;
    if (any)
        autopilot_pick_line(bike, g);
}

// Step 4: nothing to follow: stand still with the brakes on.
void hold_still(Bike *bike)
{
    bike_set_throttle(bike, 0);
    bike_set_clutch(bike, 0);
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_steering(bike, 0);
    bike_set_dab(bike, 1);
}

// The checkpoint of the next position to cross; where the rider is when there is none.
void next_checkpoint(const Bike *bike, float out[3])
{
    int entry = track_lap_entry_at(bike->gates_passed);
    // Entries from TRACK_LAP_UNTIMED up are checkpoint numbers with that offset added, and the
    // remainder drops it.
    int gate = entry >= 0 ? entry % TRACK_LAP_UNTIMED : -1;
    if (gate >= 0 && gate < g_track_timing.checkpoint_count) {
        memcpy(out, g_track_timing.checkpoints[gate].centre, 3 * sizeof(float));
        return;
    }
    Vec3f p = body_position(bike->bodies[BIKE_FRAME]);
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

// The line of store segment g with the lowest own time; null when the segment has none.
const RacingLine *fastest_line(int g)
{
    const RacingLine *slots = line_store_slots(g);
    if (!slots)
        return nullptr;
    // Slot 0 may be empty, so a filled slot replaces an empty best whatever its time, and the
    // result is tested again before it is returned.
    int best = 0;
    for (int k = 1; k < RACING_LINE_SLOTS; k++)
        if (slots[k].point_count > 0 && slots[k].points &&
            (slots[best].point_count <= 0 || !slots[best].points || slots[k].own_time < slots[best].own_time))
            best = k;
    return slots[best].point_count > 0 && slots[best].points ? &slots[best] : nullptr;
}

void put(float out[3], const LinePoint &p)
{
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

} // namespace

void find_line_target(Bike *bike, float out[3], int depth)
{
    if (bike->personality != 0) {
        if (bike->follow_index >= 0 && bike->follow_index < bike->followed_line.count)
            put(out, *followed_point(bike, bike->follow_index));
        else
            next_checkpoint(bike, out);
        return;
    }
    int s = timed_gate_count(bike->gates_passed) + depth;
    const RacingLine *line = fastest_line(line_store_segment(s));
    // Depths 0 and 1 are searched; depth 2 takes the checkpoint, which ends the recursion below.
    if (!line || line->point_count < 2 || depth > 1) {
        next_checkpoint(bike, out);
        return;
    }
    Vec3f P = body_position(bike->bodies[BIKE_FRAME]);
    int k = 0;
    float best = 0;
    for (int i = 0; i < line->point_count; i++) {
        Vec3f d = vec_of(line->points[i]) - P;
        if (i == 0 || dot(d, d) < best) {
            best = dot(d, d);
            k = i;
        }
    }
    if (k == line->point_count - 1) {
        find_line_target(bike, out, depth + 1);
        return;
    }
    if (k + 4 < line->point_count) {
        put(out, line->points[k + 4]);
        return;
    }
    const RacingLine *next = fastest_line(line_store_segment(s + 1));
    if (!next) {
        put(out, line->points[k]);
        return;
    }
    // The four points carry over: with 10 points and k = 7, j is 1, the second point of the next
    // line, or its last point if that line is shorter.
    int j = k + 4 - line->point_count;
    put(out, next->points[j < next->point_count - 1 ? j : next->point_count - 1]);
}

void autopilot_drive(Bike *bike)
{
    if (bike->personality == 0)
        return;
    bike_set_stop_wheelies(bike, 3);
    bike_set_front_antilock(bike, 1);
    bike_set_rear_antilock(bike, 1);
    bike_set_auto_shift(bike, 1);
    advance_look_ahead(bike);
    pick_when_short(bike);
    if (bike->follow_index >= bike->followed_line.count) {
        hold_still(bike);
        return;
    }
    // When the start sequence returns false, a controller drives even within these 5 s.
    if (race_seconds() < drop_seconds() + 5.0f && autopilot_start_sequence(bike))
        return;
    if (bike->recovery_count == 0)
        autopilot_steer_and_speed(bike);
    else
        autopilot_recover(bike);
}
