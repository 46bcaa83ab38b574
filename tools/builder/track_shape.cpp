// The shape of a track: the loop's centre line of straights and arcs round the design's corners, the groomed
// grade under it, banking from its curvature, the jumps and whoops along it, and the height field in
// which the riding surface meets the natural ground over the edge blend.
#include "tools/builder/track_build_internal.h"

#include <cmath>
#include <cstdio>

namespace {

const float k_pad_taper = 40.0f; // feet over which the start pad narrows to the track
const float k_bank_gain = 16.0f; // banking slope per unit of curvature (1/ft)
// Reached at a radius of 16 / 0.5 = 32 ft. A 40 ft corner has curvature 0.025 and banks at 0.4,
// and tighter corners than 32 ft bank no steeper.
const float k_bank_max = 0.5f;
const float k_berm_lip = 3.0f;   // feet past the edge that the banking still rises

float distance(float ax, float az, float bx, float bz)
{
    const float dx = bx - ax, dz = bz - az;
    return std::sqrt(dx * dx + dz * dz);
}

// The loop as a dense polyline: from the exit of the last corner, each corner's straight approach
// and then its arc of the corner's radius, tangent to both sides. control_s gets the s at which each
// corner's arc begins. False when two corners' arcs do not fit on the side between them.
bool build_centre_points(const TrackDesign &d, TrackPlan *plan)
{
    const int n = (int)d.control.size();
    std::vector<TrackPoint> entry((size_t)n), exit((size_t)n);
    std::vector<std::vector<TrackPoint>> arcs((size_t)n);
    std::vector<float> reach((size_t)n);
    for (int i = 0; i < n; i++) {
        const TrackPoint &p0 = d.control[(size_t)((i + n - 1) % n)], &p = d.control[(size_t)i],
                         &p1 = d.control[(size_t)((i + 1) % n)];
        // Neighbouring control points must not coincide, since the directions below divide by
        // these side lengths.
        const float la = distance(p0.x, p0.z, p.x, p.z), lb = distance(p.x, p.z, p1.x, p1.z);
        const float ax = (p.x - p0.x) / la, az = (p.z - p0.z) / la, bx = (p1.x - p.x) / lb, bz = (p1.z - p.z) / lb;
        const float cross = ax * bz - az * bx, turn = std::fabs(track_atan2(cross, ax * bx + az * bz));
        const float half = 0.5f * turn, r = p.radius;
        // Distance from the control point back to where the arc touches each side, r * tan(turn /
        // 2). A right-angle corner of radius 40 starts its arc 40 ft before the control point and
        // ends it 40 ft after.
        const float t = r * track_sin(half) / track_cos(half);
        reach[(size_t)i] = t;
        entry[(size_t)i] = {p.x - ax * t, p.z - az * t, 0};
        exit[(size_t)i] = {p.x + bx * t, p.z + bz * t, 0};
        // Towards the inside of the turn: the left of the approach for a left turn (cross < 0).
        const float nx = cross < 0.0f ? az : -az, nz = cross < 0.0f ? -ax : ax;
        const float cx = entry[(size_t)i].x + nx * r, cz = entry[(size_t)i].z + nz * r;
        // Chords of at most half a foot: a right angle at radius 40 is 62.8 ft of arc, so 126
        // steps.
        const int steps = (int)std::ceil(r * turn / 0.5f);
        for (int k = 1; k <= steps; k++) {
            const float phi = turn * (float)k / (float)steps;
            const float c = track_cos(phi), s = track_sin(phi);
            // From the arc's centre, -n points at the entry and a is the direction of travel
            // there, so phi = 0 would give the entry and phi = turn gives the exit. The entry is
            // added separately, which is why k starts at 1.
            arcs[(size_t)i].push_back({cx - nx * r * c + ax * r * s, cz - nz * r * c + az * r * s, 0});
        }
        // With no turn or no radius t is 0 and entry and exit are both the control point.
        // Repeating it makes a segment of zero length, which the resampling below allows for.
        if (steps == 0)
            arcs[(size_t)i].push_back(exit[(size_t)i]);
    }
    for (int i = 0; i < n; i++) {
        const TrackPoint &p = d.control[(size_t)i], &p1 = d.control[(size_t)((i + 1) % n)];
        // Both arcs take their tangent length out of the same side: reaches of 40 and 50 ft cannot
        // share an 80 ft side. Equal lengths pass and leave no straight between the arcs.
        if (reach[(size_t)i] + reach[(size_t)((i + 1) % n)] > distance(p.x, p.z, p1.x, p1.z)) {
            fprintf(stderr, "kv_build_data: the corners %d and %d of %s do not fit\n", i, (i + 1) % n, d.folder);
            return false;
        }
    }
    // This point is s = 0. The last corner's arc ends on it again, so the polyline closes and its
    // final entry in along is the full lap.
    std::vector<TrackPoint> dense = {exit[(size_t)(n - 1)]};
    std::vector<float> along = {0.0f};
    plan->control_s.assign((size_t)n, 0.0f);
    auto add = [&](const TrackPoint &q) {
        along.push_back(along.back() + distance(dense.back().x, dense.back().z, q.x, q.z));
        dense.push_back(q);
    };
    for (int i = 0; i < n; i++) {
        add(entry[(size_t)i]);
        // Must be read after the entry is added and before the arc is, or the mark would lie at
        // the wrong end of the straight or the corner.
        plan->control_s[(size_t)i] = along.back();
        for (const TrackPoint &q : arcs[(size_t)i])
            add(q);
    }
    const float total = along.back();
    // Rounded down: a lap of 1000.7 ft at a step of 2 gives 500 samples and a length of 1000, with
    // the last gap 2.7 ft wide.
    const int count = (int)(total / plan->step);
    plan->centre.assign((size_t)count, CentreSample{});
    size_t j = 0;
    for (int i = 0; i < count; i++) {
        const float s = (float)i * plan->step;
        // s only grows, so j moves forward and the whole resampling is one pass over the polyline.
        // The bound keeps j + 1 a valid index.
        while (j + 2 < along.size() && along[j + 1] < s)
            j++;
        const float span = along[j + 1] - along[j];
        const float f = span > 0.0f ? track_clamp((s - along[j]) / span, 0.0f, 1.0f) : 0.0f;
        plan->centre[(size_t)i].x = track_mix(dense[j].x, dense[j + 1].x, f);
        plan->centre[(size_t)i].z = track_mix(dense[j].z, dense[j + 1].z, f);
    }
    // The samples are plan.step apart except the last gap, which closes the loop: the length is
    // taken as count * step so that s wraps evenly.
    plan->length = (float)count * plan->step;
    return true;
}

// Box filter of radius r samples over the loop, applied twice.
void smooth_loop(std::vector<float> *values, int r)
{
    const int n = (int)values->size();
    if (r <= 0 || n == 0)
        return;
    for (int pass = 0; pass < 2; pass++) {
        std::vector<float> out((size_t)n);
        double sum = 0.0;
        // The double modulo brings negative indices back into the loop, and also lets a window
        // wider than the loop count samples more than once.
        for (int k = -r; k <= r; k++)
            sum += (*values)[(size_t)(((k % n) + n) % n)];
        for (int i = 0; i < n; i++) {
            out[(size_t)i] = (float)(sum / (double)(2 * r + 1));
            // The window slides by one: the sample entering on the right is added and the one
            // leaving on the left is dropped, so the cost does not depend on r. The sum is a
            // double to keep rounding small over a long loop.
            sum += (*values)[(size_t)((i + r + 1) % n)];
            sum -= (*values)[(size_t)(((i - r) % n + n) % n)];
        }
        *values = out;
    }
}

// Share of the start pad at s: 1 from pad_back feet before s = 0 to pad_front feet after it,
// easing to 0 over k_pad_taper at either end. It drives both the extra width and the removal of
// banking.
float pad_weight(const TrackDesign &d, const TrackPlan &plan, float s)
{
    float u = track_plan_wrap(plan, s);
    // Makes u a signed distance from s = 0, so that the pad can straddle the seam: on a 1000 ft
    // loop s = 990 becomes -10.
    if (u > 0.5f * plan.length)
        u -= plan.length;
    return track_smoothstep((u + d.pad_back + k_pad_taper) / k_pad_taper) *
           (1.0f - track_smoothstep((u - d.pad_front) / k_pad_taper));
}

// Works in whole passes because each needs its neighbours finished: directions first, then
// curvature from the differences between them, then smoothing, then banking. The plan's length
// must already be set, as pad_weight wraps by it.
void build_directions(const TrackDesign &d, TrackPlan *plan)
{
    const int n = (int)plan->centre.size();
    for (int i = 0; i < n; i++) {
        const CentreSample &a = plan->centre[(size_t)((i + n - 1) % n)], &b = plan->centre[(size_t)((i + 1) % n)];
        const float len = distance(a.x, a.z, b.x, b.z);
        plan->centre[(size_t)i].tx = len > 0.0f ? (b.x - a.x) / len : 1.0f;
        plan->centre[(size_t)i].tz = len > 0.0f ? (b.z - a.z) / len : 0.0f;
    }
    std::vector<float> curvature((size_t)n), grade((size_t)n);
    for (int i = 0; i < n; i++) {
        const CentreSample &a = plan->centre[(size_t)((i + n - 1) % n)], &b = plan->centre[(size_t)((i + 1) % n)];
        const CentreSample &c = plan->centre[(size_t)i];
        // Turning to the left (towards (tz, -tx)) counts positive.
        curvature[(size_t)i] = ((b.tx - a.tx) * c.tz - (b.tz - a.tz) * c.tx) / (2.0f * plan->step);
        grade[(size_t)i] = track_natural_height(d, c.x, c.z);
    }
    // A straight meets an arc with a jump in curvature. Averaging 12 ft to either side, twice,
    // makes the banking build up before the corner and run out after it instead of forming a step.
    smooth_loop(&curvature, (int)(12.0f / plan->step));
    smooth_loop(&grade, (int)(d.grade_window / plan->step));
    for (int i = 0; i < n; i++) {
        CentreSample &c = plan->centre[(size_t)i];
        // Takes the banking off the start pad, so the ground is level across it even where the
        // smoothed curvature of a nearby corner reaches in.
        const float straight = 1.0f - pad_weight(d, *plan, (float)i * plan->step);
        c.bank = track_clamp(curvature[(size_t)i] * k_bank_gain, -k_bank_max, k_bank_max) * straight;
        c.grade = grade[(size_t)i];
    }
}

// Height a single feature adds at s. The distance u is measured forwards from the feature's start
// and wraps, so a point just before the start has u near the full lap and gets 0, and a feature
// may run across s = 0.
float feature_height(const TrackPlan &plan, const TrackFeature &f, float s)
{
    const float u = track_plan_ahead(plan, track_mark_s(plan, f.start), s);
    switch (f.kind) {
    case FEATURE_TABLE:
        if (u > f.up + f.top + f.down)
            return 0.0f;
        // With up 20, top 30 and down 20, u = 10 gives half the height, u = 35 all of it and u =
        // 60 half again.
        if (u < f.up)
            return f.height * track_smoothstep(u / f.up);
        if (u < f.up + f.top)
            return f.height;
        return f.height * (1.0f - track_smoothstep((u - f.up - f.top) / f.down));
    case FEATURE_WHOOPS:
    case FEATURE_ROLLER: {
        // For whoops and rollers up is the length of one whole bump, not of its rising side, and
        // must not be zero.
        const int count = f.kind == FEATURE_WHOOPS ? f.count : 1;
        if (u >= f.up * (float)count)
            return 0.0f;
        const float t = u / f.up - std::floor(u / f.up);
        // The factor 16 makes the peak exactly height at t = 0.5. Height and slope are both 0 at t
        // = 0 and 1, so consecutive whoops join without a crease.
        return f.height * 16.0f * t * t * (1.0f - t) * (1.0f - t);
    }
    }
    return 0.0f;
}

// For every height sample, the nearest point of the loop within the edge blend.
void build_nearest(const TrackDesign &d, TrackPlan *plan)
{
    const int S = plan->size, n = (int)plan->centre.size();
    const float sp = d.spacing;
    // Squared distances, while near_l holds signed plain ones. Grid points that no segment reaches
    // keep k_track_far in near_l, which build_heights and others test for.
    std::vector<float> best((size_t)S * (size_t)S, k_track_far);
    plan->near_s.assign(best.size(), 0.0f);
    plan->near_l.assign(best.size(), k_track_far);
    for (int i = 0; i < n; i++) {
        const CentreSample &a = plan->centre[(size_t)i], &b = plan->centre[(size_t)((i + 1) % n)];
        const float s0 = (float)i * plan->step;
        // Goes slightly past the blend's outer edge. Grid points in that margin get a valid near_s
        // and are then mixed fully to the natural ground.
        const float reach = track_half_width_at(d, *plan, s0) + d.blend + 2.0f * plan->step;
        const float ex = b.x - a.x, ez = b.z - a.z, e2 = ex * ex + ez * ez;
        // The segment's bounding box widened by reach, clamped so that a loop near the border does
        // not index outside the grid.
        const int x0 = (int)track_clamp(std::floor((std::fmin(a.x, b.x) - reach) / sp), 0.0f, (float)(S - 1));
        const int x1 = (int)track_clamp(std::ceil((std::fmax(a.x, b.x) + reach) / sp), 0.0f, (float)(S - 1));
        const int z0 = (int)track_clamp(std::floor((std::fmin(a.z, b.z) - reach) / sp), 0.0f, (float)(S - 1));
        const int z1 = (int)track_clamp(std::ceil((std::fmax(a.z, b.z) + reach) / sp), 0.0f, (float)(S - 1));
        for (int gz = z0; gz <= z1; gz++)
            for (int gx = x0; gx <= x1; gx++) {
                const float px = (float)gx * sp, pz = (float)gz * sp;
                float t = e2 > 0.0f ? ((px - a.x) * ex + (pz - a.z) * ez) / e2 : 0.0f;
                t = track_clamp(t, 0.0f, 1.0f);
                const float qx = a.x + ex * t, qz = a.z + ez * t;
                const float dx = px - qx, dz = pz - qz, d2 = dx * dx + dz * dz;
                const size_t at = (size_t)gx + (size_t)S * (size_t)gz;
                // The box's corners lie further off than reach, hence the second test. On equal
                // distances the earlier segment stays.
                if (d2 >= best[at] || d2 > reach * reach)
                    continue;
                best[at] = d2;
                // The closing segment is longer than a step but is still counted as one, so s ends
                // at the plan's length, which track_plan_at wraps to 0.
                plan->near_s[at] = s0 + t * plan->step;
                // Left of the direction of travel (tz, -tx) is positive.
                const float side = dx * a.tz - dz * a.tx;
                plan->near_l[at] = side >= 0.0f ? std::sqrt(d2) : -std::sqrt(d2);
            }
    }
}

// Needs near_s and near_l from build_nearest, and the grade and banking that track_surface_height
// reads through the plan.
void build_heights(const TrackDesign &d, TrackPlan *plan)
{
    const int S = plan->size;
    plan->heights.assign((size_t)S * (size_t)S, 0.0f);
    for (int gz = 0; gz < S; gz++)
        for (int gx = 0; gx < S; gx++) {
            const size_t at = (size_t)gx + (size_t)S * (size_t)gz;
            const float natural = track_natural_height(d, (float)gx * d.spacing, (float)gz * d.spacing);
            const float l = plan->near_l[at];
            float h = natural;
            if (l != k_track_far) {
                const float s = plan->near_s[at];
                const float edge = std::fabs(l) - track_half_width_at(d, *plan, s);
                const float surface = track_surface_height(*plan, s, l);
                // With a blend of 20 ft, a point 10 ft past the edge is half riding surface and
                // half natural ground. The surface value there is the one track_surface_height
                // extends beyond the edge.
                h = edge <= 0.0f ? surface : track_mix(surface, natural, track_smoothstep(edge / d.blend));
            }
            plan->heights[at] = h;
        }
}

// The smallest distance between two parts of the loop that lie further apart along it than a few
// track widths (so that neighbouring samples, hairpins included, do not count).
float smallest_gap(const TrackDesign &d, const TrackPlan &plan)
{
    const int n = (int)plan.centre.size();
    const float apart = 6.0f * (d.half_width + d.blend);
    const int skip = (int)(apart / plan.step);
    float gap2 = k_track_far;
    // The upper bound on j leaves out pairs that are close the other way round, through s = 0.
    // Taking every second sample quarters the work and makes the gap accurate only to about the
    // sample spacing. If the loop is too short for such pairs, the far value stays.
    for (int i = 0; i < n; i += 2)
        for (int j = i + skip; j < n && j < i + n - skip; j += 2) {
            const float dx = plan.centre[(size_t)i].x - plan.centre[(size_t)j].x;
            const float dz = plan.centre[(size_t)i].z - plan.centre[(size_t)j].z;
            const float d2 = dx * dx + dz * dz;
            if (d2 < gap2)
                gap2 = d2;
        }
    return std::sqrt(gap2);
}

} // namespace

