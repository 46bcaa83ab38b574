// The designed racing lines: the loop's centre line smoothed into a path a bike can hold, the speed
// along it from its curvature and the ground's grip (capped, scaled per skill, reached and shed at
// the skill's acceleration and braking), a point riding it tick by tick (leaving the ground where the
// surface falls away faster than it can follow, landing where it meets it again), a line point every
// 32 ticks, cut into one line per timed segment at the timing gates.
#include "tools/builder/lines_build_internal.h"

#include "game/route_planning.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdio>
#include <map>

const float k_loop_offsets[LINE_LOOPS] = {0.0f, 4.0f, -4.0f, 8.0f, -8.0f};

const SkillPace k_skill_paces[3] = {
    {46.0f, 0.62f, 10.0f, 12.0f}, // novice
    {54.0f, 0.72f, 12.0f, 14.0f}, // amateur
    {62.0f, 0.82f, 14.0f, 16.0f}, // expert
};

namespace {

const float k_feature_clear = 20.0f; // feet before and after a jump where the lanes have come together
const float k_lane_taper = 60.0f;    // feet over which they come together
const float k_gate_lanes = 0.5f;     // how far apart they lie at a checkpoint, keeping riders well inside its reach
const float k_merge = 150.0f;       // feet over which a start place's line comes over to its loop
const int k_smooth_radius = 20;   // feet of the box filter (run twice) that rounds the centre line
const float k_frame_height = 2.2f; // the frame above the ground of a bike on its wheels
const float k_wheel_ahead = 2.5f;  // the front wheel ahead of the frame: it crosses the gates
const int k_wait_ticks = 1792;     // the gate drop 14 s after the start, in the first segment's time
const float k_tick = 1.0f / 128.0f;
// A landing that meets the ground faster than this (ft/s, across the surface) is one a bike does not
// ride out: the speed before the take-off is lowered until it lands softly or stays on the ground.
const float k_hard_landing = 12.0f;
const float k_crawl = 12.0f;         // ft/s: a flight that even this slow a bike cannot avoid is let be
const float k_hop_feet = 10.0f;      // a flight shorter than this is a hop over a bump: the speed is lowered
const int k_jump_ticks = 40;         // a flight shorter than this (0.31 s) is a hop, not a jump
const float k_jump_run_up = 120.0f;  // feet before a take-off over which the top speed may rise
const float k_jump_top = 66.0f;      // ft/s: the most a jump is taken at
const float k_run_up = 40.0f;        // feet before a take-off over which the lowered speed holds

struct PathSample {
    float x, z;     // the smoothed centre line
    float ground;   // height under it
    float mu;       // first friction value of its tile
    float kappa;    // curvature, positive to the left
    float along;    // feet from the start of the run
};

// Box filter of radius r, twice; the ends are held.
void smooth(std::vector<float> *v, int r)
{
    const int n = (int)v->size();
    for (int pass = 0; pass < 2; pass++) {
        std::vector<float> out((size_t)n);
        for (int i = 0; i < n; i++) {
            float sum = 0;
            for (int k = -r; k <= r; k++)
                sum += (*v)[(size_t)(i + k < 0 ? 0 : i + k >= n ? n - 1 : i + k)];
            out[(size_t)i] = sum / (float)(2 * r + 1);
        }
        *v = out;
    }
}

// How far apart the lanes may lie at centre-line position s: 1 away from the jumps, whoops and rollers,
// narrowing to 0 within k_feature_clear of one, so that a rider changing lanes there hardly moves, and
// to k_gate_lanes at a checkpoint.
float lane_width_at(const TrackPlan &plan, const std::vector<float> &gates, float s)
{
    float nearest = 1e9f;
    for (const TrackFeature &f : plan.design->features) {
        const float from = track_mark_s(plan, f.start);
        const float length = f.kind == FEATURE_TABLE ? f.up + f.top + f.down
                                                     : f.up * (float)(f.kind == FEATURE_WHOOPS ? f.count : 1);
        const float into = track_plan_ahead(plan, from, s);
        const float before = track_plan_ahead(plan, s, from);
        const float d = into <= length ? 0.0f : std::fmin(into - length, before);
        nearest = std::fmin(nearest, d);
    }
    float gate = 1e9f;
    for (float at : gates)
        gate = std::fmin(gate, std::fmin(track_plan_ahead(plan, at, s), track_plan_ahead(plan, s, at)));
    return std::fmin(track_smoothstep((nearest - k_feature_clear) / k_lane_taper),
                     k_gate_lanes + (1 - k_gate_lanes) * track_smoothstep((gate - k_feature_clear) / k_lane_taper));
}

// The path of the run: from the start on around the loop for length feet, smoothed, lying `offset` feet
// to the left of the centre line, having come over from start_offset within the first k_merge feet.
std::vector<PathSample> run_path(const TrackPlan &plan, float start_s, float length, float start_offset,
                                 float offset)
{
    const int n = (int)plan.centre.size();
    const int first = (int)(track_plan_wrap(plan, start_s) / plan.step);
    const int count = (int)(length / plan.step) + 1;
    const int r = (int)((float)k_smooth_radius / plan.step), margin = 2 * r + 2;
    std::vector<float> xs((size_t)(count + 2 * margin)), zs(xs.size());
    const std::vector<float> gates = track_gate_positions(plan);
    for (int j = -margin; j < count + margin; j++) {
        const CentreSample &c = plan.centre[(size_t)(((first + j) % n + n) % n)];
        const float w = track_smoothstep((float)j * plan.step / k_merge);
        const float s_here = track_plan_wrap(plan, start_s + (float)j * plan.step);
        // To the left of travel, (tz, -tx).
        const float l = track_mix(start_offset, offset * lane_width_at(plan, gates, s_here), w);
        xs[(size_t)(j + margin)] = c.x + c.tz * l;
        zs[(size_t)(j + margin)] = c.z - c.tx * l;
    }
    smooth(&xs, r);
    smooth(&zs, r);
    std::vector<PathSample> path((size_t)count);
    float along = 0;
    for (int j = 0; j < count; j++) {
        const size_t i = (size_t)(j + margin), a = i - 1, b = i + 1;
        PathSample &p = path[(size_t)j];
        p.x = xs[i];
        p.z = zs[i];
        p.ground = terrain_height_at(g_terrain, p.x, p.z);
        p.mu = g_terrain->friction_value[terrain_tile_at(g_terrain, p.x, p.z)][0];
        // Menger curvature of the neighbours; the left of travel (tz, -tx) counts positive.
        const float ax = p.x - xs[a], az = p.z - zs[a];
        const float bx = xs[b] - p.x, bz = zs[b] - p.z;
        const float cx = xs[b] - xs[a], cz = zs[b] - zs[a];
        const float la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz),
                    lc = std::sqrt(cx * cx + cz * cz);
        const float cross = ax * bz - az * bx;
        p.kappa = la > 0 && lb > 0 && lc > 0 ? -2.0f * cross / (la * lb * lc) : 0.0f;
        if (j > 0) {
            const PathSample &q = path[(size_t)j - 1];
            const float dx = p.x - q.x, dz = p.z - q.z;
            along += std::sqrt(dx * dx + dz * dz);
        }
        p.along = along;
    }
    return path;
}

