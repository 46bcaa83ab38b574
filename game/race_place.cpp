// Where the riders stand at the start, and the drop of a bike onto the ground there.
#include "game/race_start_internal.h"

#include "bike/body_set.h"
#include "bike/crash.h"
#include "bike/wheel_contact.h"
#include "bike/physics.h"
#include "track/terrain.h"

#include <cmath>
#include <initializer_list>

void race_start_place(int p, float *x, float *z, float *heading)
{
    const TrackTiming &t = g_track_timing;
    int n = t.start_gate_count;
    if (n <= 0) {
        float half = g_terrain ? g_terrain->world_size / 2 : 0.0f;
        *x = 5.0f * (float)p + half;
        *z = half;
        *heading = 0;
        return;
    }
    int g = p % n, row = p / n;
    float a = t.start_gate_angle[g];
    float back = 10.0f * ((float)row + 0.0625f);
    *x = t.start_gate_position[g][0] + back * sinf(a);
    *z = t.start_gate_position[g][2] + back * cosf(a);
    *heading = a;
}

namespace {

// The grid index of a coordinate, truncated toward zero and clamped to the grid.
int grid_index(float v, float spacing, int size)
{
    double i = (double)v / (double)spacing;
    if (!(i > 0))
        return 0;
    return i >= (double)(size - 1) ? size - 1 : (int)i;
}

// The bike's height in its rest pose: from the bottom of its lower tyre to its highest body.
float rest_height(Bike *bike)
{
    bike_reset(bike);
    float top = -1e30f, bottom = 1e30f;
    for (dBodyID body : bike->bodies)
        top = fmaxf(top, (float)dBodyGetPosition(body)[1]);
    for (const WheelContact *w : {&bike->front_contact, &bike->rear_contact})
        bottom = fminf(bottom, (float)dBodyGetPosition(w->body)[1] - w->ring_radius - w->tube_radius);
    return top - bottom;
}

} // namespace

void race_drop_onto_ground(Bike *bike, float x, float z, float heading)
{
    const Terrain *t = g_terrain;
    float h = 0, top = 0;
    if (t && t->heights && t->size > 0) {
        int i = grid_index(x, t->spacing, t->size), k = grid_index(z, t->spacing, t->size);
        h = t->heights[(size_t)i + (size_t)t->size * (size_t)k];
        top = t->max_height;
    }
    top += rest_height(bike);
    for (;;) {
        bike_reset(bike);
        bike_rotate(bike, 0, 1, 0, heading);
        bike_move(bike, x, h, z);
        int touching = bike_collide_ground(bike);
        dJointGroupEmpty(g_physics.contacts);
        if (!touching || !std::isfinite(h) || h > top)
            return;
        h += 0.25f;
    }
}