float track_plan_wrap(const TrackPlan &plan, float s)
{
    // floor also handles negative s: -10 on a 1000 ft loop gives 990. For a tiny negative s
    // rounding can give the length itself, which the next line turns into 0 to keep the result
    // below the length.
    float w = s - std::floor(s / plan.length) * plan.length;
    return w >= plan.length ? 0.0f : w;
}

// Distance from a to b in the direction of travel, not the shorter way: from 990 to 20 on a 1000
// ft loop is 30, and from 20 to 990 is 970.
float track_plan_ahead(const TrackPlan &plan, float a, float b)
{
    return track_plan_wrap(plan, b - a);
}

// mark.at indexes the design's corners and the offset counts from the start of that corner's arc;
// a negative one lies on the approach.
float track_mark_s(const TrackPlan &plan, const TrackMark &mark)
{
    return track_plan_wrap(plan, plan.control_s[(size_t)mark.at] + mark.offset);
}

CentreSample track_plan_at(const TrackPlan &plan, float s)
{
    const int n = (int)plan.centre.size();
    const float u = track_plan_wrap(plan, s) / plan.step;
    const int i = (int)u % n;
    const float f = u - std::floor(u);
    const CentreSample &a = plan.centre[(size_t)i], &b = plan.centre[(size_t)((i + 1) % n)];
    CentreSample c;
    c.x = track_mix(a.x, b.x, f);
    c.z = track_mix(a.z, b.z, f);
    c.grade = track_mix(a.grade, b.grade, f);
    c.bank = track_mix(a.bank, b.bank, f);
    const float tx = track_mix(a.tx, b.tx, f), tz = track_mix(a.tz, b.tz, f);
    // A mix of two unit vectors is shorter than 1 between them, so it is scaled back; callers use
    // it to step sideways by feet.
    const float len = std::sqrt(tx * tx + tz * tz);
    c.tx = len > 0.0f ? tx / len : a.tx;
    c.tz = len > 0.0f ? tz / len : a.tz;
    return c;
}

