// Collision shape contacts: private copies moved by the transform, the contact of two points in each
// mode, shapes against shapes, a wheel and the ground, and the shape files of the data builder sitting
// on the bikes' bodies. The ".shp" reader and the cache are tested with the track folder.
#include "bike/shape_internal.h"

#include "bike/bike_info.h"
#include "bike/terrain_contact_internal.h"
#include "tests/bike/ground_fixture.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const float k_origin[3] = {0, 0, 0};
const float k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// --- Copies ---

TEST(ShapeCache, OneCachedShapeAndIndependentCopies)
{
    std::string path = test_shape_file("2\n1 0 0 0.5 1 1000 100\n0 2 0 0.25 0.8 2000 50\n");
    CollisionShape *cached = shape_load(path.c_str());
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(shape_load(path.c_str()), cached);
    // The file changes on disk: the cache still answers from memory.
    ASSERT_TRUE(test_write_text(path, "0\n"));
    EXPECT_EQ(shape_load(path.c_str()), cached);

    CollisionShape *a = shape_load_copy(path.c_str()), *b = shape_load_copy(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    for (CollisionShape *c : {a, b}) {
        EXPECT_EQ(c->source, cached);
        EXPECT_EQ(c->count, 2);
        EXPECT_EQ(c->radius, cached->radius);
        EXPECT_STREQ(shape_name(c), path.c_str());
        // Points and name live in the copy's own block.
        EXPECT_EQ((void *)c->points, (void *)(c + 1));
        EXPECT_NE(c->name, cached->name);
    }
    // Moving one copy leaves the other and the cached body-frame points alone.
    const float up[3] = {0, 10, 0};
    collide_shapes(a, nullptr, up, k_identity, b, nullptr, up, k_identity, SHAPE_MODE_TEST);
    const float far[3] = {0, 0, 7};
    shape_transform(b, far, k_identity);
    EXPECT_EQ(a->points[0].y, 10.0f);
    EXPECT_EQ(b->points[0].z, 7.0f);
    EXPECT_EQ(cached->points[0].x, 1.0f);
    EXPECT_EQ(cached->points[0].y, 0.0f);
    EXPECT_EQ(cached->points[1].y, 2.0f);
    shape_free_copy(a);
    shape_free_copy(b);
    shape_free_copy(nullptr);
}

// --- Two points ---

struct PointTest : GroundTest {
    ShapePoint point(float x, float y, float z, float radius, float friction = 1, float spring = 1000,
                     float damping = 100)
    {
        return ShapePoint{x, y, z, radius, friction, spring, damping};
    }
    int joints_on(dBodyID b) { return dBodyGetNumJoints(b); }
};

TEST_F(PointTest, OverlapIsStrict)
{
    dBodyID body = body_at(0, 0, 0, 1, true);
    struct Case {
        float distance;
        int touching;
    } cases[] = {{1.0f, 0}, {0.999f, 1}, {1.5f, 0}, {0.0f, 1}};
    for (const Case &c : cases) {
        ShapePoint a = point(0, 0, 0, 0.5f), b = point(c.distance, 0, 0, 0.5f);
        EXPECT_EQ(shape_point_contacts(&a, body, &b, nullptr, SHAPE_MODE_TEST, nullptr), c.touching) << c.distance;
    }
    // Two points of radius 0 never touch, not even in one place.
    ShapePoint z = point(0, 0, 0, 0);
    EXPECT_EQ(shape_point_contacts(&z, body, &z, nullptr, SHAPE_MODE_TEST, nullptr), 0);
}

TEST_F(PointTest, ContactStateOfTheOverlap)
{
    dBodyID a_body = body_at(1, 2, 3, 1, true);
    dBodySetAngularVel(a_body, 2, 0, 0);
    dBodySetLinearVel(a_body, 1, 0, 0);
    // Radii 3 and 3, centres 4 apart along z: depth 2, the middle of the overlap 2 from a.
    ShapePoint a = point(1, 2, 3, 3), b = point(1, 2, 7, 3);
    ContactState st;
    st.feedback.f1[0] = 99;
    ASSERT_EQ(shape_point_contacts(&a, a_body, &b, nullptr, SHAPE_MODE_TEST, &st), 1);
    EXPECT_EQ(st.depth, 2.0f);
    EXPECT_EQ(st.normal[0], 0.0f);
    EXPECT_EQ(st.normal[1], 0.0f);
    EXPECT_EQ(st.normal[2], 1.0f);
    EXPECT_EQ(st.point[0], 1.0f);
    EXPECT_EQ(st.point[1], 2.0f);
    EXPECT_EQ(st.point[2], 5.0f);
    // Velocity of a at the point: v + w x (p - centre of a) = (1, 0, 0) + (2, 0, 0) x (0, 0, 2).
    EXPECT_EQ(st.point_velocity[0], 1.0f);
    EXPECT_EQ(st.point_velocity[1], -4.0f);
    EXPECT_EQ(st.point_velocity[2], 0.0f);
    EXPECT_EQ(st.feedback.f1[0], 0.0);
    EXPECT_EQ(joints_on(a_body), 0); // a test makes nothing

    // Off-axis: centres (0, 0, 0) and (3, 4, 0), radii 3 and 4: depth 2, normal (0.6, 0.8, 0).
    ShapePoint c = point(0, 0, 0, 3), d = point(3, 4, 0, 4);
    ASSERT_EQ(shape_point_contacts(&c, nullptr, &d, a_body, SHAPE_MODE_TEST, &st), 1);
    EXPECT_EQ(st.depth, 2.0f);
    EXPECT_FLOAT_EQ(st.normal[0], 0.6f);
    EXPECT_FLOAT_EQ(st.normal[1], 0.8f);
    EXPECT_FLOAT_EQ(st.point[0], 1.2f);
    EXPECT_FLOAT_EQ(st.point[1], 1.6f);
    EXPECT_EQ(st.point_velocity[0], 0.0f); // body a is the static one

    // Without bodies the overlap is reported and nothing is written.
    st.depth = -7;
    EXPECT_EQ(shape_point_contacts(&c, nullptr, &d, nullptr, SHAPE_MODE_JOINT, &st), 1);
    EXPECT_EQ(st.depth, -7.0f);
}

TEST_F(PointTest, CoincidentCentresPushStraightUp)
{
    dBodyID body = body_at(4, 5, 6, 1, true);
    ShapePoint a = point(4, 5, 6, 0.5f), b = point(4, 5, 6, 0.25f);
    ContactState st;
    ASSERT_EQ(shape_point_contacts(&a, nullptr, &b, body, SHAPE_MODE_TEST, &st), 1);
    EXPECT_EQ(st.depth, 0.75f);
    EXPECT_EQ(st.normal[0], 0.0f);
    EXPECT_EQ(st.normal[1], 1.0f);
    EXPECT_EQ(st.normal[2], 0.0f);
    EXPECT_EQ(st.point[0], 4.0f);
    EXPECT_EQ(st.point[1], 5.0f);
    EXPECT_EQ(st.point[2], 6.0f);
    // Centres so close that the squared distance is a denormal or rounds to 0: no infinite or NaN
    // normal either.
    for (float gap : {1e-20f, 1e-30f, 1e-45f}) {
        ShapePoint c = point(0, 0, 0, 0.25f), d = point(0, 0, gap, 0.25f);
        ASSERT_EQ(shape_point_contacts(&c, nullptr, &d, body, SHAPE_MODE_TEST, &st), 1);
        float nn = 0;
        for (float v : st.normal) {
            EXPECT_TRUE(std::isfinite(v)) << gap;
            nn += v * v;
        }
        EXPECT_EQ(nn, 1.0f) << gap;
        EXPECT_TRUE(std::isfinite(st.point[2])) << gap;
    }
    // A joint and a world step keep the body finite, and push it up.
    ASSERT_EQ(shape_point_contacts(&a, nullptr, &b, body, SHAPE_MODE_JOINT, nullptr), 1);
    EXPECT_EQ(joints_on(body), 1);
    world_step();
    const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body);
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(std::isfinite(p[k]) && std::isfinite(v[k]));
    EXPECT_GT(v[1], 0.0);
    // The spring-damper pair pushes along the same normal.
    dBodySetLinearVel(body, 0, 0, 0);
    ASSERT_EQ(shape_point_contacts(&a, nullptr, &b, body, SHAPE_MODE_SPRING, nullptr), 1);
    const dReal *f = dBodyGetForce(body);
    EXPECT_EQ(f[0], 0.0);
    EXPECT_EQ(f[1], 750.0); // depth 0.75 x spring 1000
    EXPECT_EQ(f[2], 0.0);
}

