// Bike assembly without a window: model choice, bodies and masses, joints with their anchors, axes and
// stops, the arrays and defaults, name checks, and freeing.
#include "bike/assembly.h"
#include "bike/body_set.h"
#include "bike/bike_startup.h"
#include "bike/physics.h"
#include "track/track_startup.h"

#include "core/core.h"
#include "core/stream.h"
#include "gfx/model.h"
#include "bike/assembly_internal.h"
#include "bike/body_set_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The ring's next field is the slot to be written next, so the newest message lies one slot behind
// it. The ring size is added before the modulo so that a next of 0 gives the last slot and not a
// negative index.
std::string last_message()
{
    const MessageRing &r = g_message_ring;
    return r.slots[(r.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS];
}

// Brings up the track before the bikes and takes them down in reverse. TearDown frees just the
// bike held here, so a test that calls bike_create itself must free its own result. A test that
// makes no bike passes null to bike_free, which accepts it.
struct AssemblyTest : ::testing::Test {
    Bike *bike = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(track_startup(0));
        ASSERT_TRUE(bike_startup());
    }
    void TearDown() override
    {
        bike_free(bike);
        bike_shutdown();
        track_shutdown();
    }
    // Call this at most once in a test: a second call would overwrite the one pointer that
    // TearDown frees. The result is null when creation fails, so callers assert it before they use
    // the bike.
    Bike *make(const char *model = "crf450(2013)", const char *number = "7")
    {
        bike = bike_create(model, 3, number, nullptr, nullptr, nullptr, nullptr);
        return bike;
    }
    double mass_of(int b)
    {
        dMass m;
        dBodyGetMass(bike->bodies[b], &m);
        return m.mass;
    }
};

// Compares the first three components; ODE's dVector3 has a fourth for padding, which is left out.
// A tolerance of 0 demands equality, which works for copied positions because a float converts to
// a double without rounding.
void expect_vec(const dReal *got, const float *want, double tol, const char *what)
{
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// Unit vector of (x, y, z).
void unit_of(float x, float y, float z, float out[3])
{
    // The length is the divisor, so the three values must not all be zero. For (0, 1, 1) it is
    // 1.4142 and the result is (0, 0.7071, 0.7071).
    float l = std::sqrt(x * x + y * y + z * z);
    out[0] = x / l;
    out[1] = y / l;
    out[2] = z / l;
}

// |I a - (a . I a) a|: zero when a is a principal axis of the inertia.
double off_axis(const dMass &m, const float a[3])
{
    double ia[3];
    for (int r = 0; r < 3; r++)
        ia[r] = m.I[4 * r] * a[0] + m.I[4 * r + 1] * a[1] + m.I[4 * r + 2] * a[2];
    double along = ia[0] * a[0] + ia[1] * a[1] + ia[2] * a[2];
    double s = 0;
    for (int r = 0; r < 3; r++)
        s += (ia[r] - along * a[r]) * (ia[r] - along * a[r]);
    return std::sqrt(s);
}

} // namespace

// The expected masses are written out as numbers and not taken from the bike's info, so a change
// to the model's data shows up here as well as a change to the assembly.
TEST_F(AssemblyTest, MassesOfTheCrf450)
{
    ASSERT_TRUE(make());
    EXPECT_NEAR(bike->total_mass, 13.95875, 2e-5);
    // frame box with two thirds of the rider, the rider sphere, hub plus tyre per wheel, the whole fork
    // mass on each fork body, two swingarm boxes.
    const struct {
        // The rider's 5.46875 is split between two bodies: 3.64583 goes to the frame, making it
        // 8.38083, and 1.82292 to the rider. With wheels of 0.5625 and 0.78125, two fork bodies of
        // 0.703125 and the swingarm's 1.005 the sum is 13.95875, the total expected above.
        int body;
        double mass;
    } parts[] = {{BIKE_FRAME, 4.735 + 5.46875 * 2 / 3}, {BIKE_RIDER, 5.46875 / 3}, {BIKE_FRONT_WHEEL, 0.5625},
                 {BIKE_REAR_WHEEL, 0.78125},  {BIKE_FORK_UPPER, 0.703125},  {BIKE_FORK_LOWER, 0.703125},
                 {BIKE_SWINGARM, 1.005}};
    double sum = 0;
    for (const auto &p : parts) {
        EXPECT_NEAR(mass_of(p.body), p.mass, 1e-5) << "body " << p.body;
        sum += mass_of(p.body);
        // ODE requires a body's centre of mass to be at the body's own origin, so the mass has to
        // be shifted back there after its boxes and spheres are added up. The comparison is exact,
        // so a small remainder from that shift would fail too.
        dMass m;
        dBodyGetMass(bike->bodies[p.body], &m);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(m.c[k], 0.0) << "centre of mass of body " << p.body;
    }
    EXPECT_NEAR(sum, bike->total_mass, 1e-5);
}