float track_half_width_at(const TrackDesign &d, const TrackPlan &plan, float s)
{
    return track_mix(d.half_width, d.pad_half_width, pad_weight(d, plan, s));
}

float track_natural_height(const TrackDesign &d, float x, float z)
{
    const unsigned salt = d.salt;
    if (d.ground == GROUND_FIELD) {
        // Half the side of the height field, 2 << level cells, which must agree with the size set
        // in track_plan_build.
        const float half = 0.5f * d.spacing * (float)(2 << d.level);
        // Square rings: 0 at the middle, 1 at the border. The mound starts at 0.84 and so rims the
        // field on all four sides.
        const float r = std::fmax(std::fabs(x - half), std::fabs(z - half)) / half;
        const float mound = 18.0f * track_smoothstep((r - 0.84f) / 0.16f) * (0.6f + 0.4f * track_noise(x, z, 60, salt + 3));
        return 20.0f + 6.0f * track_noise(x, z, 110, salt) + 2.5f * track_noise(x, z, 45, salt + 1) +
               0.6f * track_noise(x, z, 17, salt + 2) + mound;
    }
    const float dx = (x - 2075.0f) / 1250.0f, dz = (z - 2125.0f) / 1500.0f;
    // Elliptical distance from the valley's middle. The hills begin at r = 0.85 and are full at
    // 1.85, which along x is 1062.5 and 2312.5 ft out.
    const float r = std::sqrt(dx * dx + dz * dz);
    const float rise = track_smoothstep((r - 0.85f) / 1.0f);
    const float hills = 300.0f + 140.0f * track_noise(x, z, 600, salt + 3) + 45.0f * track_noise(x, z, 170, salt + 4) +
                        10.0f * track_noise(x, z, 50, salt + 5);
    return 60.0f + 12.0f * track_noise(x, z, 260, salt) + 4.0f * track_noise(x, z, 90, salt + 1) +
           1.2f * track_noise(x, z, 30, salt + 2) + 0.01f * z + rise * hills;
}

