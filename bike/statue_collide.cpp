// Riders against the statues near them, gathered through the statue grid.
#include "bike/statue_collide.h"

#include "bike/bike.h"
#include "bike/crash.h"
#include "core/globals.h"
#include "track/objects.h"
#include "track/statue_grid.h"
#include "bike/crash_internal.h"

#include <cstdint>

void track_collide_rider(Bike *bike)
{
    static const float k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!bike)
        return;
    bike_collide_ground(bike);
    const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
    const GrowArray *candidates = statue_grid_gather((float)p[0], (float)p[2]);
    const int32_t *index = (const int32_t *)candidates->data;
    for (int n = 0; n < candidates->count; n++) {
        // The grid may be stale after a change of the statue list: such entries are passed over.
        Statue *s = (Statue *)grow_array_at(&g_statues, index[n]);
        if (!s || !s->shape)
            continue;
        const float position[3] = {s->x, s->y, s->z};
        const float *rotation = s->facing != 0.0f ? k_identity : s->orientation;
        if (bike_collide_object(bike, s->shape, nullptr, position, rotation))
            s->last_hit_tick = g_tick;
    }
}