// Checks directions through the inertia tensor: a part's long axis must be a principal axis of its
// mass. A box left upright in place of being turned along its part would still have the right
// mass, so the mass test alone would not notice it.
TEST_F(AssemblyTest, MassDistributionsLieAlongTheirParts)
{
    ASSERT_TRUE(make());
    const BikeInfo &i = bike->info;
    dMass m;
    // The fork legs run along the steering axis, the swingarm boxes from the pivot to the rear axle.
    float fork[3], arm[3];
    // The direction runs from the lower fork body up to the upper one. off_axis gives the same
    // result for either sign, but the joint test builds the same vector and compares it with the
    // steering and slider axes, where the sign counts.
    unit_of(i.fork_upper_pos[0] - i.fork_lower_pos[0], i.fork_upper_pos[1] - i.fork_lower_pos[1],
            i.fork_upper_pos[2] - i.fork_lower_pos[2], fork);
    unit_of(i.rear_wheel.pos[0] - i.swingarm_pivot[0], i.rear_wheel.pos[1] - i.swingarm_pivot[1],
            i.rear_wheel.pos[2] - i.swingarm_pivot[2], arm);
    dBodyGetMass(bike->bodies[BIKE_FORK_UPPER], &m);
    EXPECT_LT(off_axis(m, fork), 1e-7);
    // The legs sit side by side in x, so x is a principal axis too; y is not once the rake is applied.
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    EXPECT_LT(off_axis(m, x), 1e-7);
    EXPECT_GT(off_axis(m, y), 1e-4) << "the fork mass must be leaned back to the rake";
    dBodyGetMass(bike->bodies[BIKE_SWINGARM], &m);
    EXPECT_LT(off_axis(m, arm), 1e-7);
    EXPECT_GT(off_axis(m, y), 1e-4);

    // A wheel is a ring about its axle: x principal, the two other moments equal and smaller.
    dBodyGetMass(bike->bodies[BIKE_REAR_WHEEL], &m);
    // In the three-by-four layout, elements 0, 5 and 10 are the moments about x, y and z, while 1
    // and 6 are the xy and yz products. Those products vanish when the ring is symmetric about its
    // axle.
    EXPECT_NEAR(m.I[5], m.I[10], 1e-9);
    EXPECT_GT(m.I[0], m.I[5]);
    EXPECT_NEAR(m.I[1], 0, 1e-9);
    EXPECT_NEAR(m.I[6], 0, 1e-9);
    // Hub sphere plus 16 tyre spheres of tube radius r on the ring R about x:
    // Ixx = 2/5 M h^2 + T (2/5 r^2 + R^2).
    const WheelInfo &w = i.rear_wheel;
    // Each sphere adds 2/5 of its mass times its radius squared about its own centre. A tyre
    // sphere also adds its mass times the ring radius squared for its distance from the axle; the
    // hub sphere sits on the axle and adds no such term.
    const double ixx = 0.4 * w.hub_mass * w.hub_radius * w.hub_radius +
                       w.tyre_mass * (0.4 * w.tube_radius * w.tube_radius + (double)w.ring_radius * w.ring_radius);
    EXPECT_NEAR(m.I[0], ixx, 1e-6);
}

