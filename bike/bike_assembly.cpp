// A new Bike: the model record, the collision-shape copies, the seven bodies with their masses, the
// wheel contacts, the six joints with their stops and feedback records, the growable arrays and the
// defaults; then the graphics half when a GL context is in use, and the reset to the model pose.
#include "bike/assembly.h"
#include "bike/assembly_internal.h"
#include "bike/bike_controls.h"
#include "bike/body_set.h"
#include "bike/physics.h"
#include "bike/shape_internal.h"
#include "bike/bike_startup.h"

#include "core/core.h"
#include "core/stream.h"
#include "track/objects.h"
#include "bike/body_set_internal.h"

#include <cmath>
#include <cstring>

// Turns a model name and skin names into a complete Bike. bike_create picks a model record,
// falling back to a similar one, copies it into zeroed memory, and then builds shapes, graphics,
// bodies, masses, wheel contacts and joints from it. The order matters: bodies must stand at their
// model positions before the joints are made, because ODE takes anchors and axes in world
// coordinates and measures joint travel from the pose at that moment. Skin names are checked
// first, and a refused one becomes null instead of stopping the creation.
const BikeInfo *bike_choose_info(const char *model_name, int *fell_back)
{
    *fell_back = 0;
    if (const BikeInfo *exact = bike_info_find(model_name))
        return exact;
    *fell_back = 1;
    // A null name, like one without "125" in it, looks for "250f". The first record whose name
    // contains the pattern wins, so the order of the null-terminated g_bike_infos matters, and its
    // first entry is the last resort.
    const char *pattern = model_name && strstr(model_name, "125") ? "125" : "250f";
    for (int i = 0; g_bike_infos[i]; i++)
        if (strstr(g_bike_infos[i]->name, pattern))
            return g_bike_infos[i];
    return g_bike_infos[0];
}

// Accepts a name that starts with '@', has 2 to BIKE_SKIN_NAME_MAX characters and no control
// characters, and whose part after the '@' passes vfs_name_allowed.
int bike_skin_name_allowed(const char *name)
{
    if (!name || name[0] != '@')
        return 0;
    // The scan stops one character past the maximum, which is enough to tell that a name is too
    // long without reading to its end.
    size_t n = strnlen(name, BIKE_SKIN_NAME_MAX + 1);
    if (n > BIKE_SKIN_NAME_MAX || n < 2)
        return 0;
    // The cast keeps bytes above 127 from comparing as negative where char is signed, so non-ASCII
    // names pass this test.
    for (size_t i = 0; i < n; i++)
        if ((unsigned char)name[i] < 32 || name[i] == 127)
            return 0;
    return vfs_name_allowed(name + 1);
}

namespace {

// A skin from outside, or null when it is refused (with a message) or absent.
const char *checked_skin(const char *skin)
{
    if (!skin)
        return nullptr;
    if (bike_skin_name_allowed(skin))
        return skin;
    print_messagef("Skin name '%.100s' refused; using the default", skin);
    return nullptr;
}

// Sets m on body after moving its centre of mass to the body's origin.
void set_mass_centred(dBodyID body, dMass *m)
{
    // ODE expects a body's centre of mass at its own origin when dBodySetMass is called. Masses
    // built from several offset pieces, such as the wheels and the fork, rely on this shift. It
    // changes the caller's m.
    dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
    dBodySetMass(body, m);
}

void rotate_mass_about_x(dMass *m, dReal angle)
{
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, angle);
    dMassRotate(m, r);
}

