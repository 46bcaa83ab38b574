// Packing a Bike: its pose, suspension, wheel angles, controls and engine speed read through ODE and
// the Bike record, quantised into 39 bytes; and the race height the vertical position packs against.
#include "bike/packed_state.h"

#include "track/terrain.h"
#include "bike/packed_state_internal.h"

#include <cmath>

float g_race_min_height = 0;

void packed_state_set_race_height(float min_height)
{
    g_race_min_height = std::isfinite(min_height) ? min_height : 0.0f;
}

PackedRanges packed_ranges_of(const Bike *bike)
{
    PackedRanges r;
    r.world_size = g_terrain && std::isfinite(g_terrain->world_size) ? g_terrain->world_size : 0.0f;
    r.min_height = g_race_min_height;
    r.swingarm_travel = bike->info.swingarm_travel;
    r.fork_travel = bike->info.fork_travel;
    r.slide_min = bike->info.rider_slide_min;
    r.slide_max = bike->info.rider_slide_max;
    return r;
}

void bike_pack_state(const Bike *bike, uint8_t out[PACKED_STATE_BYTES])
{
    PackedValues v{};
    const dReal *frame = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
    const dReal *rider = dBodyGetPosition(bike->bodies[BIKE_RIDER]);
    const dReal *frame_q = dBodyGetQuaternion(bike->bodies[BIKE_FRAME]);
    const dReal *rider_q = dBodyGetQuaternion(bike->bodies[BIKE_RIDER]);
    for (int i = 0; i < 3; i++) {
        v.frame_pos[i] = (float)frame[i];
        // The offset in double, then taken as a float like every other quantity.
        v.rider_offset[i] = (float)(rider[i] - frame[i]);
    }
    for (int i = 0; i < 4; i++) {
        v.frame_quat[i] = (float)frame_q[i];
        v.rider_quat[i] = (float)rider_q[i];
    }
    v.steering = (float)dJointGetHingeAngle(bike->joints[BIKE_STEERING]);
    v.swingarm = (float)dJointGetHingeAngle(bike->joints[BIKE_SWINGARM_HINGE]);
    v.fork = (float)dJointGetSliderPosition(bike->joints[BIKE_FORK_SLIDER]);
    v.front_axle = (float)dJointGetHingeAngle(bike->joints[BIKE_FRONT_AXLE]);
    v.rear_axle = (float)dJointGetHingeAngle(bike->joints[BIKE_REAR_AXLE]);
    v.status = packed_status_byte(bike->crash_timer, bike->gear, bike->dab_blend, bike->throttle);
    v.engine_speed = bike->engine_speed;
    const PackedRanges r = packed_ranges_of(bike);
    packed_state_encode(&v, &r, out);
}