float track_surface_height(const TrackPlan &plan, float s, float l)
{
    const TrackDesign &d = *plan.design;
    const CentreSample c = track_plan_at(plan, s);
    float h = c.grade;
    for (const TrackFeature &f : d.features)
        h += feature_height(plan, f, s);
    const float reach = track_half_width_at(d, plan, s) + k_berm_lip;
    // Holds the banking at its value k_berm_lip past the edge, so it does not keep climbing across
    // the blend.
    const float lc = track_clamp(l, -reach, reach);
    // At bank 0.4 in a left turn, 10 ft to the right (l = -10) rises 4 ft, and 10 ft to the left
    // dips 4 * 0.35 = 1.4 ft.
    float berm = -lc * c.bank; // rises towards the outside of the turn
    if (berm < 0.0f)
        berm *= 0.35f;         // and dips a little less on the inside
    return h + berm;
}

// Fills the plan in an order where each stage reads what the earlier ones stored. The step must be
// set beforehand. The plan keeps a pointer to the design, which has to outlive it, and after a
// false return the plan is only partly usable.
bool track_plan_build(const TrackDesign &design, TrackPlan *plan)
{
    plan->design = &design;
    // One more sample than cells, so both borders are included: level 8 gives 513 samples over 512
    // cells.
    plan->size = 2 * (1 << design.level) + 1;
    if (!build_centre_points(design, plan))
        return false;
    build_directions(design, plan);
    build_nearest(design, plan);
    build_heights(design, plan);
    plan->min_gap = smallest_gap(design, *plan);
    // Room for both half widths and one blend between two stretches: a half width of 15 and a
    // blend of 20 need 50 ft between centre lines.
    const float wanted = 2.0f * design.half_width + design.blend;
    if (plan->min_gap < wanted) {
        fprintf(stderr, "kv_build_data: the loop of %s comes within %.1f ft of itself (at least %.1f wanted)\n",
                design.folder, (double)plan->min_gap, (double)wanted);
        return false;
    }
    const float world = design.spacing * (float)(plan->size - 1);
    for (const CentreSample &c : plan->centre)
        if (c.x < 40.0f || c.z < 40.0f || c.x > world - 40.0f || c.z > world - 40.0f) {
            fprintf(stderr, "kv_build_data: the loop of %s leaves the ground at (%.0f, %.0f)\n", design.folder,
                    (double)c.x, (double)c.z);
            return false;
        }
    return true;
}