TEST_F(PointTest, JointTakesTheSmallerSurfaceValues)
{
    ShapePoint a = point(0, 0, 0, 0.5f, 1.0f, 1000, 100), b = point(0, 0.75f, 0, 0.5f, 0.8f, 2000, 50);
    const float p[3] = {0, 0.375f, 0}, n[3] = {0, 1, 0};
    dContact c;
    ASSERT_EQ(shape_contact_setup(&a, &b, p, n, 0.25f, &c), 1);
    EXPECT_EQ(c.surface.mode, 0x3018);
    EXPECT_EQ(c.surface.mu, (dReal)0.8f);
    dReal erp, cfm;
    contact_soft_parameters(1000, 50, &erp, &cfm);
    EXPECT_EQ(c.surface.soft_erp, erp);
    EXPECT_EQ(c.surface.soft_cfm, cfm);
    float inv = (float)(1.0 / (1000.0 / 128 + 50)); // h kp + kd with h = 1/128
    EXPECT_EQ(c.surface.soft_cfm, (dReal)inv);
    EXPECT_EQ(c.geom.depth, 0.25);
    EXPECT_EQ(c.geom.pos[1], 0.375);
    EXPECT_EQ(c.geom.normal[1], 1.0);
    EXPECT_EQ(c.surface.bounce, 0.0);
    // Spring and damping both 0 would be a constraint with no stiffness (an infinite CFM): no contact.
    ShapePoint soft = point(0, 0, 0, 0.5f, 1, 0, 0);
    EXPECT_EQ(shape_contact_setup(&soft, &b, p, n, 0.25f, &c), 0);
    dBodyID body = body_at(0, 0.75f, 0, 1, true);
    EXPECT_EQ(shape_point_contacts(&soft, nullptr, &b, body, SHAPE_MODE_JOINT, nullptr), 1);
    EXPECT_EQ(joints_on(body), 0);
}

