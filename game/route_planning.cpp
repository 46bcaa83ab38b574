// The continuation test between the lines of neighbouring segments, what a line costs at each skill,
// the chain search over a run of segments and the route table of every skill.
#include "game/route_planning.h"

#include "core/core.h"
#include "core/globals.h"
#include "game/racing_lines.h"
#include "platform/wexl_base.h"

#include <cmath>
#include <cstdlib>

void circle_through_points(const float p1[3], const float p2[3], const float p3[3], float centre[3])
{
    float dx = p2[0] - p1[0], dz = p2[2] - p1[2];
    float mx = (p1[0] + p2[0]) * 0.5f, mz = (p1[2] + p2[2]) * 0.5f;
    float ex = (p3[0] - p2[0]) * 0.5f, ez = (p3[2] - p2[2]) * 0.5f;
    float det = -dx * ez + dz * ex;
    centre[1] = p1[1];
    if (std::fabs(det) > 0.000001f) {
        float t = ((p2[0] + ex) * ex + (p2[2] + ez) * ez - (ex * mx + ez * mz)) / det;
        centre[0] = mx + t * dz;
        centre[2] = mz - t * dx;
    } else {
        centre[0] = mx + 1000000.0f * dz;
        centre[2] = mz + 1000000.0f * -dx;
    }
}

double arc_distance(const float o[3], const LinePoint &p)
{
    double dx = (double)p.x - o[0], dz = (double)p.z - o[2];
    return std::sqrt(dx * dx + dz * dz);
}

namespace {

float clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

int significant_bits(uint32_t v)
{
    int bits = 0;
    for (; v != 0; v >>= 1)
        bits++;
    return bits;
}

} // namespace

int line_continues(const RacingLine *a, const RacingLine *b)
{
    if (a->point_count < 3 || !a->points || b->point_count < 2 || !b->points)
        return 0;
    const LinePoint *end = a->points + a->point_count - 3;
    float o[3];
    circle_through_points(&end[0].x, &end[1].x, &end[2].x, o);
    if (!(std::fabs(end[2].speed) <= std::fabs(b->points[0].speed) + 15.0f))
        return 0;
    double r = arc_distance(o, end[2]), d0 = arc_distance(o, b->points[0]), d1 = arc_distance(o, b->points[1]);
    double inner = r - 2.5 > 0 ? r - 2.5 : 0.0, outer = r + 2.5;
    if (!(d0 * d0 >= inner * inner && d0 * d0 <= outer * outer))
        return 0;
    return std::fabs(d1 - d0) <= 2.0;
}

int route_line_cost(const RacingLine *line, int skill)
{
    const float runs = (float)line->runs, failures = (float)line->failures;
    if (skill >= 0 && skill <= 2) {
        static const int k_min_runs[3] = {5, 5, 1};
        static const float k_failure_weight[3] = {1.0f, 1.1428572f, 4.0f};
        if (line->runs < k_min_runs[skill])
            return ROUTE_UNTESTED_COST;
        float rate = failures / (runs + failures);
        return (int)((float)line->own_time_sum / runs + 640.0f * clamp01(rate * k_failure_weight[skill]));
    }
    if (line->runs + line->failures > 5 && line->failures > 4 * line->runs)
        return 100000;
    uint32_t results = (uint32_t)line->runs + 4u * (uint32_t)line->failures;
    return (significant_bits(results) + 4) * 1000;
}

namespace {

// One segment of a run: which lines of cur may be followed by which of next, and what each costs.
struct SegmentStep {
    uint8_t follows[RACING_LINE_SLOTS][RACING_LINE_SLOTS];
    int cost[RACING_LINE_SLOTS];
    // For every slot b of next, the slots a of cur that may precede it, lowest first.
    uint8_t from[RACING_LINE_SLOTS][RACING_LINE_SLOTS];
    int from_count[RACING_LINE_SLOTS];
};

void build_step(SegmentStep *step, const RacingLine *cur, const RacingLine *next, int skill)
{
    for (int b = 0; b < RACING_LINE_SLOTS; b++)
        step->from_count[b] = 0;
    for (int a = 0; a < RACING_LINE_SLOTS; a++) {
        for (int b = 0; b < RACING_LINE_SLOTS; b++) {
            step->follows[a][b] = (uint8_t)line_continues(&cur[a], &next[b]);
            if (step->follows[a][b])
                step->from[b][step->from_count[b]++] = (uint8_t)a;
        }
        step->cost[a] = route_line_cost(&cur[a], skill);
    }
}

// The run's first segment: a chain of one line into the next segment.
void first_costs(const SegmentStep &step, RouteCosts costs)
{
    for (int a = 0; a < RACING_LINE_SLOTS; a++)
        for (int b = 0; b < RACING_LINE_SLOTS; b++)
            costs[a][b] = step.follows[a][b] ? step.cost[a] : ROUTE_NO_CHAIN;
}

// The cheapest way on from start slot r to slot b of the next segment: the lowest slot a on a tie.
void extend_row(const SegmentStep &step, int32_t costs_r[RACING_LINE_SLOTS], uint8_t layer_r[RACING_LINE_SLOTS],
                bool plain)
{
    int32_t row[RACING_LINE_SLOTS];
    for (int b = 0; b < RACING_LINE_SLOTS; b++) {
        int32_t best = ROUTE_NO_CHAIN;
        int from = ROUTE_NO_SLOT;
        const int n = plain ? RACING_LINE_SLOTS : step.from_count[b];
        for (int i = 0; i < n; i++) {
            const int a = plain ? i : step.from[b][i];
            if (!step.follows[a][b] || costs_r[a] >= ROUTE_NO_CHAIN)
                continue;
            int32_t sum = costs_r[a] + step.cost[a];
            if (sum < best) {
                best = sum;
                from = a;
            }
        }
        row[b] = best;
        layer_r[b] = (uint8_t)from;
    }
    for (int b = 0; b < RACING_LINE_SLOTS; b++)
        costs_r[b] = row[b];
}

bool row_has_chain(const int32_t costs_r[RACING_LINE_SLOTS])
{
    for (int a = 0; a < RACING_LINE_SLOTS; a++)
        if (costs_r[a] < ROUTE_NO_CHAIN)
            return true;
    return false;
}

} // namespace

