// Line picking: every line of the next segment scored by the chains route planning finds through the
// segments ahead, the planned route, how recently it was picked and how well it continues the followed
// line; the winner joined onto the followed line with a Hermite curve.
#include "game/autopilot.h"
#include "game/autopilot_internal.h"

#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/racing_lines.h"
#include "game/route_planning.h"
#include "platform/wexl_base.h"

#include <cstring>

namespace {

// Chooses the stored line a computer rider takes through the coming segment and appends it to the
// line it already follows. autopilot_pick_line drives the work: autopilot_planning_skill settles
// the skill, planning_factors turns route costs into a factor per slot, and match_term adds a
// bonus for a smooth continuation. The winner goes to autopilot_join_line once old points have
// been dropped from the front. Pick times are kept on the stored lines themselves, so one pick
// lowers the scores of later ones that look at the same segment soon after.
enum { PICK_RUN = 8 };

int gate_tick_at(const Bike *bike, int p)
{
    const GrowArray &ticks = bike->gate_ticks;
    return p >= 0 && p < ticks.count ? ((const int32_t *)ticks.data)[p] : -1;
}

// Planning factors: how close each slot's cheapest chain comes to the cheapest of all.
void planning_factors(int g, int skill, float factor[RACING_LINE_SLOTS])
{
    // Static storage shared by successive calls, so this function must not be re-entered.
    static RouteLayer layers[PICK_RUN - 1];
    RouteCosts costs;
    plan_route(layers, costs, g, PICK_RUN, skill);
    int32_t m[RACING_LINE_SLOTS], M = ROUTE_NO_CHAIN;
    for (int a = 0; a < RACING_LINE_SLOTS; a++) {
        m[a] = costs[a][0];
        for (int b = 1; b < RACING_LINE_SLOTS; b++)
            if (costs[a][b] < m[a])
                m[a] = costs[a][b];
        if (m[a] < M)
            M = m[a];
    }
    // With a cheapest cost M of 1000, a slot whose best chain costs 1250 gets 0.8 and the cheapest
    // slot gets 1. The test on m[a] keeps a zero cost out of the division.
    for (int a = 0; a < RACING_LINE_SLOTS; a++)
        factor[a] = m[a] > 0 ? (float)M / (float)m[a] : 1.0f;
}

// How well line a continues the followed line (or, with fewer than 3 followed points, how near it
// starts).
float match_term(const Bike *bike, const RacingLine &a)
{
    const GrowArray &followed = bike->followed_line;
    if (a.point_count <= 0 || !a.points)
        return 0;
    if (followed.count < 3) {
        // The bonus is the full 10 up to a distance of 4 and 0 from 100 on. Cubing favours near
        // starts strongly: at 52, c is 0.5 and the result 1.25.
        float d = length(vec_of(a.points[0]) - body_position(bike->bodies[BIKE_FRAME]));
        float c = clampf((d - 100) * -0.010416667f, 0, 1);
        return 10 * c * c * c;
    }
    if (a.point_count < 2)
        return 0;
    const LinePoint *end = (const LinePoint *)followed.data + followed.count - 3;
    float o[3];
    circle_through_points(&end[0].x, &end[1].x, &end[2].x, o);
    const double r = arc_distance(o, end[2]), d0 = arc_distance(o, a.points[0]), d1 = arc_distance(o, a.points[1]);
    const float v = std::fabs(end[2].speed);
    // Each factor falls linearly from 1 to 0: s1 as the line starts 10 to 15 slower than the last
    // followed point (a faster start costs nothing), s2 as the arc distances differ by 1.5 to 5,
    // s3 by 1 to 3. A single zero cancels the whole term.
    float s1 = clampf((v - std::fabs(a.points[0].speed) - 15) * -0.2f, 0, 1);
    float s2 = clampf(((float)std::fabs(r - d0) - 5) * -0.2857143f, 0, 1);
    float s3 = clampf(((float)std::fabs(d1 - d0) - 3) * -0.5f, 0, 1);
    float w = s2 * s3;
    return s1 * w * w * w;
}

// The followed line without its first n points.
void drop_front(GrowArray *line, int n)
{
    if (n >= line->count) {
        line->count = 0;
        return;
    }
    memmove(line->data, (char *)line->data + (size_t)n * sizeof(LinePoint),
            (size_t)(line->count - n) * sizeof(LinePoint));
    line->count -= n;
}

LinePoint *point_at(GrowArray *line, int k)
{
    return (LinePoint *)line->data + k;
}

} // namespace

