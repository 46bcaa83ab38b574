// Setting a Bike from a packed state: the frame and rider from their stored poses, the other five
// bodies put where the joints hold them for the stored hinge and slider values, the crash state
// started or ended, the controls and engine speed, and the velocities of the change of pose.
#include "bike/packed_state.h"
#include "bike/body_set.h"
#include "bike/crash.h"

#include "core/globals.h"
#include "bike/body_set_internal.h"
#include "bike/crash_internal.h"
#include "bike/packed_state_internal.h"
#include "track/terrain.h"

#include <cmath>

namespace {

struct Pose {
    dBodyID frame, fork_upper, fork_lower, swingarm, front_wheel, rear_wheel, rider;
};

// b - a of two model points (rest positions), the body-relative point of b with respect to a.
void rel(const float b[3], const float a[3], float out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = b[k] - a[k];
}

void set_point(dBodyID body, dBodyID carrier, const float local[3])
{
    dVector3 w;
    dBodyGetRelPointPos(carrier, local[0], local[1], local[2], w);
    dBodySetPosition(body, w[0], w[1], w[2]);
}

// A decoded quaternion made unit length; the identity when it has no length.
void set_quaternion(dBodyID body, const float q[4])
{
    double l = std::sqrt((double)q[0] * q[0] + (double)q[1] * q[1] + (double)q[2] * q[2] + (double)q[3] * q[3]);
    dQuaternion u = {1, 0, 0, 0};
    if (l > 1e-12 && std::isfinite(l))
        for (int i = 0; i < 4; i++)
            u[i] = q[i] / l;
    dBodySetQuaternion(body, u);
}

// body rotation = carrier rotation x the turn about axis by angle.
void set_turned(dBodyID body, dBodyID carrier, float ax, float ay, float az, float angle)
{
    dMatrix3 turn, r;
    dRFromAxisAndAngle(turn, ax, ay, az, angle);
    dMultiply0(r, dBodyGetRotation(carrier), turn, 3, 3, 3);
    dBodySetRotation(body, r);
}

// The frame, the fork and the front wheel: the chain that puts the front wheel, on any bodies.
void place_front(const BikeInfo &i, const PackedValues *v, dBodyID frame, dBodyID fork_upper, dBodyID fork_lower,
                 dBodyID front_wheel)
{
    float p[3];
    dBodySetPosition(frame, v->frame_pos[0], v->frame_pos[1], v->frame_pos[2]);
    set_quaternion(frame, v->frame_quat);

    // Fork upper: at its seat on the frame, turned about the steering axis.
    rel(i.fork_upper_pos, i.frame_pos, p);
    set_point(fork_upper, frame, p);
    float steer_axis[3];
    rel(i.fork_upper_pos, i.fork_lower_pos, steer_axis);
    set_turned(fork_upper, frame, steer_axis[0], steer_axis[1], steer_axis[2], v->steering);

    // Fork lower: slid along the fork from its rest point (0 fully out, -fork_travel fully in).
    float u[3];
    rel(i.fork_lower_pos, i.fork_upper_pos, u);
    const float len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int k = 0; k < 3; k++) {
        const float dir = len > 0 ? u[k] / len : 0.0f;
        p[k] = i.fork_lower_pos[k] + v->fork * dir - i.fork_upper_pos[k];
    }
    set_point(fork_lower, fork_upper, p);
    dBodySetRotation(fork_lower, dBodyGetRotation(fork_upper));

    // The front wheel on its axle, turned about -x by the axle angle.
    rel(i.front_wheel.pos, i.fork_lower_pos, p);
    set_point(front_wheel, fork_lower, p);
    set_turned(front_wheel, fork_lower, -1, 0, 0, v->front_axle);
}