void build_masses(Bike *bike)
{
    const BikeInfo &i = bike->info;
    dMass m;
    // The rider's mass is shared out: two thirds ride rigidly with the frame and one third is the
    // separate rider body. A rider_mass of 75 adds 50 here and leaves 25 for the sphere below.
    dMassSetBoxTotal(&m, 2.0f / 3.0f * i.rider_mass + i.frame_mass, i.frame_size[0], i.frame_size[1],
                     i.frame_size[2]);
    set_mass_centred(bike->bodies[BIKE_FRAME], &m);

    dMassSetSphereTotal(&m, 1.0f / 3.0f * i.rider_mass, 1);
    set_mass_centred(bike->bodies[BIKE_RIDER], &m);

    build_wheel_mass(bike->bodies[BIKE_FRONT_WHEEL], &i.front_wheel);
    build_wheel_mass(bike->bodies[BIKE_REAR_WHEEL], &i.rear_wheel);

    // Two fork legs along y, side by side, then leaned back to the fork's rake.
    dMass fork, leg;
    const float spacing = i.fork_leg_spacing;
    // Direction 2 is the y axis in ODE. Each leg has half the fork mass, and its radius is an
    // eighth of the leg spacing.
    dMassSetCylinderTotal(&fork, i.fork_mass * 0.5f, 2, spacing * 0.125f, i.fork_length * (2.0f / 3.0f));
    dMassTranslate(&fork, spacing / 2, 0, 0);
    dMassSetCylinderTotal(&leg, i.fork_mass * 0.5f, 2, spacing * 0.125f, i.fork_length * (2.0f / 3.0f));
    dMassTranslate(&leg, -spacing / 2, 0, 0);
    dMassAdd(&fork, &leg);
    const float dy = i.fork_lower_pos[1] - i.fork_upper_pos[1], dz = i.fork_lower_pos[2] - i.fork_upper_pos[2];
    // Turning the y axis about x by this angle gives it the slope dz / dy, which lines the legs up
    // with the line between the two fork bodies. A dy of 0 would divide by zero, so it leaves the
    // legs upright.
    rotate_mass_about_x(&fork, dy != 0 ? std::atan(dz / dy) : 0.0f);
    dMass fork_lower = fork;
    set_mass_centred(bike->bodies[BIKE_FORK_UPPER], &fork);
    set_mass_centred(bike->bodies[BIKE_FORK_LOWER], &fork_lower);

    // Two side boxes from the pivot to the rear axle.
    const float ay = i.rear_wheel.pos[1] - i.swingarm_pivot[1], az = i.rear_wheel.pos[2] - i.swingarm_pivot[2];
    const float ax = i.rear_wheel.pos[0] - i.swingarm_pivot[0];
    const float len = std::sqrt(ax * ax + ay * ay + az * az), w = i.frame_size[0] * 0.25f;
    dMass arm, side;
    dMassSetBoxTotal(&arm, i.swingarm_mass, w, w, len);
    dMassTranslate(&arm, i.frame_size[0] / 2, 0, 0);
    dMassSetBoxTotal(&side, i.swingarm_mass, w, w, len);
    dMassTranslate(&side, -i.frame_size[0] / 2, 0, 0);
    dMassAdd(&arm, &side);
    // The boxes lie along z, and a positive turn about x tips z towards -y, hence the minus sign,
    // which the fork above does not need.
    rotate_mass_about_x(&arm, az != 0 ? -std::atan(ay / az) : 0.0f);
    set_mass_centred(bike->bodies[BIKE_SWINGARM], &arm);
}

// Everything not set here starts at zero. The axle starts along x, matching the axle hinges made
// in build_joints.
void wheel_contact_init(WheelContact *c, dBodyID body, const WheelInfo *wheel)
{
    memset(c, 0, sizeof *c);
    c->body = body;
    c->axle[0] = 1;
    c->ring_radius = wheel->ring_radius;
    c->tube_radius = wheel->tube_radius;
}

// The bodies must be attached before the anchor and axis are set, because ODE stores both relative
// to the attached bodies. The null group means the joint lasts until it is destroyed individually.
dJointID hinge(dBodyID a, dBodyID b, const float anchor[3], float x, float y, float z)
{
    dJointID j = dJointCreateHinge(g_physics.world, nullptr);
    dJointAttach(j, a, b);
    dJointSetHingeAnchor(j, anchor[0], anchor[1], anchor[2]);
    dJointSetHingeAxis(j, x, y, z);
    return j;
}

