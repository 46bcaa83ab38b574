// Route planning over the racing-line store: for every robot skill the cheapest chain of lines through
// a lap, one line per timed segment, each able to flow into the next; the route table
// (g_track_timing.route_table, ROUTE_TABLE_ROWS rows of one line id per store segment, 0 = none)
// names the lines on it. Line picking runs the chain search over the segments ahead by itself. Main
// thread only.
#pragma once
#include <cstdint>

#include "track/objects.h"

enum {
    ROUTE_NO_CHAIN = 100000000, // a cost matrix entry without a chain
    ROUTE_NO_SLOT = RACING_LINE_SLOTS, // a predecessor entry without one
    ROUTE_UNTESTED_COST = 1000000,     // a line with too few runs for the skill
    ROUTE_EXPLORING_SKILL = 3,         // the skill of personalities that try lines out
};

// The cost matrix of a run of segments: [a][b], a chain from slot a of the run's first segment to
// slot b of the segment after the run.
typedef int32_t RouteCosts[RACING_LINE_SLOTS][RACING_LINE_SLOTS];
// One predecessor layer per segment of a run after its first.
typedef uint8_t RouteLayer[RACING_LINE_SLOTS][RACING_LINE_SLOTS];

// The centre of the circle through three points (x and z; y is p1's). Three points in a straight line
// give a point 1000000 ft out on the perpendicular of p1 p2.
void circle_through_points(const float p1[3], const float p2[3], const float p3[3], float centre[3]);
// The horizontal distance from o to p, in double: a centre far out on a straight lies some 10^7 ft
// away, where a float distance is a foot coarse.
double arc_distance(const float o[3], const LinePoint &p);
// 1 when line b may follow line a: a has 3 points or more and b 2 or more, b starts on a's final arc
// (within 2.5 ft) and leaves along it, no more than 15 ft/s slower than a ends.
int line_continues(const RacingLine *a, const RacingLine *b);
// What a line costs on a route at skill 0, 1 or 2 (mean own time plus the failure rate weighed by the
// skill, ROUTE_UNTESTED_COST with too few runs), or for an exploring skill (cheap with few results).
int route_line_cost(const RacingLine *line, int skill);
// The cheapest chains over count race segments from first (folded into the store), filling costs and
// count - 1 predecessor layers.
void plan_route(RouteLayer *layers, RouteCosts costs, int first, int count, int skill);
// The same search done two ways with the same result: every slot of a segment tried before every slot
// of the next, or only the slots that may precede each one and only start slots that have a chain.
enum { ROUTE_SEARCH_PLAIN = 0, ROUTE_SEARCH_PRUNED = 1 };
void plan_route_by(RouteLayer *layers, RouteCosts costs, int first, int count, int skill, int how);
// One skill's row of the route table: the normal lap, then the first lap flowing into it.
void plan_lap_routes(int32_t *row, int skill);
// Every skill's row; nothing when the track has no timed segment.
void plan_all_routes();
