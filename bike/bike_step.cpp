// One tick of bike physics, in its fixed order, and the crash phase of a rider who is down.
#include "bike/bike_step.h"
#include "bike/assists.h"
#include "bike/bike_internal.h"
#include "bike/bike_step_internal.h"
#include "bike/crash.h"
#include "bike/race_link.h"
#include "bike/shape_internal.h"
#include "bike/step_internal.h"

#include "core/globals.h"
#include "bike/assists_internal.h"
#include "bike/crash_internal.h"

namespace {

// The marker latches: once set it stays until bike_reset clears it. It needs more than 2 seconds
// since the gate drop, so riders waiting at the start are not marked, and then a frame speed under
// 5 ft/s, compared squared as 25.
void update_stop_marker(Bike *bike)
{
    if (bike->stop_marker != 0)
        return;
    double h = g_sim_step;
    if (!(g_tick * h > g_bike_race.gate_drop_tick * h + 2.0))
        return;
    V3 v = body_velocity(bike->bodies[BIKE_FRAME]);
    if (bike_dot(v, v) < 25)
        bike->stop_marker = 1;
}

void clear_forces(Bike *bike)
{
    for (dBodyID b : bike->bodies) {
        dBodySetForce(b, 0, 0, 0);
        dBodySetTorque(b, 0, 0, 0);
    }
}

void step_collision_timer(Bike *bike)
{
    float &t = bike->collision_timer;
    // Steps toward 0 by one from either side, and anything within 1 of zero snaps to it, so a
    // fraction cannot swing about zero: 2.5 gives 1.5, 0.5, then 0.
    t = t < -1 ? t + 1 : t > 1 ? t - 1 : 0.0f;
}

void collide_with_rider(Bike *bike, CollisionShape *shape, int body)
{
    CollisionShape *rider = bike->parts.rider_shape;
    if (!shape || !rider)
        return;
    float p[3], r[9], rp[3], rr[9];
    body_pose(bike->bodies[body], p, r);
    body_pose(bike->bodies[BIKE_RIDER], rp, rr);
    collide_shapes(shape, bike->bodies[body], p, r, rider, bike->bodies[BIKE_RIDER], rp, rr, SHAPE_MODE_JOINT);
}

// The rider back on the seat, joined to the frame again.
void put_rider_back(Bike *bike)
{
    const BikeInfo &i = bike->info;
    dBodyID frame = bike->bodies[BIKE_FRAME], rider = bike->bodies[BIKE_RIDER];
    V3 home = body_point(frame, v3(i.rider_pos) - v3(i.frame_pos));
    dBodySetPosition(rider, home.x, home.y, home.z);
    // The pose is set before the joint is attached, so that the joint has no gap to pull closed.
    // The rider's velocity is left as it was.
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dJointAttach(bike->joints[BIKE_RIDER_JOINT], rider, frame);
}

} // namespace

// Runs only while crash_timer is above 0. At 2 ft/s or faster the countdown here stands still and
// the rider is roped to the fork and collides with the bike; below that speed the timer falls by
// one a tick.
void step_crash_phase(Bike *bike)
{
    const BikeInfo &i = bike->info;
    dBodyID rider = bike->bodies[BIKE_RIDER], fork = bike->bodies[BIKE_FORK_UPPER];
    V3 v = body_velocity(rider);
    if (bike_dot(v, v) >= 4) {
        float arm = (i.limb_lengths[0] + i.limb_lengths[1]) * 0.875f;
        rope_constraint(rider, i.shoulder_points[0], fork, i.grip_points[0], arm);
        rope_constraint(rider, i.shoulder_points[1], fork, i.grip_points[1], arm);
        if (bike->crash_timer > 511) {
            const float hip[3] = {0, i.hip_points[1][1], i.hip_points[1][2]};
            const float grip[3] = {0, i.grip_points[1][1], i.grip_points[1][2] + 10};
            rope_constraint(rider, hip, fork, grip, 8.0f);
        }
        collide_with_rider(bike, bike->parts.frame_shape, BIKE_FRAME);
        collide_with_rider(bike, bike->parts.fork_upper_shape, BIKE_FORK_UPPER);
    } else {
        bike->crash_timer -= 1;
    }
    // This test follows the countdown, so a slow rider at 512 drops to 511 and is tethered in the
    // same tick. It takes over where the hip rope above, which needs more than 511, leaves off.
    if (bike->crash_timer < 512)
        tether_rider(bike);
    if (bike->crash_timer == 0)
        put_rider_back(bike);
}

void bike_step(Bike *bike, int simulate)
{
    // Comes before the simulate test because riders who are not simulated need the marker too.
    update_stop_marker(bike);
    if (!simulate) {
        clear_forces(bike);
        return;
    }
    step_collision_timer(bike);
    detect_rider_ejection(bike);
    if (bike->crash_timer > 0)
        step_crash_phase(bike);

    // step_back_up_and_dab may overwrite these inputs for the force steps below, so they are put
    // back afterwards. Otherwise an automatic dab would feed on itself, since auto_dab takes the
    // larger of its own value and bike->dab and could never fade.
    const float dab = bike->dab, front_brake = bike->front_brake, rear_brake = bike->rear_brake;
    step_back_up_and_dab(bike);
    step_seat_springs(bike);
    step_suspension(bike);
    if (!(bike->arcade & 1))
        stability_assist(bike);
    else if (bike->crash_timer < 1)
        step_arcade_steering(bike);
    step_auto_shift(bike);
    step_engine(bike);
    step_brakes(bike);
    step_steering_damping(bike);
    apply_joint_reactions(bike);
    low_speed_assists(bike);
    bike->dab = dab;
    bike->front_brake = front_brake;
    bike->rear_brake = rear_brake;

    loose_feet_step(bike);
    // A ring of the last four simulated ticks: tick 6 writes slot 2 and tick 10 overwrites it.
    v3_store(bike->rider_velocity_samples[(unsigned)g_tick & 3], body_velocity(bike->bodies[BIKE_RIDER]));
}