void place_bodies(Bike *bike, const PackedValues *v, int format)
{
    const BikeInfo &i = bike->info;
    dBodyID *b = bike->bodies;
    float p[3];

    place_front(i, v, b[BIKE_FRAME], b[BIKE_FORK_UPPER], b[BIKE_FORK_LOWER], b[BIKE_FRONT_WHEEL]);

    // Swingarm: turned about the pivot by its hinge angle.
    {
        dMatrix3 turn;
        dRFromAxisAndAngle(turn, 1, 0, 0, v->swingarm);
        float arm[3];
        rel(i.swingarm_pos, i.swingarm_pivot, arm);
        for (int k = 0; k < 3; k++) {
            const double turned = turn[4 * k] * arm[0] + turn[4 * k + 1] * arm[1] + turn[4 * k + 2] * arm[2];
            p[k] = (float)(i.swingarm_pivot[k] + turned - i.frame_pos[k]);
        }
        set_point(b[BIKE_SWINGARM], b[BIKE_FRAME], p);
        set_turned(b[BIKE_SWINGARM], b[BIKE_FRAME], 1, 0, 0, v->swingarm);
    }

    // Rider.
    if (format == PACKED_FORMAT_OLD) {
        const float *d = i.rider_slide_dir;
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; k++)
            p[k] = i.rider_pos[k] + (len > 0 ? v->rider_slide * (d[k] / len) : 0.0f) - i.frame_pos[k];
        set_point(b[BIKE_RIDER], b[BIKE_FRAME], p);
        dBodySetRotation(b[BIKE_RIDER], dBodyGetRotation(b[BIKE_FRAME]));
    } else {
        // Added to the frame position as decoded, in float.
        dBodySetPosition(b[BIKE_RIDER], v->frame_pos[0] + v->rider_offset[0], v->frame_pos[1] + v->rider_offset[1],
                         v->frame_pos[2] + v->rider_offset[2]);
        set_quaternion(b[BIKE_RIDER], v->rider_quat);
    }

    // The rear wheel on its axle.
    rel(i.rear_wheel.pos, i.swingarm_pos, p);
    set_point(b[BIKE_REAR_WHEEL], b[BIKE_SWINGARM], p);
    set_turned(b[BIKE_REAR_WHEEL], b[BIKE_SWINGARM], -1, 0, 0, v->rear_axle);
}

// A received crash: the first crashed state loosens the feet where they are now and detaches the
// rider; the timer follows the sender's last 128 ticks.
void start_or_follow_crash(Bike *bike, int left)
{
    if (bike->crash_timer <= 0) {
        float feet[2][3];
        rider_feet_positions(bike, feet[0], nullptr, feet[1], nullptr);
        for (int f = 0; f < 2; f++) {
            dVector3 vel;
            dBodyGetPointVel(bike->bodies[BIKE_RIDER], feet[f][0], feet[f][1], feet[f][2], vel);
            for (int k = 0; k < 3; k++) {
                bike->crash_feet[2 * f][k] = feet[f][k];
                bike->crash_feet[2 * f + 1][k] = (float)vel[k];
            }
        }
    }
    dJointAttach(bike->joints[BIKE_RIDER_JOINT], nullptr, nullptr);
    bike->throttle = 0;
    bike->crash_timer = left * 127 / 15 + 1;
}

// A riding state onto a crashed bike: the rider joint is attached again as it was made (rider at its
// rest pose on the frame), then the rider gets back the pose it was given.
void end_crash(Bike *bike)
{
    dBodyID rider = bike->bodies[BIKE_RIDER], frame = bike->bodies[BIKE_FRAME];
    const dReal *p = dBodyGetPosition(rider);
    const dReal *q = dBodyGetQuaternion(rider);
    const dVector3 keep_p = {p[0], p[1], p[2], 0};
    const dQuaternion keep_q = {q[0], q[1], q[2], q[3]};
    const BikeInfo &i = bike->info;
    float seat[3];
    rel(i.rider_pos, i.frame_pos, seat);
    set_point(rider, frame, seat);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dJointAttach(bike->joints[BIKE_RIDER_JOINT], rider, frame);
    dBodySetPosition(rider, keep_p[0], keep_p[1], keep_p[2]);
    dBodySetQuaternion(rider, keep_q);
}

// The highest gear from min(stored, 5) down to second that the model has, else first.
int received_gear(const BikeInfo *info, int stored)
{
    for (int g = stored < BIKE_GEARS - 1 ? stored : BIKE_GEARS - 1; g >= 1; g--)
        if (info->gear_ratios[g] > 0)
            return g;
    return 0;
}

void read_quaternions(const Bike *bike, float q[BIKE_BODY_COUNT][4])
{
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *r = dBodyGetQuaternion(bike->bodies[b]);
        for (int k = 0; k < 4; k++)
            q[b][k] = (float)r[k];
    }
}