TEST_F(PointTest, JointPushesBAwayFromA)
{
    // b above a, overlapping by 0.25: whichever of them is the moving body, the joint separates them.
    ShapePoint a = point(0, 10, 0, 0.5f), b = point(0, 10.75f, 0, 0.5f);
    dBodyID top = body_at(0, 10.75f, 0, 1, true);
    ASSERT_EQ(shape_point_contacts(&a, nullptr, &b, top, SHAPE_MODE_JOINT, nullptr), 1);
    dJointID j = dBodyGetJoint(top, 0);
    EXPECT_EQ(dJointGetBody(j, 0), top);
    dBodyID bottom = body_at(0, 10, 0, 1, true);
    ASSERT_EQ(shape_point_contacts(&a, bottom, &b, nullptr, SHAPE_MODE_JOINT, nullptr), 1);
    dWorldSetGravity(g_physics.world, 0, 0, 0);
    world_step();
    EXPECT_GT(dBodyGetLinearVel(top)[1], 0.0);
    EXPECT_LT(dBodyGetLinearVel(bottom)[1], 0.0);
    // Both moving: body b comes first.
    dBodyID c = body_at(5, 0, 0, 1, true), d = body_at(5, 0.75f, 0, 1, true);
    ShapePoint pc = point(5, 0, 0, 0.5f), pd = point(5, 0.75f, 0, 0.5f);
    ASSERT_EQ(shape_point_contacts(&pc, c, &pd, d, SHAPE_MODE_JOINT, nullptr), 1);
    j = dBodyGetJoint(d, 0);
    EXPECT_EQ(dJointGetBody(j, 0), d);
    EXPECT_EQ(dJointGetBody(j, 1), c);
    world_step();
    EXPECT_GT(dBodyGetLinearVel(d)[1], 0.0);
    EXPECT_LT(dBodyGetLinearVel(c)[1], 0.0);
}