// Names are matched with their case, so "CRF450(2013)" is not found. The fallback depends on the
// name asked for: "rm125x" gives "cr125", while the other unknown names and null give
// "kx250f(2013)".
TEST_F(AssemblyTest, ModelChoiceAndFallbackMessage)
{
    const struct {
        const char *asked;
        const char *chosen;
        bool message;
    } cases[] = {
        {"crf450(2013)", "crf450(2013)", false}, {"rs50yz", "rs50yz", false},
        {"yz250f", "kx250f(2013)", true},        {"rm125x", "cr125", true},
        {"CRF450(2013)", "kx250f(2013)", true},  {nullptr, "kx250f(2013)", true},
    };
    for (const auto &c : cases) {
        // A known last message is put in the ring before each creation. Without it, a case that
        // should print nothing would see the message left by the case before.
        print_message("-");
        Bike *b = bike_create(c.asked, 0, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(b);
        EXPECT_STREQ(b->info.name, c.chosen) << (c.asked ? c.asked : "(null)");
        // A null name is printed as empty text, so the message then reads: bike info for '' not
        // found using 'kx250f(2013)' instead.
        if (c.message)
            EXPECT_EQ(last_message(), std::string("bike info for '") + (c.asked ? c.asked : "") +
                                          "' not found using '" + c.chosen + "' instead");
        else
            EXPECT_EQ(last_message(), "-");
        bike_free(b);
    }
}

// ODE takes a joint's zero from where its bodies stand when the anchor and axis are set. Readings
// of zero therefore show that the bodies were in their design pose before the joints were set up.
TEST_F(AssemblyTest, JointsReadZeroAndHoldTheirDesign)
{
    ASSERT_TRUE(make());
    const BikeInfo &i = bike->info;
    dJointID *j = bike->joints;
    for (int k : {BIKE_FRONT_AXLE, BIKE_REAR_AXLE, BIKE_STEERING, BIKE_SWINGARM_HINGE}) {
        EXPECT_EQ(dJointGetType(j[k]), dJointTypeHinge) << k;
        EXPECT_NEAR(dJointGetHingeAngle(j[k]), 0, 1e-12) << k;
        EXPECT_NEAR(dJointGetHingeAngleRate(j[k]), 0, 1e-12) << k;
    }
    EXPECT_EQ(dJointGetType(j[BIKE_FORK_SLIDER]), dJointTypeSlider);
    EXPECT_NEAR(dJointGetSliderPosition(j[BIKE_FORK_SLIDER]), 0, 1e-12);
    EXPECT_EQ(dJointGetType(j[BIKE_RIDER_JOINT]), dJointTypeHinge2);
    EXPECT_NEAR(dJointGetHinge2Angle1(j[BIKE_RIDER_JOINT]), 0, 1e-12);

    // Which bodies each joint holds, first body first.
    const int pairs[BIKE_JOINT_COUNT][2] = {{BIKE_FORK_LOWER, BIKE_FRONT_WHEEL}, {BIKE_SWINGARM, BIKE_REAR_WHEEL},
                                            {BIKE_FORK_UPPER, BIKE_FRAME},       {BIKE_FORK_UPPER, BIKE_FORK_LOWER},
                                            {BIKE_SWINGARM, BIKE_FRAME},         {BIKE_RIDER, BIKE_FRAME}};
    for (int k = 0; k < BIKE_JOINT_COUNT; k++) {
        EXPECT_EQ(dJointGetBody(j[k], 0), bike->bodies[pairs[k][0]]) << k;
        EXPECT_EQ(dJointGetBody(j[k], 1), bike->bodies[pairs[k][1]]) << k;
        EXPECT_EQ(dJointGetFeedback(j[k]), &bike->joint_feedback[k]) << k;
    }

    dVector3 a;
    float fork[3];
    unit_of(i.fork_upper_pos[0] - i.fork_lower_pos[0], i.fork_upper_pos[1] - i.fork_lower_pos[1],
            i.fork_upper_pos[2] - i.fork_lower_pos[2], fork);
    const float x[3] = {1, 0, 0};
    dJointGetHingeAnchor(j[BIKE_FRONT_AXLE], a);
    expect_vec(a, i.front_wheel.pos, 1e-6, "front axle anchor");
    dJointGetHingeAxis(j[BIKE_FRONT_AXLE], a);
    expect_vec(a, x, 1e-12, "front axle axis");
    dJointGetHingeAnchor(j[BIKE_REAR_AXLE], a);
    expect_vec(a, i.rear_wheel.pos, 1e-6, "rear axle anchor");
    dJointGetHingeAnchor(j[BIKE_STEERING], a);
    expect_vec(a, i.fork_upper_pos, 1e-6, "steering anchor");
    dJointGetHingeAxis(j[BIKE_STEERING], a);
    expect_vec(a, fork, 1e-6, "steering axis");
    dJointGetSliderAxis(j[BIKE_FORK_SLIDER], a);
    expect_vec(a, fork, 1e-6, "slider axis");
    dJointGetHingeAnchor(j[BIKE_SWINGARM_HINGE], a);
    expect_vec(a, i.swingarm_pivot, 1e-6, "swingarm pivot");
    dJointGetHinge2Anchor(j[BIKE_RIDER_JOINT], a);
    // The anchor has the rider's height but lies far out along z. On so long an arm a small turn
    // moves the rider almost in a straight line: 0.01 radians over about 50 units is about half a
    // unit.
    const float rider_anchor[3] = {0, i.rider_pos[1], -50};
    expect_vec(a, rider_anchor, 1e-5, "rider anchor");
    float axis1[3];
    unit_of(0, 1, 1, axis1);
    dJointGetHinge2Axis1(j[BIKE_RIDER_JOINT], a);
    expect_vec(a, axis1, 1e-6, "rider axis 1");
    dJointGetHinge2Axis2(j[BIKE_RIDER_JOINT], a);
    expect_vec(a, x, 1e-6, "rider axis 2");

    // The steering stops are a quarter of pi in radians, which is 45 degrees to each side.
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(j[BIKE_STEERING], dParamLoStop), -0.7853981633974483);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(j[BIKE_STEERING], dParamHiStop), 0.7853981633974483);
    // The slider's axis points from the lower body to the upper one and the upper is the first
    // body, so negative positions are compression. The design pose at 0 is the fully extended
    // fork, and it can shorten by fork_travel but not lengthen.
    EXPECT_FLOAT_EQ(dJointGetSliderParam(j[BIKE_FORK_SLIDER], dParamLoStop), -i.fork_travel);
    EXPECT_EQ(dJointGetSliderParam(j[BIKE_FORK_SLIDER], dParamHiStop), 0);
    EXPECT_EQ(dJointGetSliderParam(j[BIKE_FORK_SLIDER], dParamBounce), 0);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(j[BIKE_SWINGARM_HINGE], dParamLoStop), -i.swingarm_travel);
    EXPECT_EQ(dJointGetHingeParam(j[BIKE_SWINGARM_HINGE], dParamHiStop), 0);
    // Equal stops lock an axis. In a hinge-2 joint these parameters act on axis 1, so the rider
    // cannot turn about the slanted axis but can still turn about x.
    EXPECT_EQ(dJointGetHinge2Param(j[BIKE_RIDER_JOINT], dParamLoStop), 0);
    EXPECT_EQ(dJointGetHinge2Param(j[BIKE_RIDER_JOINT], dParamHiStop), 0);
}

