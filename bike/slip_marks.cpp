// Wheel-slip marks: each tick a touching wheel records where it pushed on the ground and how hard,
// in the bike's ring of marks, for the dirt displacement to act on once the bike has left the spot.
#include "bike/roost.h"

#include "track/terrain.h"
#include "bike/roost_internal.h"

#include <cmath>

namespace {

int ring_next(int index)
{
    return (index + 1) & (BIKE_SLIP_MARKS - 1);
}

} // namespace

void record_wheel_slip(Bike *bike, const WheelContact *contact)
{
    if (!bike || !contact || !contact->body || !g_terrain || !g_terrain->tilemap)
        return;
    const ContactState &c = contact->state;
    if (!(c.depth > 0.0f) || ring_next(bike->slip_tail) == bike->slip_head)
        return;
    const float *erode = g_terrain->erode[terrain_tile_at(g_terrain, c.point[0], c.point[2])];
    const dReal *v = dBodyGetLinearVel(contact->body);
    float vx = (float)v[0], vy = (float)v[1], vz = (float)v[2];
    float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
    float u = roost_ramp(speed, erode[ERODE_OFF_SPEED], erode[ERODE_ON_SPEED]);
    SlipMark &mark = bike->slip_marks[bike->slip_tail & (BIKE_SLIP_MARKS - 1)];
    mark.x = c.point[0];
    mark.z = c.point[2];
    mark.slip_x = u * (float)c.feedback.f1[0];
    mark.slip_z = u * (float)c.feedback.f1[2];
    float b2 = mark.slip_x * mark.slip_x + mark.slip_z * mark.slip_z;
    float lower = erode[ERODE_LOWER];
    // A mark at a point that is not finite is never kept (its comparisons fail on the force or below).
    if (b2 > lower * lower && b2 > 1.0f / 1024.0f && std::isfinite(b2) && std::isfinite(mark.x) &&
        std::isfinite(mark.z))
        bike->slip_tail = ring_next(bike->slip_tail);
}