int autopilot_planning_skill(const Bike *bike)
{
    const AutoPilotPersonality &p = g_autopilot_personalities[bike->personality];
    int lead = 0;
    if (g_race.running_order_count >= 2 && g_race.running_order[0].slot == bike->slot) {
        const Bike *second = g_riders[g_race.running_order[1].slot];
        if (second) {
            // Both riders are timed at the last gate the second one passed, the latest gate they
            // have in common. Without two valid times the lead stays 0.
            int at = second->gates_passed - 1;
            int t1 = gate_tick_at(bike, at), t2 = gate_tick_at(second, at);
            if (t1 > 0 && t2 > 0 && t2 > t1)
                lead = t2 - t1;
        }
    }
    return (float)lead * 0.0078125f <= p.lead_margin ? p.skill_when_close : p.skill_when_leading;
}

void autopilot_join_line(Bike *bike, const RacingLine *line)
{
    GrowArray &followed = bike->followed_line;
    // Five copies of the first point give the blend below something to overwrite. With
    // follow_index 0, points 1 to 4 then become a curve from the bike to the line.
    if (followed.count == 0)
        for (int i = 0; i < 5; i++)
            grow_array_append(&followed, &line->points[0]);
    const int h = followed.count;
    // At most the last five old points are reshaped, and none before follow_index.
    const int j0 = h - 5 > bike->follow_index ? h - 5 : bike->follow_index;
    for (int i = 0; i < line->point_count; i++)
        if (!grow_array_append(&followed, &line->points[i]))
            break;
    if (followed.count <= h || j0 >= h || j0 < 0)
        return;
    const LinePoint start = *point_at(&followed, j0), end = *point_at(&followed, h);
    // A set sign bit marks a point in the air. The new points stay appended, but nothing is
    // blended if either end is airborne or no point lies between them.
    if (std::signbit(start.speed) || std::signbit(end.speed) || j0 >= h - 1)
        return;
    dBodyID frame = bike->bodies[BIKE_FRAME];
    const float span = (float)(h - j0);
    Vec3f S = j0 == 0 ? body_position(frame) : vec_of(start), E = vec_of(end);
    // Tangents are steps per point, scaled by span because t runs from 0 to 1 across all of them.
    // From index 0 there is no earlier point, so the bike's heading at 7.5 per point stands in.
    Vec3f TS = j0 == 0 ? body_forward(frame) * (7.5f * (float)h) : (S - vec_of(*point_at(&followed, j0 - 1))) * span;
    const int after = h + 1 < followed.count ? h + 1 : followed.count - 1;
    Vec3f TE = (vec_of(*point_at(&followed, after)) - E) * span;
    Vec3f c2 = (E - S) * 3 - TS * 2 - TE, c3 = (S - E) * 2 + TS + TE;
    for (int i = j0 + 1; i < h; i++) {
        float t = (float)(i - j0) / span;
        Vec3f p = S + TS * t + c2 * (t * t) + c3 * (t * t * t);
        LinePoint &q = *point_at(&followed, i);
        float blended = start.speed + (end.speed - start.speed) * t;
        // Blending may lower a point's speed but not raise it: between 40 and 30 at t = 0.4 the
        // blend is 36, so 38 becomes 36 and 20 stays. copysign keeps the point's airborne mark.
        float speed = std::fabs(q.speed) < blended ? std::fabs(q.speed) : blended;
        q = LinePoint{p.x, p.y, p.z, std::copysign(speed, q.speed), start.lean + (end.lean - start.lean) * t};
    }
}