TEST_F(AssemblyTest, BodiesStartAtTheModelPoseAtRest)
{
    ASSERT_TRUE(make());
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        float p[3];
        bike_model_position(&bike->info, b, p);
        // The previous positions must equal the start as well, or code that works from the
        // difference between the two would see a jump on the first tick.
        expect_vec(dBodyGetPosition(bike->bodies[b]), p, 0, "position");
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(bike->prev_positions[b][k], p[k]);
        const dReal *r = dBodyGetRotation(bike->bodies[b]);
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++)
                EXPECT_EQ(r[4 * row + col], row == col ? 1.0 : 0.0);
        const dReal *v = dBodyGetLinearVel(bike->bodies[b]), *w = dBodyGetAngularVel(bike->bodies[b]);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(v[k], 0);
            EXPECT_EQ(w[k], 0);
        }
        EXPECT_TRUE(dBodyIsEnabled(bike->bodies[b]));
    }
    // Finite rotation mode 1 makes ODE integrate a body's turn more exactly, at a higher cost,
    // which pays off for wheels that spin fast. The frame keeps the cheaper default.
    EXPECT_EQ(dBodyGetFiniteRotationMode(bike->bodies[BIKE_FRONT_WHEEL]), 1);
    EXPECT_EQ(dBodyGetFiniteRotationMode(bike->bodies[BIKE_REAR_WHEEL]), 1);
    EXPECT_EQ(dBodyGetFiniteRotationMode(bike->bodies[BIKE_FRAME]), 0);

    EXPECT_EQ(bike->front_contact.body, bike->bodies[BIKE_FRONT_WHEEL]);
    EXPECT_EQ(bike->rear_contact.body, bike->bodies[BIKE_REAR_WHEEL]);
    EXPECT_EQ(bike->front_contact.axle[0], 1);
    EXPECT_EQ(bike->front_contact.ring_radius, bike->info.front_wheel.ring_radius);
    EXPECT_EQ(bike->rear_contact.tube_radius, bike->info.rear_wheel.tube_radius);

    EXPECT_EQ(bike->slot, 3);
    EXPECT_EQ(bike->engine_inertia, bike->info.engine_inertia);
    EXPECT_EQ(bike->gate_ticks.element_size, 4);
    EXPECT_EQ(bike->followed_line.element_size, 20);
    EXPECT_EQ(bike->line_recordings[1].element_size, 20);
    EXPECT_EQ(bike->last_contact_tick, -1);
    EXPECT_EQ(bike->grip_limit_tick, -1000000);
    EXPECT_EQ(bike->landing_damping, 1);
    EXPECT_EQ(bike->options, 141); // the defaults ran
}