// 1 when some body moved faster than BIKE_UNPACK_MAX_SPEED since its last state: the rider was put
// somewhere else (a restart, a demo seek), not carried there.
bool jumped(const Bike *bike, double time)
{
    const double most = (double)BIKE_UNPACK_MAX_SPEED * time;
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *p = dBodyGetPosition(bike->bodies[b]);
        const float *old = bike->prev_positions[b];
        const double dx = p[0] - old[0], dy = p[1] - old[1], dz = p[2] - old[2];
        if (!(dx * dx + dy * dy + dz * dz <= most * most))
            return true;
    }
    return false;
}

// The velocities of the change of pose over ticks; a jump gives every body no velocity at all, so that
// the world never carries a bike on at the speed of a jump.
void derive_velocities(Bike *bike, const float before[BIKE_BODY_COUNT][4], int ticks)
{
    float now[BIKE_BODY_COUNT][4];
    read_quaternions(bike, now);
    const double time = (double)ticks * g_sim_step;
    const bool still = jumped(bike, time);
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        if (still) {
            dBodySetLinearVel(bike->bodies[b], 0, 0, 0);
            dBodySetAngularVel(bike->bodies[b], 0, 0, 0);
            continue;
        }
        const dReal *p = dBodyGetPosition(bike->bodies[b]);
        const float *old = bike->prev_positions[b];
        dBodySetLinearVel(bike->bodies[b], (p[0] - old[0]) / time, (p[1] - old[1]) / time, (p[2] - old[2]) / time);
        float w[3];
        angular_velocity_between(before[b], now[b], w);
        dBodySetAngularVel(bike->bodies[b], w[0] / ticks, w[1] / ticks, w[2] / ticks);
    }
}

// The poses of the seven bodies, to give back when a state is refused.
struct SavedPoses {
    dVector3 position[BIKE_BODY_COUNT];
    dQuaternion rotation[BIKE_BODY_COUNT];
};

void save_poses(const Bike *bike, SavedPoses *s)
{
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *p = dBodyGetPosition(bike->bodies[b]), *q = dBodyGetQuaternion(bike->bodies[b]);
        for (int k = 0; k < 3; k++)
            s->position[b][k] = p[k];
        for (int k = 0; k < 4; k++)
            s->rotation[b][k] = q[k];
    }
}

void restore_poses(Bike *bike, const SavedPoses *s)
{
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        dBodySetPosition(bike->bodies[b], s->position[b][0], s->position[b][1], s->position[b][2]);
        dBodySetQuaternion(bike->bodies[b], s->rotation[b]);
    }
}

// 1 when every body stands over the terrain (x and z within 0 .. S) and no deeper in the ground than
// BIKE_UNPACK_BURIED_FEET: a state that puts a body beyond the edge, where there is no ground to hold
// it, or buries it, never reaches the world. Without a terrain there is nothing to judge by.
int poses_over_terrain(const Bike *bike, float world_size)
{
    if (!(world_size > 0) || !g_terrain || !g_terrain->heights)
        return 1;
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *p = dBodyGetPosition(bike->bodies[b]);
        if (!(p[0] >= 0 && p[0] <= world_size && p[2] >= 0 && p[2] <= world_size))
            return 0;
        const float ground = terrain_height_at(g_terrain, (float)p[0], (float)p[2]);
        if (!(p[1] >= ground - BIKE_UNPACK_BURIED_FEET))
            return 0;
    }
    return 1;
}

// How far a riding rider is from where the rider joint holds it: the joint's anchor, carried by the
// frame and by the rider from the rest pose in which the joint was made ((0, rider_pos.y, -50) in the
// bike's own coordinates), apart across the joint's first axis ((0, 1, 1) turned with the rider), along
// which the joint's suspension lets the rider ride up and down. Any pose the joint allows brings the two
// to the same line along that axis.
float rider_off_its_joint(const Bike *bike)
{
    const BikeInfo &i = bike->info;
    const float anchor[3] = {0, i.rider_pos[1], -50};
    dVector3 on_frame, on_rider, axis;
    dBodyGetRelPointPos(bike->bodies[BIKE_FRAME], anchor[0] - i.frame_pos[0], anchor[1] - i.frame_pos[1],
                        anchor[2] - i.frame_pos[2], on_frame);
    dBodyGetRelPointPos(bike->bodies[BIKE_RIDER], anchor[0] - i.rider_pos[0], anchor[1] - i.rider_pos[1],
                        anchor[2] - i.rider_pos[2], on_rider);
    dBodyVectorToWorld(bike->bodies[BIKE_RIDER], 0, M_SQRT1_2, M_SQRT1_2, axis);
    const double d[3] = {on_frame[0] - on_rider[0], on_frame[1] - on_rider[1], on_frame[2] - on_rider[2]};
    const double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    double across = 0;
    for (int k = 0; k < 3; k++) {
        const double c = d[k] - along * axis[k];
        across += c * c;
    }
    return (float)std::sqrt(across);
}

