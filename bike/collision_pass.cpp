// The collision pass of a race tick: riders against the ground and statues, then the pairs fastest
// first.
#include "bike/collision_pass.h"
#include "bike/collision_pass_internal.h"

#include "bike/bike.h"
#include "bike/bike_startup.h"
#include "bike/crash.h"
#include "bike/statue_collide.h"
#include "bike/step_internal.h"
#include "core/core.h"
#include "bike/crash_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct Ordered {
    Bike *bike;
    float speed2;
    int index;
    BikeSphere sphere; // the frame's position and bike_bounding_radius, with the margin of bike_collide_bikes
};

// The spheres of two bikes apart: bike_collide_bikes would find nothing. Each bike's sphere is taken
// once a tick here rather than once a pair.
bool apart(const BikeSphere &a, const BikeSphere &b)
{
    V3 d = V3{b.x, b.y, b.z} - V3{a.x, a.y, a.z};
    float r = a.radius + b.radius;
    float dd = bike_dot(d, d);
    return !(dd < r * r) && std::isfinite(dd);
}

// Centres and radii beyond this stand for bikes flung far out: their squared distances could pass the
// float range, so they are paired with every bike rather than swept.
const float k_sweep_limit = 1e15f;

bool sweepable(const BikeSphere &s)
{
    return std::fabs(s.x) < k_sweep_limit && std::fabs(s.y) < k_sweep_limit && std::fabs(s.z) < k_sweep_limit &&
           s.radius >= 0 && s.radius < k_sweep_limit;
}

enum { PAIR_WORDS = (BIKE_PASS_MAX_BIKES + 63) / 64 };
using PairRows = uint64_t[BIKE_PASS_MAX_BIKES][PAIR_WORDS];

void mark_pair(PairRows &rows, int a, int b)
{
    int i = a < b ? a : b, k = a < b ? b : a;
    rows[i][k / 64] |= (uint64_t)1 << (k % 64);
}

} // namespace

int bike_pass_meeting_pairs(const BikeSphere *spheres, int n, int *out)
{
    // Bit k of row i: the pair (i, k) may meet. A sweep along x over the spheres sorted by the x of
    // their centres finds every pair closer in x than their radii together, which takes in every pair
    // that is not apart: a squared distance below the squared radii needs |dx| below the radii, and the
    // float steps of both keep that. A sphere not fit for the sweep (a centre or radius not finite, or
    // far out) may meet every other.
    static PairRows rows;
    n = n < 0 ? 0 : n > BIKE_PASS_MAX_BIKES ? BIKE_PASS_MAX_BIKES : n;
    memset(rows, 0, sizeof(uint64_t) * PAIR_WORDS * (size_t)n);
    int by_x[BIKE_PASS_MAX_BIKES], swept = 0;
    float widest = 0;
    for (int i = 0; i < n; i++) {
        if (sweepable(spheres[i])) {
            by_x[swept++] = i;
            widest = spheres[i].radius > widest ? spheres[i].radius : widest;
        } else {
            for (int k = 0; k < n; k++)
                if (k != i)
                    mark_pair(rows, i, k);
        }
    }
    std::sort(by_x, by_x + swept, [spheres](int a, int b) { return spheres[a].x < spheres[b].x; });
    for (int a = 0; a < swept; a++) {
        const BikeSphere &p = spheres[by_x[a]];
        for (int b = a + 1; b < swept; b++) {
            const BikeSphere &q = spheres[by_x[b]];
            float dx = q.x - p.x;
            if (!(dx < p.radius + widest))
                break; // every sphere further on is further away in x
            if (dx < p.radius + q.radius)
                mark_pair(rows, by_x[a], by_x[b]);
        }
    }
    // The pairs kept, in the order of every pair (i, then k), without those apart.
    int count = 0;
    for (int i = 0; i < n; i++)
        for (int w = 0; w < PAIR_WORDS; w++)
            for (uint64_t bits = rows[i][w]; bits; bits &= bits - 1) {
                int k = w * 64 + __builtin_ctzll(bits);
                if (!apart(spheres[i], spheres[k]))
                    out[count++] = i * BIKE_PASS_MAX_BIKES + k;
            }
    return count;
}

int bike_collision_pass_flags(Bike *const *bikes, int count, int flags)
{
    if (!bike_started()) {
        print_message("bike_collision_pass: bike_startup has not run");
        return 0;
    }
    Ordered order[BIKE_PASS_MAX_BIKES];
    int n = 0;
    count = count > BIKE_PASS_MAX_BIKES ? BIKE_PASS_MAX_BIKES : count;
    for (int i = 0; i < count; i++) {
        if (!bikes[i])
            continue;
        track_collide_rider(bikes[i]);
        V3 v = body_velocity(bikes[i]->bodies[BIKE_FRAME]);
        float r = bike_bounding_radius(bikes[i]);
        V3 c = body_position(bikes[i]->bodies[BIKE_FRAME]);
        order[n++] = Ordered{bikes[i], bike_dot(v, v), i, BikeSphere{c.x, c.y, c.z, r * 1.001f + 0.005f}};
    }
    if (flags & BIKE_PASS_NO_PAIRS)
        return 0;
    std::sort(order, order + n, [](const Ordered &a, const Ordered &b) {
        return a.speed2 != b.speed2 ? a.speed2 > b.speed2 : a.index < b.index;
    });
    int touched = 0;
    if (flags & BIKE_PASS_NO_BOUNDING) {
        for (int i = 0; i < n; i++)
            for (int k = i + 1; k < n; k++)
                touched += bike_collide_bikes_unbounded(order[i].bike, order[k].bike, 0) != 0;
        return touched;
    }
    BikeSphere spheres[BIKE_PASS_MAX_BIKES];
    for (int i = 0; i < n; i++)
        spheres[i] = order[i].sphere;
    static int pairs[BIKE_PASS_MAX_BIKES * (BIKE_PASS_MAX_BIKES - 1) / 2];
    int meeting = bike_pass_meeting_pairs(spheres, n, pairs);
    for (int p = 0; p < meeting; p++) {
        int i = pairs[p] / BIKE_PASS_MAX_BIKES, k = pairs[p] % BIKE_PASS_MAX_BIKES;
        touched += bike_collide_bikes(order[i].bike, order[k].bike, 0) != 0;
    }
    return touched;
}

int bike_collision_pass(Bike *const *bikes, int count)
{
    return bike_collision_pass_flags(bikes, count, 0);
}