void build_joints(Bike *bike)
{
    const BikeInfo &i = bike->info;
    dBodyID *b = bike->bodies;
    dJointID *j = bike->joints;
    j[BIKE_FRONT_AXLE] = hinge(b[BIKE_FORK_LOWER], b[BIKE_FRONT_WHEEL], i.front_wheel.pos, 1, 0, 0);
    j[BIKE_REAR_AXLE] = hinge(b[BIKE_SWINGARM], b[BIKE_REAR_WHEEL], i.rear_wheel.pos, 1, 0, 0);

    // Points from the lower fork body to the upper one, and serves as both the steering axis and
    // the slider axis.
    const float fork[3] = {i.fork_upper_pos[0] - i.fork_lower_pos[0], i.fork_upper_pos[1] - i.fork_lower_pos[1],
                           i.fork_upper_pos[2] - i.fork_lower_pos[2]};
    j[BIKE_STEERING] = hinge(b[BIKE_FORK_UPPER], b[BIKE_FRAME], i.fork_upper_pos, fork[0], fork[1], fork[2]);
    // The stops are a quarter of pi, or 45 degrees, to either side of the assembled pose.
    dJointSetHingeParam(j[BIKE_STEERING], dParamLoStop, -0.7853981633974483);
    dJointSetHingeParam(j[BIKE_STEERING], dParamHiStop, 0.7853981633974483);

    j[BIKE_FORK_SLIDER] = dJointCreateSlider(g_physics.world, nullptr);
    dJointAttach(j[BIKE_FORK_SLIDER], b[BIKE_FORK_UPPER], b[BIKE_FORK_LOWER]);
    dJointSetSliderAxis(j[BIKE_FORK_SLIDER], fork[0], fork[1], fork[2]);
    dJointSetSliderParam(j[BIKE_FORK_SLIDER], dParamBounce, 0);
    // Position 0 is the assembled pose, so the fork is built fully extended, and compression runs
    // negative down to -fork_travel.
    dJointSetSliderParam(j[BIKE_FORK_SLIDER], dParamLoStop, -i.fork_travel);
    dJointSetSliderParam(j[BIKE_FORK_SLIDER], dParamHiStop, 0);

    j[BIKE_SWINGARM_HINGE] = hinge(b[BIKE_SWINGARM], b[BIKE_FRAME], i.swingarm_pivot, 1, 0, 0);
    dJointSetHingeParam(j[BIKE_SWINGARM_HINGE], dParamBounce, 0);
    dJointSetHingeParam(j[BIKE_SWINGARM_HINGE], dParamLoStop, -i.swingarm_travel);
    dJointSetHingeParam(j[BIKE_SWINGARM_HINGE], dParamHiStop, 0);

    dJointID rider = j[BIKE_RIDER_JOINT] = dJointCreateHinge2(g_physics.world, nullptr);
    dJointAttach(rider, b[BIKE_RIDER], b[BIKE_FRAME]);
    // With the anchor 50 units away along z, a turn about the x axis moves the rider almost
    // straight up or down: 0.002 radians is about 0.1 units near z = 0.
    dJointSetHinge2Anchor(rider, 0, i.rider_pos[1], -50);
    const dReal axis1[3] = {0, 1, 1}, axis2[3] = {1, 0, 0};
    dJointSetHinge2Axes(rider, axis1, axis2);
    // These stops act on the first axis and lock it; the second axis, along x, stays free.
    dJointSetHinge2Param(rider, dParamLoStop, 0);
    dJointSetHinge2Param(rider, dParamHiStop, 0);

    // ODE keeps the pointer and writes to it while stepping, so the Bike must not be moved or
    // freed while its joints exist.
    for (int k = 0; k < BIKE_JOINT_COUNT; k++)
        dJointSetFeedback(j[k], &bike->joint_feedback[k]);
}

void load_shapes(Bike *bike)
{
    const BikeInfo &i = bike->info;
    BikeParts &p = bike->parts;
    struct {
        const char *name;
        CollisionShape **slot;
    } shapes[] = {
        {i.frame_shape, &p.frame_shape},         {i.fork_upper_shape, &p.fork_upper_shape},
        {i.fork_lower_shape, &p.fork_lower_shape}, {i.swingarm_shape, &p.swingarm_shape},
        {i.rider_shape, &p.rider_shape},         {i.front_wheel_shape, &p.front_wheel_shape},
        {i.rear_wheel_shape, &p.rear_wheel_shape},
    };
    for (auto &s : shapes)
        *s.slot = s.name ? shape_load_copy(s.name) : nullptr;
}

} // namespace