// Eight steps of 1/128 make a sixteenth of a second. ODE updates the velocity before the position,
// so the fall is g times 36/16384, and the limit of 0.05 is passed when gravity is above about
// 22.8 units. No collision is run here, so no ground contact can disturb the fall.
TEST_F(AssemblyTest, FirstWorldStepKeepsTheJointsTogether)
{
    // Falling freely for a few ticks, the assembly moves as one: joints still read near 0 (the stops
    // and the steering hold them) and every body has come down by the same amount.
    ASSERT_TRUE(make());
    for (int t = 0; t < 8; t++) {
        dWorldStep(g_physics.world, 1.0 / 128);
        dJointGroupEmpty(g_physics.contacts);
    }
    const double drop = dBodyGetPosition(bike->bodies[BIKE_FRAME])[1] - bike->info.frame_pos[1];
    EXPECT_LT(drop, -0.05);
    // Stepping the world directly does not touch prev_positions, so they still hold the start and
    // serve as the reference for each body's drop.
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        EXPECT_NEAR(dBodyGetPosition(bike->bodies[b])[1] - bike->prev_positions[b][1], drop, 1e-3) << b;
    EXPECT_NEAR(dJointGetSliderPosition(bike->joints[BIKE_FORK_SLIDER]), 0, 1e-3);
    EXPECT_NEAR(dJointGetHingeAngle(bike->joints[BIKE_SWINGARM_HINGE]), 0, 1e-3);
}

