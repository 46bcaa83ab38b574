// What the fuzz targets that put bikes into the world share: ODE and the track and bike folders
// started, and the terrain record sized to level 7 (512 ft) with its grids. Aborts when any of it
// cannot be made.
#pragma once
#include "bike/bike_startup.h"
#include "core/globals.h"
#include "track/terrain.h"
#include "track/track_startup.h"

#include <cstdlib>
#include <ode/ode.h>

inline Terrain *fuzz_start_bike_world()
{
    dInitODE2(0);
    if (!track_startup(0) || !bike_startup())
        abort();
    Terrain *t = g_terrain;
    if (!terrain_set_dimensions(t, 7, 2.0f))
        abort();
    terrain_allocate_grids(t);
    g_tick = 100;
    return t;
}