// The speed along the path: the grip-limited corner speed, capped, reached and shed at the skill's
// acceleration and braking, from standing at the start.
// caps: the speed lowered before a landing; tops: the top speed, raised on the run-up to a jump.
std::vector<float> speed_profile(const std::vector<PathSample> &path, const SkillPace &pace,
                                 const std::vector<float> &caps, const std::vector<float> &tops)
{
    const size_t n = path.size();
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++) {
        const float k = std::fabs(path[i].kappa);
        const float corner = k > 1e-6f ? pace.corner * std::sqrt(path[i].mu * 32.0f / k) : tops[i];
        v[i] = std::fmin(std::fmin(corner, tops[i]), caps[i]);
    }
    for (size_t i = n - 1; i-- > 0;) {
        const float ds = path[i + 1].along - path[i].along;
        const float reach = std::sqrt(v[i + 1] * v[i + 1] + 2.0f * pace.brake * ds);
        if (reach < v[i])
            v[i] = reach;
    }
    v[0] = 0;
    for (size_t i = 1; i < n; i++) {
        const float ds = path[i].along - path[i - 1].along;
        const float reach = std::sqrt(v[i - 1] * v[i - 1] + 2.0f * pace.accelerate * ds);
        if (reach < v[i])
            v[i] = reach;
    }
    return v;
}