// The number keeps at most seven characters, and a null number becomes empty text. These bikes are
// local to the loop, so they are freed here and not by the fixture.
TEST_F(AssemblyTest, NumberTextIsCutAndHeadlessPartsStayEmpty)
{
    const struct {
        const char *given, *kept;
    } cases[] = {{"123456789", "1234567"}, {"42", "42"}, {"", ""}, {nullptr, ""}};
    for (const auto &c : cases) {
        Bike *b = bike_create("crf450(2013)", 0, c.given, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(b);
        EXPECT_STREQ(b->number, c.kept);
        // Without a GL context no model or texture is touched.
        EXPECT_EQ(b->parts.frame_model, nullptr);
        EXPECT_EQ(b->parts.bike_skin, 0u);
        EXPECT_EQ(b->parts.number_plate, 0u);
        bike_free(b);
    }
}

// An allowed name starts with '@' and goes on with a relative path: parent folders, a slash right
// after the '@', backslashes and line breaks are refused, as are null, empty text and a bare '@'.
TEST_F(AssemblyTest, SkinNamesFromOutsideAreChecked)
{
    const struct {
        const char *name;
        int allowed;
    } cases[] = {
        {"@skins/crf450v2013-red-fast.png", 1}, {"@rider_body.png", 1},
        {"@../secret.png", 0},                  {"@skins/../../x.png", 0},
        {"/etc/passwd", 0},                     {"skins/a.png", 0},
        {"@skins\\a.png", 0},                   {"@/abs.png", 0},
        {"@", 0},                               {"", 0},
        {"@skins/a\nb.png", 0},                 {nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bike_skin_name_allowed(c.name), c.allowed) << (c.name ? c.name : "(null)");
    // The limit counts the '@': that sign and BIKE_SKIN_NAME_MAX - 1 letters just fit, and one
    // letter more is refused.
    std::string longest = "@" + std::string(BIKE_SKIN_NAME_MAX - 1, 'a');
    EXPECT_EQ(bike_skin_name_allowed(longest.c_str()), 1);
    EXPECT_EQ(bike_skin_name_allowed((longest + "a").c_str()), 0);

    // The refused name is passed as the rider's skin. Creation still succeeds, because a bad skin
    // name costs the caller the skin and not the bike.
    Bike *b = bike_create("crf450(2013)", 0, "1", "@../x.png", nullptr, nullptr, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(last_message(), "Skin name '@../x.png' refused; using the default");
    bike_free(b);
}

// The variant is the text between the dashes in the skin's file name. For
// "crf450v2013-red-fast.png" it is "red", which goes in with a dash before the path's extension,
// and the suffix then replaces that extension. Folder names are left out of the search for both
// dashes and dots.
TEST(SkinVariantName, Cases)
{
    const struct {
        const char *path, *skin, *suffix, *want;
    } cases[] = {
        {"@crf450v2013_frame.qm", "@skins/crf450v2013-red-fast.png", ".qm", "@crf450v2013_frame-red.qm"},
        {"@crf450v2013_frame.qm", "@skins/crf450v2013-blue-x.png", ".qm", "@crf450v2013_frame-blue.qm"},
        {"@crf450v2013.png", "@crf450v2013-red-.png", ".foo", "@crf450v2013-red.foo"},
        {"@a.qm", "@x--y.png", ".qm", "@a-.qm"},              // an empty variant text
        {"@a.qm", "@skins/custom.png", ".qm", nullptr},       // no '-'
        {"@a.qm", "@skins/one-dash.png", ".qm", nullptr},     // one '-'
        {"@a.qm", "@skins-a-b/plain.png", ".qm", nullptr},    // dashes only in the folder
        {"@noext", "@s-a-b.png", ".qm", nullptr},             // no '.'
        {"@dir.d/noext", "@s-a-b.png", ".qm", nullptr},       // '.' only in a folder
    };
    for (const auto &c : cases) {
        char *got = skin_variant_name(c.path, c.skin, c.suffix);
        if (c.want)
            EXPECT_STREQ(got, c.want) << c.path << " " << c.skin;
        else
            EXPECT_EQ(got, nullptr) << c.path << " " << c.skin;
        // The name is allocated for the caller, who must release it with free; the null of a skin
        // without a variant may be passed as well.
        free(got);
    }
}

TEST(BikeCreate, NoWorldGivesNull)
{
    // This test uses no fixture, so the world must be null on entry. In a run that has already
    // used the fixture, that depends on the shutdown calls having cleared the pointer.
    ASSERT_EQ(g_physics.world, nullptr);
    EXPECT_EQ(bike_create("crf450(2013)", 0, "1", nullptr, nullptr, nullptr, nullptr), nullptr);
    bike_free(nullptr);
}

TEST_F(AssemblyTest, ManyBikesComeAndGo)
{
    // Under the sanitizers this run checks that create and free leave nothing behind.
    for (int round = 0; round < 3; round++) {
        // Eight bikes live at once in slots 0 to 7, and the index runs on from round to round,
        // wrapping at the number of models: round 1 with k = 2 asks for entry 10 modulo
        // BIKE_MODEL_COUNT.
        Bike *bikes[8];
        for (int k = 0; k < 8; k++) {
            bikes[k] = bike_create(g_bike_infos[(round * 8 + k) % BIKE_MODEL_COUNT]->name, k, "99", nullptr,
                                   nullptr, nullptr, nullptr);
            ASSERT_TRUE(bikes[k]);
            // Appending gives these arrays memory of their own, so that bike_free has something to
            // release; with empty arrays a leak there would go unseen.
            ASSERT_TRUE(grow_array_append(&bikes[k]->gate_ticks, nullptr));
            ASSERT_TRUE(grow_array_append(&bikes[k]->followed_line, nullptr));
        }
        for (Bike *b : bikes)
            bike_free(b);
    }
}

TEST(BikeData, EveryModelHasItsPartsAndSkins)
{
    // The builder's data folder: each model's part files read as models (the rider skinned on the
    // nine bones of the rider pose), and its skins and shapes are there.
    for (int k = 0; g_bike_infos[k]; k++) {
        // The table of models ends with a null entry, which is what stops the loop.
        const BikeInfo &i = *g_bike_infos[k];
        const struct {
            const char *name;
            int bones;
        } parts[] = {
            {i.frame_model, 0},       {i.fork_upper_model, 0},  {i.fork_lower_model, 0},
            {i.swingarm_model, 0},    {i.side_plates_model, 0}, {i.front_plate_model, 0},
            {i.front_wheel_model, 0}, {i.rear_wheel_model, 0},  {i.rider_head_model, 0},
            {i.rider_body_model, 9},  {i.rider_body_fp_model, 9}, {i.rider_plate_model, 9},
        };
        for (const auto &p : parts) {
            Mesh *m = model_read_file(p.name);
            // A missing mesh has to end the test here, because the next lines read through the
            // pointer.
            ASSERT_NE(m, nullptr) << i.name << " " << p.name;
            EXPECT_EQ(m->bone_count, p.bones) << p.name;
            EXPECT_GT(m->triangle_count, 0) << p.name;
            // Rigid parts sit about their own body: every vertex within a few feet of the origin.
            for (int v = 0; v < m->vertex_count; v++)
                for (int c = 0; c < 3; c++)
                    ASSERT_LT(std::fabs(m->positions[3 * v + c]), 4.5f) << p.name;
            // model_read_file hands the mesh to the caller, so it is released here with everything
            // chained to it before the next part is read.
            mesh_free_chain(m);
        }
        for (const char *file : {i.bike_skin, i.wheels_texture, i.rider_body_texture, i.rider_head_texture,
                                 i.frame_shape, i.rider_shape}) {
            // Opening is enough to show that the file is there. A failure is recorded without
            // stopping, so one run can report several missing files, and just the streams that did
            // open are closed.
            Stream *s = stream_open(file, "rb");
            EXPECT_NE(s, nullptr) << i.name << " " << file;
            if (s)
                stream_close(s);
        }
    }
}