TEST_F(PointTest, SpringDamperForces)
{
    // n = (0, 0, 1), depth 0.5, kp = 1000, kd = 50.
    ShapePoint a = point(0, 0, 0, 0.75f, 1, 1000, 100), b = point(0, 0, 1, 0.75f, 1, 2000, 50);
    struct Case {
        const char *what;
        float a_speed, b_speed; // along z
        bool a_enabled, b_enabled;
        float push;             // the force on b along +z; a gets the opposite
    } cases[] = {
        {"at rest", 0, 0, true, true, 500},
        {"closing at 2 ft/s", 2, 0, true, true, 600},
        {"opening at 4 ft/s", 0, 4, true, true, 300},
        {"opening fast pulls", 0, 40, true, true, -1000},
        {"closing fast, held at 1000", 50, -50, true, true, 1000},
        {"a disabled", 0, 0, false, true, 500},
        {"b disabled", 0, 0, true, false, 500},
    };
    for (const Case &c : cases) {
        dBodyID ba = body_at(0, 0, 0, 1, true), bb = body_at(0, 0, 1, 1, true);
        dBodySetLinearVel(ba, 0, 0, c.a_speed);
        dBodySetLinearVel(bb, 0, 0, c.b_speed);
        if (!c.a_enabled)
            dBodyDisable(ba);
        if (!c.b_enabled)
            dBodyDisable(bb);
        ASSERT_EQ(shape_point_contacts(&a, ba, &b, bb, SHAPE_MODE_SPRING, nullptr), 1);
        EXPECT_EQ(dBodyGetForce(bb)[2], c.b_enabled ? c.push : 0.0) << c.what;
        EXPECT_EQ(dBodyGetForce(ba)[2], c.a_enabled ? -c.push : 0.0) << c.what;
        EXPECT_EQ(dBodyGetForce(bb)[0], 0.0) << c.what;
        EXPECT_EQ(joints_on(bb), 0) << c.what;
        // The force acts at the contact point, half way into the overlap: no turn about z.
        EXPECT_EQ(dBodyGetTorque(bb)[2], 0.0) << c.what;
    }
    // Against a static object the moving body alone is pushed.
    dBodyID alone = body_at(0, 0, 1, 1, true);
    ASSERT_EQ(shape_point_contacts(&a, nullptr, &b, alone, 7, nullptr), 1);
    EXPECT_EQ(dBodyGetForce(alone)[2], 500.0);
}

// --- Shapes against shapes ---

struct ShapeTest : PointTest {
    std::vector<CollisionShape *> copies;
    CollisionShape *copy(const std::string &text)
    {
        CollisionShape *s = shape_load_copy(test_shape_file(text).c_str());
        EXPECT_NE(s, nullptr);
        copies.push_back(s);
        return s;
    }
    void TearDown() override
    {
        for (CollisionShape *s : copies)
            shape_free_copy(s);
        PointTest::TearDown();
    }
};

TEST_F(ShapeTest, TransformRowByRow)
{
    CollisionShape *s = copy("2\n1 0 0 0.5 1 1 1\n0 2 3 0.5 1 1 1\n");
    // A quarter turn about y: x goes to -z. Rows (0 0 1), (0 1 0), (-1 0 0).
    const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}, at[3] = {10, 20, 30};
    shape_transform(s, at, turn);
    EXPECT_EQ(s->points[0].x, 10.0f);
    EXPECT_EQ(s->points[0].y, 20.0f);
    EXPECT_EQ(s->points[0].z, 29.0f);
    EXPECT_EQ(s->points[1].x, 13.0f);
    EXPECT_EQ(s->points[1].y, 22.0f);
    EXPECT_EQ(s->points[1].z, 30.0f);
    EXPECT_EQ(s->points[1].radius, 0.5f);
    EXPECT_EQ(s->source->points[0].x, 1.0f);
}