int autopilot_pick_line(Bike *bike, int g)
{
    RacingLine *slots = line_store_slots(g);
    if (!slots)
        return 0;
    const int skill = autopilot_planning_skill(bike);
    float factor[RACING_LINE_SLOTS];
    planning_factors(g, skill, factor);
    if (skill >= 0 && skill <= 2) {
        // The planned route gains weight from 40 s to 60 s. At 50 s w is 0.5, which lifts a factor
        // of 0.6 to 0.8.
        float w = clampf(((float)g_tick * 0.0078125f - 40) * 0.05f, 0, 1);
        int32_t id = g_track_timing.route_table[(size_t)skill * track_timed_segment_count() + g];
        for (int a = 0; a < RACING_LINE_SLOTS && id != 0; a++)
            if (slots[a].id == id)
                factor[a] += (1 - factor[a]) * w;
    }
    // The chosen line is the best scoring one holding points: an empty slot is never taken.
    int chosen = -1;
    float best = 0;
    for (int a = 0; a < RACING_LINE_SLOTS; a++) {
        if (slots[a].point_count <= 0 || !slots[a].points)
            continue;
        // Squeezes the factors of segment 0 toward 1, so 0.5 becomes 0.9 and cost matters less
        // than recency and match.
        if (g == 0)
            factor[a] = factor[a] * 0.19999999f + 0.8f;
        // A line regains its full factor 3 s after its last pick; 192 ticks (1.5 s) give 0.5. The
        // match is added outside this product, so a good continuation can still win.
        float recency = clampf((float)(g_tick - slots[a].last_picked_tick) * 0.0078125f * 0.33333334f, 0, 1);
        float match = match_term(bike, slots[a]);
        float score = factor[a] * recency + match;
        if (chosen < 0 || score > best) {
            chosen = a;
            best = score;
        }
    }
    if (chosen < 0)
        return 0;
    RacingLine &line = slots[chosen];
    if (g_run_options.verbose > 0)
        wexl_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", chosen, factor[chosen],
                 match_term(bike, line), (double)(g_tick - line.last_picked_tick) * 0.0078125);
    const LinePoint &end = line.points[line.point_count - 1];
    // Lines ending within a distance of 3 of the winner's end count as picked too, so they share
    // its recency penalty.
    for (int a = 0; a < RACING_LINE_SLOTS; a++)
        if (a != chosen && slots[a].point_count > 0 && slots[a].points &&
            squared_distance(slots[a].points[slots[a].point_count - 1], end) < 9)
            slots[a].last_picked_tick = g_tick;
    line.last_picked_tick = g_tick;
    const bool first_pick = bike->next_pick_segment == 0;
    bike->recent_line_ids[bike->next_pick_segment % 4] = line.id;
    bike->next_pick_segment++;
    // Keeps 30 points behind the rider: at follow_index 45, 15 are dropped. This must come before
    // the join, which reads follow_index to place the blend.
    if (bike->follow_index > 30) {
        drop_front(&bike->followed_line, bike->follow_index - 30);
        bike->follow_index = 30;
    }
    autopilot_join_line(bike, &line);
    if (first_pick) {
        const GrowArray &followed = bike->followed_line;
        // Following starts at the first point more than 10 away from point 0, past the bunched
        // points at the start.
        int k = 1;
        const LinePoint &p0 = *followed_point(bike, 0);
        while (k < followed.count && squared_distance(*followed_point(bike, k), p0) <= 100)
            k++;
        bike->follow_index = followed.count == 1 ? 1 : k;
        // Tick 3840 is 30 s, so the time limits in autopilot_recover, which count from
        // follow_tick, start from there.
        bike->follow_tick = 3840;
    }
    return 1;
}