void plan_route_by(RouteLayer *layers, RouteCosts costs, int first, int count, int skill, int how)
{
    SegmentStep step;
    for (int s = first; s < first + count; s++) {
        const RacingLine *cur = line_store_slots(line_store_segment(s));
        const RacingLine *next = line_store_slots(line_store_segment(s + 1));
        if (!cur || !next)
            return;
        build_step(&step, cur, next, skill);
        if (s == first) {
            first_costs(step, costs);
            continue;
        }
        RouteLayer &layer = layers[s - first - 1];
        for (int r = 0; r < RACING_LINE_SLOTS; r++) {
            // A start slot without a chain so far gets none further on: its row stays as it is.
            if (how == ROUTE_SEARCH_PRUNED && !row_has_chain(costs[r])) {
                for (int b = 0; b < RACING_LINE_SLOTS; b++)
                    layer[r][b] = ROUTE_NO_SLOT;
                continue;
            }
            extend_row(step, costs[r], layer[r], how == ROUTE_SEARCH_PLAIN);
        }
    }
}

void plan_route(RouteLayer *layers, RouteCosts costs, int first, int count, int skill)
{
    plan_route_by(layers, costs, first, count, skill, ROUTE_SEARCH_PRUNED);
}

namespace {

// The route table's entry for a slot: its id when it has more than 4 runs, else 0.
int32_t route_entry(const RacingLine *slots, int k)
{
    return k >= 0 && k < RACING_LINE_SLOTS && slots && slots[k].runs > 4 ? slots[k].id : 0;
}

// The start slot of the cheapest chain into slot end (or back into itself when end < 0).
int cheapest_start(const RouteCosts costs, int end)
{
    int best = 0;
    for (int i = 1; i < RACING_LINE_SLOTS; i++) {
        int e = end < 0 ? i : end, be = end < 0 ? best : end;
        if (costs[i][e] < costs[best][be])
            best = i;
    }
    return best;
}

// Walks back over segments base + count - 1 .. base + 1 from slot last of segment base + count along the
// chain that starts at slot start, filling the row's columns; column base gets the start slot.
void walk_back(int32_t *row, const RouteLayer *layers, int base, int count, int start, int last)
{
    int slot = last;
    for (int k = count - 1; k >= 1; k--) {
        if (slot != ROUTE_NO_SLOT)
            slot = layers[k - 1][start][slot];
        row[base + k] = slot == ROUTE_NO_SLOT ? 0 : route_entry(line_store_slots(base + k), slot);
    }
    row[base] = route_entry(line_store_slots(base), start);
}

} // namespace

void plan_lap_routes(int32_t *row, int skill)
{
    const int Ft = g_track_timing.first_lap_timed, Nt = g_track_timing.normal_lap_timed;
    if (Ft <= 0 || Nt <= 0 || !g_track_timing.racing_lines)
        return;
    int layer_count = Ft > Nt ? Ft : Nt;
    RouteLayer *layers = (RouteLayer *)alloc_or_exit((size_t)layer_count * sizeof(RouteLayer));
    RouteCosts costs;
    plan_route(layers, costs, Ft, Nt, skill);
    int i = cheapest_start(costs, -1);
    int32_t normal_cost = costs[i][i];
    walk_back(row, layers, Ft, Nt, i, i);
    plan_route(layers, costs, 0, Ft, skill);
    int u = cheapest_start(costs, i);
    int32_t first_cost = costs[u][i];
    walk_back(row, layers, 0, Ft, u, i);
    free(layers);
    if (g_run_options.verbose > 0) {
        wexl_log("First lap: %f\n", first_cost * 0.0078125);
        wexl_log("Normal lap: %f\n", normal_cost * 0.0078125);
    }
}

void plan_all_routes()
{
    const int segments = track_timed_segment_count();
    if (segments <= 0 || !g_track_timing.route_table)
        return;
    for (int skill = 0; skill < ROUTE_TABLE_ROWS; skill++)
        plan_lap_routes(g_track_timing.route_table + (size_t)skill * segments, skill);
}