TEST_F(ShapeTest, BoundsFirstThenEveryPair)
{
    // a: points at x = -1 and x = +1 (radius 0.5, bounding radius 1.5); b: one point of radius 0.5.
    CollisionShape *a = copy("2\n-1 0 0 0.5 1 1000 100\n1 0 0 0.5 1 1000 100\n");
    CollisionShape *b = copy("1\n0 0 0 0.5 1 1000 100\n");
    CollisionShape *empty = copy("0\n");
    dBodyID body = body_at(0, 0, 0, 1, true);
    struct Case {
        const char *what;
        float bx, by;
        int hit;
    } cases[] = {
        {"b on a's right point", 1.5f, 0, 1},
        {"b between a's points", 0, 0, 0},        // inside the bounds, touching neither point
        {"just out of reach", 2.0f, 0, 0},        // 2.0 is not below 1.5 + 0.5
        {"b on a's left point", -1.25f, 0.25f, 1},
        {"far away", 100, 0, 0},
    };
    for (const Case &c : cases) {
        const float pb[3] = {c.bx, c.by, 0};
        EXPECT_EQ(collide_shapes(a, nullptr, k_origin, k_identity, b, body, pb, k_identity, SHAPE_MODE_TEST), c.hit)
            << c.what;
    }
    EXPECT_EQ(joints_on(body), 0);
    EXPECT_EQ(collide_shapes(a, nullptr, k_origin, k_identity, empty, body, k_origin, k_identity, SHAPE_MODE_JOINT), 0);
    EXPECT_EQ(collide_shapes(empty, body, k_origin, k_identity, empty, nullptr, k_origin, k_identity, 1), 0);
    // A cached shape is not a copy and is left alone.
    EXPECT_EQ(collide_shapes(a->source, nullptr, k_origin, k_identity, b, body, k_origin, k_identity, 0), 0);
}

TEST_F(ShapeTest, OneJointPerTouchingPair)
{
    // Three points in a row 1 apart against two points: with b shifted by 0.5, four pairs overlap.
    CollisionShape *a = copy("3\n0 0 0 0.4 1 1000 100\n1 0 0 0.4 1 1000 100\n2 0 0 0.4 1 1000 100\n");
    CollisionShape *b = copy("2\n0 0 0 0.4 0.5 2000 50\n1 0 0 0.4 0.5 2000 50\n");
    dBodyID ba = body_at(0, 0, 0, 1, true), bb = body_at(0.5f, 0.2f, 0, 1, true);
    const float pb[3] = {0.5f, 0.2f, 0};
    ASSERT_EQ(collide_shapes(a, ba, k_origin, k_identity, b, bb, pb, k_identity, SHAPE_MODE_JOINT), 1);
    EXPECT_EQ(joints_on(ba), 4);
    EXPECT_EQ(joints_on(bb), 4);
    EXPECT_EQ(b->points[1].x, 1.5f);
    EXPECT_EQ(b->points[1].y, 0.2f);
}

// --- A shape against a wheel ---

TEST_F(ShapeTest, WheelTakesTheDeepestContactWhenNotOnTheGround)
{
    // Wheel at (0, 1, 0), axle x, ring 1, tube 0.25: its lowest rim point is the origin.
    dBodyID wb = body_at(0, 1, 0, 1, true);
    WheelContact wheel{};
    wheel.body = wb;
    wheel.axle[0] = 1;
    wheel.ring_radius = 1;
    wheel.tube_radius = 0.25f;
    // Two points under the wheel: a big one reaching 0.1 deep, and one 0.25 deep.
    CollisionShape *s = copy("2\n0 -3 0 2.85 0.5 1000 100\n0 -1 0 1 0.5 1000 100\n");
    ASSERT_EQ(collide_shape_wheel(s, nullptr, k_origin, k_identity, &wheel, SHAPE_MODE_TEST), 1);
    const ContactState &st = wheel.state;
    EXPECT_EQ(st.depth, 0.25f);
    EXPECT_EQ(st.normal[1], -1.0f); // from the wheel towards the shape
    EXPECT_EQ(st.point[0], 0.0f);
    EXPECT_EQ(st.point[1], -0.125f);
    EXPECT_EQ(st.point[2], 0.0f);
    EXPECT_EQ(joints_on(wb), 0);

    // A wheel on the ground keeps its ground contact.
    wheel.state.depth = 0.1f;
    wheel.state.normal[1] = 1;
    ASSERT_EQ(collide_shape_wheel(s, nullptr, k_origin, k_identity, &wheel, SHAPE_MODE_JOINT), 1);
    EXPECT_EQ(wheel.state.depth, 0.1f);
    EXPECT_EQ(wheel.state.normal[1], 1.0f);
    EXPECT_EQ(joints_on(wb), 2);
    dJointGroupEmpty(g_physics.contacts);

    // Beside the tyre, outside its tube: no contact, nothing written.
    wheel.state.depth = 0;
    CollisionShape *small = copy("1\n0 0 0 0.2 1 1000 100\n");
    const float aside[3] = {0.6f, 0, 0}, below[3] = {0, -0.5f, 0};
    EXPECT_EQ(collide_shape_wheel(small, nullptr, aside, k_identity, &wheel, SHAPE_MODE_TEST), 0);
    EXPECT_EQ(collide_shape_wheel(small, nullptr, below, k_identity, &wheel, SHAPE_MODE_TEST), 0);
    EXPECT_EQ(wheel.state.depth, 0.0f);
    EXPECT_EQ(joints_on(wb), 0);
}

