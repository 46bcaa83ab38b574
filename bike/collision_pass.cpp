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

namespace {

struct Ordered {
    Bike *bike;
    float speed2;
    int index;
    V3 centre;    // the frame's position
    float radius; // bike_bounding_radius, with the margin of bike_collide_bikes
};

// The spheres of two bikes apart: bike_collide_bikes would find nothing. Each bike's sphere is taken
// once a tick here rather than once a pair.
bool apart(const Ordered &a, const Ordered &b)
{
    V3 d = b.centre - a.centre;
    float r = a.radius + b.radius;
    float dd = bike_dot(d, d);
    return !(dd < r * r) && std::isfinite(dd);
}

} // namespace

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
        order[n++] = Ordered{bikes[i], bike_dot(v, v), i, body_position(bikes[i]->bodies[BIKE_FRAME]),
                             r * 1.001f + 0.005f};
    }
    if (flags & BIKE_PASS_NO_PAIRS)
        return 0;
    std::sort(order, order + n, [](const Ordered &a, const Ordered &b) {
        return a.speed2 != b.speed2 ? a.speed2 > b.speed2 : a.index < b.index;
    });
    int touched = 0;
    for (int i = 0; i < n; i++)
        for (int k = i + 1; k < n; k++) {
            int m;
            if (flags & BIKE_PASS_NO_BOUNDING)
                m = bike_collide_bikes_unbounded(order[i].bike, order[k].bike, 0);
            else
                m = apart(order[i], order[k]) ? 0 : bike_collide_bikes(order[i].bike, order[k].bike, 0);
            touched += m != 0;
        }
    return touched;
}

int bike_collision_pass(Bike *const *bikes, int count)
{
    return bike_collision_pass_flags(bikes, count, 0);
}