// The refusals are counted and said at 1, 2, 4, 8, ... so a stream of them cannot flood the log.
void tell_refused()
{
    static unsigned s_refused;
    s_refused++;
    if ((s_refused & (s_refused - 1)) == 0)
        print_messagef("Refused %u packed states that put a bike beyond the terrain's edge, into the ground or a "
                       "riding rider off the bike", s_refused);
}

} // namespace

int bike_unpack_state(Bike *bike, const uint8_t *bytes, int format, int ticks)
{
    const int fmt = format == PACKED_FORMAT_OLD ? PACKED_FORMAT_OLD : PACKED_FORMAT;
    const PackedRanges ranges = packed_ranges_of(bike);
    PackedValues v;
    packed_state_decode(bytes, fmt, &ranges, &v);

    const bool timed = g_tick > 0;
    float before[BIKE_BODY_COUNT][4];
    if (timed)
        read_quaternions(bike, before);

    SavedPoses saved;
    save_poses(bike, &saved);
    place_bodies(bike, &v, fmt);
    // A riding rider sits where its joint holds it; only a crashed one is free of the bike. (The older
    // form places the rider by the model's own slide, never off the joint.)
    const bool riding = (v.status & 7) != PACKED_STATUS_CRASHED && fmt == PACKED_FORMAT;
    if (!poses_over_terrain(bike, ranges.world_size) ||
        (riding && !(rider_off_its_joint(bike) <= BIKE_UNPACK_JOINT_SLACK))) {
        restore_poses(bike, &saved);
        tell_refused();
        return 0;
    }

    bool rise;
    if ((v.status & 7) == PACKED_STATUS_CRASHED) {
        start_or_follow_crash(bike, v.status >> 4);
        rise = true;
    } else {
        if (bike->crash_timer != 0)
            end_crash(bike);
        bike->crash_timer = 0;
        bike->gear = received_gear(&bike->info, v.status & 7);
        bike->throttle = (float)(v.status >> 4) * (1.0f / 15.0f);
        bike->throttle = bike->throttle > 1 ? 1.0f : bike->throttle;
        rise = (v.status & 8) != 0;
    }
    loose_feet_step(bike);
    if (rise) {
        const float blend = bike->dab_blend + (float)(8 * g_sim_step);
        bike->dab_blend = blend > 1 ? 1.0f : blend;
    }
    bike->engine_speed = v.engine_speed;

    if (ticks > 0 && timed)
        derive_velocities(bike, before, ticks);
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        const dReal *p = dBodyGetPosition(bike->bodies[b]);
        for (int k = 0; k < 3; k++)
            bike->prev_positions[b][k] = (float)p[k];
    }
    return 1;
}

// The frame, fork and front wheel of packed_state_front_wheel: bodies of a world of their own, placed
// by the same calls as a bike's, give the same bits.
static dWorldID s_front_world;
static dBodyID s_front_bodies[4];

void packed_front_bodies_create()
{
    s_front_world = dWorldCreate();
    for (dBodyID &body : s_front_bodies)
        body = dBodyCreate(s_front_world);
}

void packed_front_bodies_destroy()
{
    if (s_front_world)
        dWorldDestroy(s_front_world);
    s_front_world = nullptr;
    for (dBodyID &body : s_front_bodies)
        body = nullptr;
}

void packed_state_front_wheel(const Bike *bike, const uint8_t state[PACKED_STATE_BYTES], double out[3])
{
    const PackedRanges ranges = packed_ranges_of(bike);
    PackedValues v;
    packed_state_decode(state, PACKED_FORMAT, &ranges, &v);
    place_front(bike->info, &v, s_front_bodies[0], s_front_bodies[1], s_front_bodies[2], s_front_bodies[3]);
    const dReal *p = dBodyGetPosition(s_front_bodies[3]);
    for (int k = 0; k < 3; k++)
        out[k] = p[k];
}