TEST_F(ShapeTest, WheelSideIsAStiffGrippyPoint)
{
    // The virtual rim point: friction 1, spring 25000, damping 2500; a softer shape point wins.
    dBodyID wb = body_at(0, 1, 0, 1, true);
    WheelContact wheel{};
    wheel.body = wb;
    wheel.axle[0] = 1;
    wheel.ring_radius = 1;
    wheel.tube_radius = 0.25f;
    CollisionShape *hard = copy("1\n0 -1 0 1 5 1e6 1e5\n");
    ASSERT_EQ(collide_shape_wheel(hard, nullptr, k_origin, k_identity, &wheel, SHAPE_MODE_SPRING), 1);
    // The wheel is pushed up (away from the shape) by depth 0.25 x 25000, held at 1000.
    EXPECT_EQ(dBodyGetForce(wb)[1], 1000.0);
    dBodySetForce(wb, 0, 0, 0);
    CollisionShape *soft = copy("1\n0 -1 0 1 0.3 1000 10\n");
    ASSERT_EQ(collide_shape_wheel(soft, nullptr, k_origin, k_identity, &wheel, SHAPE_MODE_SPRING), 1);
    EXPECT_EQ(dBodyGetForce(wb)[1], 250.0);
}

// --- A shape against the ground ---

TEST_F(ShapeTest, GroundContactPerTouchingPoint)
{
    flat(0);
    // Three points 0.5 in radius at y = 0.4, 0.45 and 2: two reach below the ground.
    CollisionShape *s = copy("3\n-1 0.4 0 0.5 0.7 1 1\n1 0.45 0 0.5 0.7 1 1\n0 2 0 0.5 0.7 1 1\n");
    dBodyID body = body_at(100, 0, 100, 1, true);
    const float at[3] = {100, 0, 100};
    EXPECT_EQ(collide_shape_terrain(s, body, at, k_identity, t), 1);
    EXPECT_EQ(joints_on(body), 2);
    dJointGroupEmpty(g_physics.contacts);
    EXPECT_EQ(collide_shape_terrain(s, nullptr, at, k_identity, t), 1); // a test: no joint
    const float high[3] = {100, 0.2f, 100};
    EXPECT_EQ(collide_shape_terrain(s, body, high, k_identity, t), 0);
    EXPECT_EQ(joints_on(body), 0);
    CollisionShape *none = copy("0\n");
    EXPECT_EQ(collide_shape_terrain(none, body, at, k_identity, t), 0);
    // Non-finite poses find nothing.
    const float lost[3] = {NAN, 0, 100};
    EXPECT_EQ(collide_shape_terrain(s, body, lost, k_identity, t), 0);
}

