// Dirt displacement: the oldest slip marks behind a bike each move a little ground from the mark to a
// point against the force the tyre put there, by the erosion amount of the run options.
#include "bike/roost.h"

#include "core/globals.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "bike/roost_internal.h"

#include <cmath>

namespace {

// Moves the dirt of one mark, or nothing when its target lies too steeply uphill.
void displace_mark(Terrain *t, const SlipMark &m)
{
    const float *erode = t->erode[terrain_tile_at(t, m.x, m.z)];
    float b = std::sqrt(m.slip_x * m.slip_x + m.slip_z * m.slip_z);
    if (!(b > 0.0f) || !std::isfinite(b))
        return;
    float g = roost_ramp(b, erode[ERODE_LOWER], erode[ERODE_UPPER]) * erode[ERODE_DISPLACEMENT];
    float tx = m.x - m.slip_x / b * g;
    float tz = m.z - m.slip_z / b * g;
    float rise = terrain_height_at(t, tx, tz) - terrain_height_at(t, m.x, m.z);
    if (!(rise <= g * erode[ERODE_MAX_SLOPE]))
        return;
    float a = g_run_options.erosion * 0.00048828125f * erode[ERODE_DEPTH];
    terrain_relight_area(t, m.x, m.z, erode[ERODE_RADIUS], -a);
    terrain_relight_area(t, tx, tz, erode[ERODE_RADIUS], a);
}

} // namespace

void bike_displace_dirt(Bike *bike)
{
    Terrain *t = g_terrain;
    if (!bike || !t || !t->heights || !t->tilemap)
        return;
    record_wheel_slip(bike, &bike->front_contact);
    record_wheel_slip(bike, &bike->rear_contact);
    const dReal *frame = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
    float fx = (float)frame[0], fz = (float)frame[2];
    for (int n = 0; n < ROOST_DISPLACE_MARKS; n++) {
        if (bike->slip_head == bike->slip_tail)
            break;
        const SlipMark &m = bike->slip_marks[bike->slip_head & (BIKE_SLIP_MARKS - 1)];
        float dx = m.x - fx, dz = m.z - fz;
        if (dx * dx + dz * dz < ROOST_MARK_CLEARANCE * ROOST_MARK_CLEARANCE)
            break;
        bike->slip_head = (bike->slip_head + 1) & (BIKE_SLIP_MARKS - 1);
        displace_mark(t, m);
    }
}