// Where a fractional path index lies.
struct Place {
    float x, z, ground, speed, kappa;
};

Place place_at(const std::vector<PathSample> &path, const std::vector<float> &v, float u)
{
    const size_t top = path.size() - 1;
    size_t i = (size_t)u;
    if (i >= top)
        i = top - 1;
    const float f = track_clamp(u - (float)i, 0.0f, 1.0f);
    const PathSample &a = path[i], &b = path[i + 1];
    return Place{track_mix(a.x, b.x, f), track_mix(a.z, b.z, f), track_mix(a.ground, b.ground, f),
                 track_mix(v[i], v[i + 1], f), track_mix(a.kappa, b.kappa, f)};
}

// The run ridden tick by tick: a point every 32 ticks into the segment whose end gate lies ahead,
// the tick at which the front wheel crosses each gate.
struct Run {
    std::vector<std::vector<LinePoint>> segments;
    std::vector<int> crossing; // tick of each gate
    // The hard landings: where each flight began and ended (path indices) and the speed at the take-off.
    struct Landing {
        float take_off, landing, take_off_speed, into;
    };
    std::vector<Landing> hard;
};

// Feet of the path between sample i and the next.
float step_at(const std::vector<PathSample> &path, float u)
{
    size_t i = (size_t)u;
    if (i + 1 >= path.size())
        i = path.size() - 2;
    const float d = path[i + 1].along - path[i].along;
    return d > 0.01f ? d : 0.01f;
}

// gates: where each gate stands, as centre-line feet from the start (path sample j lies across the
// centre line from centre sample j, so the gates are met at the same samples on every loop).
Run ride(const std::vector<PathSample> &path, const std::vector<float> &v, const std::vector<float> &gates,
         float centre_step)
{
    Run run;
    run.segments.resize(gates.size());
    run.crossing.assign(gates.size(), -1);
    float u = 0, y = path[0].ground, vy = 0, flight_from = 0, flight_start = 0, flight_speed = 0;
    bool air = false;
    int flight_ticks = 0;
    std::vector<std::pair<size_t, size_t>> in_flight; // the points noted during the current flight
    size_t gate = 0;
    for (int tick = k_wait_ticks; gate < gates.size() && u < (float)(path.size() - 2); tick++) {
        const Place p = place_at(path, v, u);
        const float along = u * centre_step;
        while (gate < gates.size() && along + k_wheel_ahead >= gates[gate])
            run.crossing[gate++] = tick;
        if (gate >= gates.size())
            break;
        if (tick % 32 == 0) {
            const float speed = air ? std::sqrt(p.speed * p.speed + vy * vy) : p.speed;
            const float lean = track_atan2(p.speed * p.speed * p.kappa, 32.0f);
            LinePoint point{p.x, y + k_frame_height, p.z, air ? -speed : speed, lean};
            run.segments[gate].push_back(point);
            if (air)
                in_flight.push_back({gate, run.segments[gate].size() - 1});
        }
        // One tick on: along the ground, or on a ballistic arc once the ground falls away faster than
        // the bike can follow.
        const float speed = p.speed > 1.0f ? p.speed : 1.0f; // off the start at walking pace at least
        const float flown_from = path[(size_t)u].along + (u - (float)(size_t)u) * step_at(path, u);
        u += speed * k_tick / step_at(path, u);
        const float ground = place_at(path, v, u).ground;
        const float ballistic = y + vy * k_tick - 16.0f * k_tick * k_tick;
        if (air || ground < ballistic - 0.02f) {
            if (!air) {
                flight_from = u;
                flight_start = flown_from;
                flight_speed = p.speed;
                flight_ticks = 0;
                in_flight.clear();
            }
            flight_ticks++;
            vy -= 32.0f * k_tick;
            y = ballistic;
            air = y > ground;
            if (!air) {
                // Landing: the speed into the ground, from the slope ahead.
                const float slope = place_at(path, v, u + 1.0f / step_at(path, u)).ground - ground; // per foot
                const float into = (speed * slope - vy) / std::sqrt(1 + slope * slope);
                // Bumps taken in short hops make a bike buck; a hard landing throws it off.
                if ((into > k_hard_landing || flown_from - flight_start < k_hop_feet) && flight_speed > k_crawl)
                    run.hard.push_back(Run::Landing{flight_from, u, flight_speed, into});
                // A hop over a bump is ridden as ground: only a jump's points are marked airborne.
                for (const auto &q : in_flight)
                    if (flight_ticks < k_jump_ticks)
                        run.segments[q.first][q.second].speed = -run.segments[q.first][q.second].speed;
                y = ground;
            }
        } else {
            vy = (ground - y) / k_tick;
            y = ground;
        }
    }
    return run;
}

} // namespace