TEST_F(ShapeTest, DroppedShapeRestsWhereTheGroundHoldsItsWeight)
{
    // A body of 1 slug on four points of radius 0.5, turned to lie along flat or sloped ground and
    // dropped: each point carries a quarter of the weight's normal part on a spring of 2500 lbf/ft, so
    // it rests 32 cos(slope) / 10000 ft deep, and friction 5 holds it on the slope. The pose of each
    // tick comes from the body, as the ground pass takes it.
    for (float rise : {0.0f, 0.25f}) {
        if (rise == 0)
            flat(0);
        else
            slope(rise);
        CollisionShape *s = copy("4\n-1 0 -1 0.5 5 1 1\n1 0 -1 0.5 5 1 1\n-1 0 1 0.5 5 1 1\n1 0 1 0.5 5 1 1\n");
        const double cosine = 1 / std::sqrt(1.0 + rise * rise), sine = rise * cosine;
        const double x = 128, z = 128;
        dBodyID body = body_at((float)x, 1.0f, (float)z, 1, true);
        dMatrix3 turn; // about z, so that the body's x axis runs up the slope
        dRFromAxisAndAngle(turn, 0, 0, 1, std::atan2(sine, cosine));
        dBodySetRotation(body, turn);
        for (int tick = 0; tick < 512; tick++) {
            const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body);
            const float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
            const float rows[9] = {(float)r[0], (float)r[1], (float)r[2], (float)r[4], (float)r[5],
                                   (float)r[6], (float)r[8], (float)r[9], (float)r[10]};
            collide_shape_terrain(s, body, at, rows, t);
            world_step();
        }
        const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body);
        const double depth = 32.0 * cosine / 10000.0;
        const double height = (0.5 - depth) / cosine; // the centre above the ground, measured vertically
        EXPECT_NEAR(p[1] - rise * (p[0] - 128), height, 2e-4) << rise;
        EXPECT_NEAR(p[0], x, 0.01) << rise;
        EXPECT_NEAR(v[0], 0.0, 0.01) << rise;
        EXPECT_NEAR(v[1], 0.0, 0.01) << rise;
    }
}

// --- The shipped shapes ---

TEST(ShippedShapes, PointsSitOnTheBikesBodies)
{
    const BikeInfo &b = *g_bike_infos[0];
    const char *every[] = {"@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp",
                           "@generic_swingarm.shp", "@front_wheel.shp", "@rear_wheel.shp", "@generic_rider.shp",
                           "@startgate.shp", "@shapes/rock.shp", "@shapes/post.shp"};
    for (const char *name : every) {
        CollisionShape *s = shape_load(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_GT(s->count, 0) << name;
        EXPECT_GT(s->radius, 0) << name;
    }
    // The wheels: ring points of the tube's radius on the ring, in the wheel plane.
    struct Wheel {
        const char *name;
        const WheelInfo &info;
    } wheels[] = {{"@front_wheel.shp", b.front_wheel}, {"@rear_wheel.shp", b.rear_wheel}};
    for (const Wheel &w : wheels) {
        const CollisionShape *s = shape_load(w.name);
        for (int i = 0; i < s->count; i++) {
            const ShapePoint &p = s->points[i];
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_NEAR(std::sqrt(p.y * p.y + p.z * p.z), w.info.ring_radius, 1e-5) << w.name;
            EXPECT_NEAR(p.radius, w.info.tube_radius, 1e-6) << w.name;
        }
    }
    // The rider: the first point is the helmet, at the head point.
    const CollisionShape *rider = shape_load("@generic_rider.shp");
    EXPECT_NEAR(rider->points[0].x, b.head_point[0], 1e-6);
    EXPECT_NEAR(rider->points[0].y, b.head_point[1], 1e-6);
    EXPECT_NEAR(rider->points[0].z, b.head_point[2], 1e-6);
    // The fork legs end at the front axle, the swingarm at the rear axle.
    const CollisionShape *legs = shape_load("@generic_fork_lower.shp");
    const ShapePoint &foot = legs->points[2];
    EXPECT_NEAR(foot.y, b.front_wheel.pos[1] - b.fork_lower_pos[1], 1e-5);
    EXPECT_NEAR(foot.z, b.front_wheel.pos[2] - b.fork_lower_pos[2], 1e-5);
    const CollisionShape *arm = shape_load("@generic_swingarm.shp");
    EXPECT_NEAR(arm->points[2].y, b.rear_wheel.pos[1] - b.swingarm_pos[1], 1e-5);
    EXPECT_NEAR(arm->points[2].z, b.rear_wheel.pos[2] - b.swingarm_pos[2], 1e-5);
}

} // namespace