// Approximates a wheel by a hub sphere and a ring of 16 small spheres, each with a sixteenth of
// the tyre mass. Starting at the top, the same sphere is turned by pi/8 (22.5 degrees) about the
// axle and added again, so a tyre_mass of 8 becomes 16 spheres of 0.5.
void build_wheel_mass(dBodyID body, const WheelInfo *wheel)
{
    dMass m, tyre;
    dMassSetSphereTotal(&m, wheel->hub_mass, wheel->hub_radius);
    dMassSetSphereTotal(&tyre, wheel->tyre_mass * 0.0625f, wheel->tube_radius);
    dMassTranslate(&tyre, 0, wheel->ring_radius, 0);
    dMatrix3 step;
    dRFromAxisAndAngle(step, 1, 0, 0, 0.39269908169872414);
    for (int k = 0; k < 16; k++) {
        if (k > 0)
            dMassRotate(&tyre, step);
        dMassAdd(&m, &tyre);
    }
    set_mass_centred(body, &m);
}

Bike *bike_create(const char *model_name, int slot, const char *number, const char *rider_body_skin,
                  const char *head_skin, const char *bike_skin, const char *wheels_skin)
{
    if (!bike_started()) {
        print_message("bike_create: bike_startup has not run");
        return nullptr;
    }
    int fell_back;
    const BikeInfo *info = bike_choose_info(model_name, &fell_back);
    if (fell_back)
        print_messagef("bike info for '%.20s' not found using '%.20s' instead", model_name ? model_name : "",
                       info->name);

    Bike *bike = (Bike *)alloc_or_exit(sizeof(Bike));
    memset(bike, 0, sizeof *bike);
    bike->info = *info;
    bike->engine_inertia = info->engine_inertia;
    load_shapes(bike);

    const BikeSkins skins{checked_skin(rider_body_skin), checked_skin(head_skin), checked_skin(bike_skin),
                          checked_skin(wheels_skin)};
    // strncpy leaves no terminator when the number fills the field, so the next line adds it;
    // "12345678" is cut to "1234567". This must come before bike_load_graphics, which draws the
    // plate from bike->number.
    strncpy(bike->number, number ? number : "", BIKE_NUMBER_CHARS);
    bike->number[BIKE_NUMBER_CHARS] = 0;
    if (bike_gl_in_use())
        bike_load_graphics(bike, &skins);

    for (dBodyID &body : bike->bodies)
        body = dBodyCreate(g_physics.world);
    // Finite rotation mode integrates the rotation more accurately for bodies that spin fast, as
    // wheels do.
    dBodySetFiniteRotationMode(bike->bodies[BIKE_FRONT_WHEEL], 1);
    dBodySetFiniteRotationMode(bike->bodies[BIKE_REAR_WHEEL], 1);
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        float p[3];
        bike_model_position(info, b, p);
        dBodySetPosition(bike->bodies[b], p[0], p[1], p[2]);
    }
    build_masses(bike);
    wheel_contact_init(&bike->front_contact, bike->bodies[BIKE_FRONT_WHEEL], &info->front_wheel);
    wheel_contact_init(&bike->rear_contact, bike->bodies[BIKE_REAR_WHEEL], &info->rear_wheel);
    build_joints(bike);

    grow_array_init(&bike->gate_ticks, (int)sizeof(int32_t));
    grow_array_init(&bike->line_recordings[0], (int)sizeof(LinePoint));
    grow_array_init(&bike->line_recordings[1], (int)sizeof(LinePoint));
    grow_array_init(&bike->followed_line, (int)sizeof(LinePoint));
    set_bike_defaults(bike);

    float total = 0;
    // Read back from the bodies, so the total matches what the simulation uses and has to follow
    // build_masses.
    for (dBodyID body : bike->bodies) {
        dMass m;
        dBodyGetMass(body, &m);
        total += (float)m.mass;
    }
    bike->total_mass = total;
    bike_reset(bike);
    bike->slot = slot;
    return bike;
}