void lines_mark_proven(BuiltLine *line)
{
    line->runs = BUILT_LINE_RUNS;
    line->failures = 0;
    line->own_time_sum = BUILT_LINE_RUNS * line->own_time;
    line->two_segment_sum = BUILT_LINE_RUNS * line->two_segment_time;
}

bool lines_design(const TrackPlan &plan, int skill, float start_offset, float offset, int segments, LineSet *lines)
{
    const TrackDesign &d = *plan.design;
    const TrackTiming &t = g_track_timing;
    const std::vector<float> gate_s = track_gate_positions(plan);
    const int n = (int)gate_s.size();
    if (t.first_lap_timed != n || t.normal_lap_timed != n) {
        fprintf(stderr, "kv_build_data: the timing of %s is not one lap of %d gates\n", d.folder, n);
        return false;
    }
    // The gates of two laps, unrolled along the run from the start.
    std::vector<float> gates;
    float at = 0, from = d.gate_s;
    for (int lap = 0; lap < 2; lap++)
        for (int k = 0; k < n; k++) {
            float step = track_plan_ahead(plan, from, gate_s[(size_t)k]);
            if (step <= 0.0f)
                step = plan.length;
            at += step;
            from = gate_s[(size_t)k];
            gates.push_back(at);
        }
    segments = segments < 2 * n ? segments : 2 * n;
    gates.resize((size_t)segments);
    at = gates.back();
    const std::vector<PathSample> path = run_path(plan, d.gate_s, at + 200.0f, start_offset, offset);
    const float spacing = plan.step;
    // A hard landing is first met with more speed on the run-up (a jump cleared), and once more speed
    // does not come, or would be too much, with less (the jump rolled).
    std::vector<float> caps(path.size(), 1e9f), tops(path.size(), k_skill_paces[skill].top_speed);
    std::map<int, float> raised; // take-off place (10 ft buckets) -> the take-off speed of the last raise
    Run run;
    for (int tries = 0;; tries++) {
        const std::vector<float> v = speed_profile(path, k_skill_paces[skill], caps, tops);
        run = ride(path, v, gates, plan.step);
        if (run.hard.empty())
            break;
        if (tries == 200) {
            const Run::Landing &h = run.hard[0];
            fprintf(stderr, "kv_build_data: the designed run of %s lands hard %.0f ft along (%.1f ft/s)\n", d.folder,
                    (double)(h.landing * spacing), (double)h.into);
            return false;
        }
        for (const Run::Landing &h : run.hard) {
            const int bucket = (int)(h.take_off * spacing / 10.0f);
            auto at = raised.find(bucket);
            const bool raise = at == raised.end() || (at->second >= 0 && h.take_off_speed > at->second + 0.5f &&
                                                      h.take_off_speed + 3 <= k_jump_top);
            if (raise) {
                raised[bucket] = h.take_off_speed;
                const size_t from = (size_t)std::fmax(h.take_off - k_jump_run_up / spacing, 0.0f);
                for (size_t i = from; i <= (size_t)h.take_off && i < tops.size(); i++)
                    tops[i] = std::fmax(tops[i], h.take_off_speed + 3);
                continue;
            }
            if (at != raised.end() && at->second >= 0) {
                // No faster: back to the skill's top speed, and from now on slower.
                at->second = -1;
                const size_t from = (size_t)std::fmax(h.take_off - k_jump_run_up / spacing, 0.0f);
                for (size_t i = from; i <= (size_t)h.take_off && i < tops.size(); i++)
                    tops[i] = k_skill_paces[skill].top_speed;
            }
            const float cap = std::fmax(h.take_off_speed * 0.92f, k_crawl * 0.92f);
            const size_t from = (size_t)std::fmax(h.take_off - k_run_up / spacing, 0.0f);
            for (size_t i = from; i <= (size_t)h.landing + 1 && i < caps.size(); i++)
                caps[i] = std::fmin(caps[i], cap);
        }
    }
    lines->assign((size_t)(2 * n), BuiltLine{});
    for (int g = 0; g < segments; g++) {
        BuiltLine &line = (*lines)[(size_t)g];
        line.points = run.segments[(size_t)g];
        const int start = g == 0 ? 0 : run.crossing[(size_t)g - 1];
        if (line.points.empty() || run.crossing[(size_t)g] < 0 || start < 0) {
            fprintf(stderr, "kv_build_data: the designed run of %s misses segment %d\n", d.folder, g);
            return false;
        }
        line.own_time = run.crossing[(size_t)g] - start;
    }
    for (int g = 0; g + 1 < segments || (segments == 2 * n && g < segments); g++) {
        const int next = g + 1 < 2 * n ? g + 1 : n;
        BuiltLine &line = (*lines)[(size_t)g];
        line.two_segment_time = line.own_time + (*lines)[(size_t)next].own_time;
        lines_mark_proven(&line);
    }
    if (segments < 2 * n)
        (*lines)[(size_t)segments - 1] = BuiltLine{}; // there only for the time of the segment before
    return segments < 2 * n || lines_continue(*lines, d.folder);
}

bool lines_continue(const LineSet &lines, const char *what)
{
    const int segments = (int)lines.size(), n = segments / 2;
    for (int g = 0; g < segments; g++) {
        const int next = g + 1 < segments ? g + 1 : n;
        const BuiltLine &a = lines[(size_t)g], &b = lines[(size_t)next];
        RacingLine ra{}, rb{};
        ra.points = const_cast<LinePoint *>(a.points.data());
        ra.point_count = (int)a.points.size();
        rb.points = const_cast<LinePoint *>(b.points.data());
        rb.point_count = (int)b.points.size();
        if (!line_continues(&ra, &rb)) {
            for (size_t i = a.points.size() - 3; i < a.points.size(); i++)
                fprintf(stderr, "a %f %f %f %f\n", a.points[i].x, a.points[i].z, a.points[i].speed, a.points[i].lean);
            for (size_t i = 0; i < 2; i++)
                fprintf(stderr, "b %f %f %f %f\n", b.points[i].x, b.points[i].z, b.points[i].speed, b.points[i].lean);
            fprintf(stderr, "kv_build_data: the line of segment %d of %s does not flow into segment %d\n", g, what,
                    next);
            return false;
        }
    }
    return true;
}
