// The ground under a placed object: g_terrain when a terrain is loaded, else flat ground at height 0
// (the tools read and write object files without a terrain).
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/terrain.h"

#include <cmath>

static bool have_terrain()
{
    return g_terrain && g_terrain->heights && g_terrain->size > 0;
}

float objects_ground_height(float x, float z)
{
    return have_terrain() ? terrain_height_at(g_terrain, x, z) : 0.0f;
}

void objects_ground_matrix(float *out, float x, float z, float heading)
{
    if (have_terrain()) {
        terrain_aligned_matrix(out, x, z, heading);
        return;
    }
    for (int k = 0; k < 9; k++)
        out[k] = k % 4 == 0 ? 1.0f : 0.0f;
    if (!(heading < STATUE_FACING_HEADING))
        return;
    // The rotation about +y by the heading.
    float c = cosf(heading), s = sinf(heading);
    out[0] = c;
    out[2] = s;
    out[6] = -s;
    out[8] = c;
}

float objects_world_size()
{
    return have_terrain() ? g_terrain->world_size : 0.0f;
}
