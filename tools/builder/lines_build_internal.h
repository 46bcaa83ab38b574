// The racing lines of the sample tracks: the designed lines of every robot skill (the loop ridden by
// a point that keeps to the speed the curve and the ground's grip allow, sampled every quarter second
// and cut into one line per timed segment), then the lines that bikes really rode when computer riders
// raced the designed ones in the headless race harness, kept where they were faster.
//
// The designed lines use only float arithmetic and the builder's own polynomials (track_math.cpp); the
// ridden lines come from the physics, which gives the same bits from run to run.
//
// Threads: the builder's one thread. The designing needs the track loaded (g_terrain and
// g_track_timing); the driving needs the race harness set up (docs/HACKING.md).
#pragma once
#include "tools/builder/track_build_internal.h"
#include "track/objects.h"

#include <vector>

// One line of a store segment with its counters as the lines file keeps them.
struct BuiltLine {
    std::vector<LinePoint> points;
    int own_time = RACING_LINE_EMPTY_TIME;
    int two_segment_time = RACING_LINE_EMPTY_TIME;
    int runs = 0, failures = 0;
    int own_time_sum = 0, two_segment_sum = 0;
};
// One designed loop's lines, one per store segment.
typedef std::vector<BuiltLine> LineSet;
// The loops of a track for one skill, side by side: loop k's lines go into slot k of their segments.
typedef std::vector<LineSet> LineLoops;
// The lateral offsets of the designed loops (feet to the left of the centre line), in slot order;
// the first segment also has a line from every start place, after them, each coming over to a loop.
enum { LINE_LOOPS = 5 };
extern const float k_loop_offsets[LINE_LOOPS];

enum { BUILT_LINE_RUNS = 5 };

// How a skill rides the designed loop.
struct SkillPace {
    float top_speed;  // ft/s
    float corner;     // the share of the grip-limited corner speed
    float accelerate; // ft/s^2
    float brake;      // ft/s^2
};
extern const SkillPace k_skill_paces[3];

// The designed lines of one skill on the loaded track of the plan's design along the loop offset feet
// to the left of its centre line, starting start_offset feet to the left: the lines of the first
// `segments` - 1 store segments (every segment's for segments = 2 N, N the gates of a lap), times in ticks (the first segment's time
// includes the wait for a gate drop 14 s in), runs BUILT_LINE_RUNS, failures 0. False with a message
// when a segment gets no point or a line does not flow into the next.
bool lines_design(const TrackPlan &plan, int skill, float start_offset, float offset, int segments, LineSet *lines);
// Sets the counters of a line as BUILT_LINE_RUNS clean runs in its own time.
void lines_mark_proven(BuiltLine *line);
// Fills the racing-line store with the loops (the store emptied first; ids as a file load gives them).
void lines_put_in_store(const LineLoops &loops);
// The store's first `loops` slots of every segment as loops.
LineLoops lines_from_store(int loops);
// The store's whole text as the lines file holds it.
std::string lines_file_text();
// False with a message naming the segment when some line does not flow into the next one.
bool lines_continue(const LineSet &lines, const char *what);

// Races computer riders of the skill along the store's lines in the headless harness with learning on
// until each has passed the given number of lap-sequence positions, and returns, per store segment,
// every clean stretch a bike rode (points every quarter second, the time it took).
std::vector<std::vector<BuiltLine>> lines_ride(int skill, int riders, int positions, int seed);
