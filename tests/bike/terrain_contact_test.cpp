// Ground contacts: the cell searches, the tyre contact's friction, stiffness and friction direction,
// normal repair, the sphere contacts, the searches that must find nothing, and wheels and spheres that
// come to rest where the contact law holds their weight.
#include "bike/contact_geometry_internal.h"
#include "bike/terrain_contact_internal.h"
#include "tests/bike/ground_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float k_ring = 0.75f, k_tube = 0.3333333f;

WheelContact wheel_on(dBodyID body)
{
    WheelContact w{};
    w.body = body;
    w.axle[0] = 1;
    w.ring_radius = k_ring;
    w.tube_radius = k_tube;
    return w;
}

using TerrainContact = GroundTest;

TEST_F(TerrainContact, WheelOnFlatGroundAndPartlyOffTheField)
{
    flat(1);
    for (float x : {64.0f, 1.0f, -0.5f, 256.5f}) {
        SCOPED_TRACE(x);
        dBodyID b = body_at(x, 1 + k_ring + 0.2f, 64.5f, 1, false);
        WheelContact w = wheel_on(b);
        float point[3], normal[3], depth;
        ASSERT_EQ(collide_wheel_terrain_b(t, &w, point, normal, &depth), 1);
        EXPECT_NEAR(depth, k_tube - 0.2f, 1e-5);
        EXPECT_NEAR(normal[1], 1, 1e-6);
        EXPECT_NEAR(point[1], 1 - (k_tube - 0.2f), 1e-5);
        float p2[3], n2[3], d2;
        ASSERT_EQ(collide_wheel_terrain(t, &w, p2, n2, &d2), 1);
        EXPECT_EQ(d2, depth);
        // In the air: nothing found and nothing written.
        dBodySetPosition(b, x, 1 + k_ring + k_tube + 0.01f, 64.5f);
        float keep[3] = {7, 7, 7};
        EXPECT_EQ(collide_wheel_terrain_b(t, &w, keep, keep, &depth), 0);
        EXPECT_EQ(collide_wheel_terrain(t, &w, keep, keep, &depth), 0);
        EXPECT_EQ(keep[0], 7.0f);
    }
}

// The cell's two triangles share the diagonal that terrain_height_at uses: one raised sample puts the
// middle of the cell below it at half its height or at 0 depending on the cell's parity, and a small
// sphere just above terrain_height_at there touches in both.
TEST_F(TerrainContact, CellSplitMatchesTheGroundHeight)
{
    for (int x : {20, 21}) {
        SCOPED_TRACE(x);
        flat(0);
        int z = 30;
        h(x, z) = 1;
        float cx = (x + 0.5f) * t->spacing, cz = (z + 0.5f) * t->spacing;
        float ground = terrain_height_at(t, cx, cz);
        EXPECT_EQ(ground, ((x ^ z) & 1) == 0 ? 0.5f : 0.0f);
        float O[3] = {cx, ground + 0.05f, cz}, point[3], normal[3], depth;
        ASSERT_EQ(collide_sphere_terrain(t, O, 0.1f, point, normal, &depth), 1);
        EXPECT_GT(depth, 0.04f);
        EXPECT_LT(depth, 0.06f);
    }
}

// A valley along the diagonal of cell (20, 30): a sphere over its middle sinks equally into both
// triangles, which tilt opposite ways. The tie goes to the cell's first triangle.
TEST_F(TerrainContact, DeepestSearchKeepsTheFirstOfEqualDepths)
{
    flat(0);
    h(20, 31) = 0.5f;
    h(21, 30) = 0.5f;
    const float s = t->spacing;
    float first[9] = {20 * s, 0, 30 * s, 20 * s, 0.5f, 31 * s, 21 * s, 0, 31 * s};
    float second[9] = {21 * s, 0, 31 * s, 21 * s, 0.5f, 30 * s, 20 * s, 0, 30 * s};
    float O[3] = {20.5f * s, 0.375f, 30.5f * s};
    float p1[3], n1[3], p2[3], n2[3];
    float d1 = sphere_triangle_depth(p1, n1, O, 0.5f, first);
    float d2 = sphere_triangle_depth(p2, n2, O, 0.5f, second);
    ASSERT_GT(d1, 0.0f);
    ASSERT_EQ(d1, d2);
    ASSERT_GT(n1[0], 0.01f); // the first triangle leans away from its raised corner at (20, 31)
    ASSERT_LT(n2[0], -0.01f);
    float point[3], normal[3], depth;
    ASSERT_EQ(collide_sphere_terrain(t, O, 0.5f, point, normal, &depth), 1);
    EXPECT_EQ(depth, d1);
    EXPECT_NEAR(normal[0], n1[0], 1e-6);
    EXPECT_NEAR(normal[2], n1[2], 1e-6);
    EXPECT_EQ(point[0], p1[0]);
}

// Centres on the cell diagonals of a sloped field, in the ground plane, at coordinates of hundreds of
// feet: each lies within rounding distance of the diagonal that two triangles share, so the edge case
// of one of them sees a distance of a few millionths of a foot. Every search gives the face normal, not
// the direction of that rounding noise.
TEST_F(TerrainContact, CentresOnCellDiagonalsTakeTheFaceNormal)
{
    shape([](float x, float z) { return 0.3f * x + 0.2f * z - 60.0f; });
    const float len = std::sqrt(0.3f * 0.3f + 1.0f + 0.2f * 0.2f);
    const float face[3] = {-0.3f / len, 1.0f / len, -0.2f / len};
    int searches = 0, noisy = 0;
    for (int k = 50; k < 150; k++)
        for (int i = 50; i < 250; i++) {
            // Along the cell's diagonal: (i, k) to (i + 1, k + 1) in cells of even parity, else
            // (i + 1, k) to (i, k + 1).
            const float s = (float)((i * 7 + k * 13) % 97 + 1) / 99.0f;
            const float x = ((i + k) % 2 == 0 ? (float)i + s : (float)(i + 1) - s) * t->spacing;
            const float z = ((float)k + s) * t->spacing;
            const float O[3] = {x, terrain_height_at(t, x, z), z};
            float point[3], normal[3], depth;
            ASSERT_EQ(collide_sphere_terrain(t, O, 0.5f, point, normal, &depth), 1);
            searches++;
            bool off = false;
            for (int c = 0; c < 3; c++)
                off = off || std::fabs(normal[c] - face[c]) > 1e-3f;
            if (off && noisy++ < 3)
                ADD_FAILURE() << "(" << x << ", " << z << "): normal " << normal[0] << " " << normal[1] << " "
                              << normal[2];
            EXPECT_NEAR(depth, 0.5f, 1e-3f);
        }
    EXPECT_EQ(searches, 20000);
    EXPECT_EQ(noisy, 0);
}

TEST_F(TerrainContact, SearchesSkipPlacesWithoutGround)
{
    flat(0);
    float far = 2.0f * t->world_size + 50;
    struct {
        float x, y, z;
    } places[] = {{NAN, 0.5f, 10}, {10, INFINITY, 10}, {far, 0.5f, 10}, {10, 0.5f, -far}, {3e9f, 0.5f, 3e9f}};
    for (auto &p : places) {
        float O[3] = {p.x, p.y, p.z}, point[3], normal[3], depth = -1;
        EXPECT_EQ(collide_sphere_terrain(t, O, 1, point, normal, &depth), 0) << p.x << " " << p.z;
        EXPECT_EQ(depth, -1.0f);
    }
    // A sphere as large as the field is not searched cell by cell.
    float O[3] = {128, 0, 128}, point[3], normal[3], depth;
    EXPECT_EQ(collide_sphere_terrain(t, O, 1e6f, point, normal, &depth), 0);
    // Just outside the field the edge samples continue.
    float near[3] = {-3, 0.5f, 10};
    EXPECT_EQ(collide_sphere_terrain(t, near, 1, point, normal, &depth), 1);
    EXPECT_NEAR(depth, 0.5f, 1e-6);
}

TEST_F(TerrainContact, FrictionBySpeedAndStiffnessByDepth)
{
    flat(0);
    t->friction_value[0][0] = 1.0f;
    t->friction_key[0][0] = 10;
    t->friction_value[0][1] = 0.5f;
    t->friction_key[0][1] = 30;
    t->friction_key[0][2] = 0;
    dBodyID b = body_at(10, 1, 10, 1, false);
    WheelContact w = wheel_on(b);
    w.state.normal[1] = 1;
    w.state.point[0] = 10;
    w.state.point[2] = 10;
    w.state.depth = 0.001f;
    struct {
        float speed, mu;
    } speeds[] = {{0, 1.0f}, {20, 0.8125f}, {40, 0.5f}};
    for (auto &s : speeds) {
        w.state.point_velocity[2] = s.speed;
        dContact c;
        int tile;
        float d;
        tyre_contact_setup(t, &w, 0.5f, &c, &tile, &d);
        EXPECT_FLOAT_EQ((float)c.surface.mu, 0.5f * s.mu) << s.speed;
        EXPECT_EQ(c.surface.mode & ~dContactFDir1, 0x3018);
    }

    struct {
        float depth, kp, kd;
    } depths[] = {{k_tube, 25000, 2500}, {2 * k_tube, 25000, 2500}, {0, 1000, 200},
                  {0.5f * k_tube, 24000 * 0.125f + 1000, 2300 * 0.125f + 200}};
    for (auto &k : depths) {
        w.state.depth = k.depth;
        dContact c;
        int tile;
        float d;
        tyre_contact_setup(t, &w, 1, &c, &tile, &d);
        dReal erp, cfm;
        contact_soft_parameters(k.kp, k.kd, &erp, &cfm);
        EXPECT_EQ(c.surface.soft_erp, erp) << k.depth;
        EXPECT_EQ(c.surface.soft_cfm, cfm) << k.depth;
    }
    dReal erp, cfm;
    contact_soft_parameters(25000, 2500, &erp, &cfm);
    EXPECT_NEAR(cfm, 1 / (0.0078125 * 25000 + 2500), 1e-9);
    EXPECT_NEAR(erp, 195.3125 / (195.3125 + 2500), 1e-7);
}

TEST_F(TerrainContact, FrictionDirectionFollowsTheSlideOrTheAxle)
{
    flat(0);
    dBodyID b = body_at(10, 1, 10, 1, false);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, M_PI / 2); // the axle (1, 0, 0) of the body points along -z
    dBodySetRotation(b, R);
    WheelContact w = wheel_on(b);
    w.state.normal[1] = 1;
    w.state.depth = 0.1f;
    dContact c;
    int tile;
    float d;
    // At rest: normal x world axle = (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
    tyre_contact_setup(t, &w, 1, &c, &tile, &d);
    EXPECT_TRUE(c.surface.mode & dContactFDir1);
    EXPECT_NEAR(c.fdir1[0], -1, 1e-6);
    EXPECT_NEAR(c.fdir1[2], 0, 1e-6);
    // Sliding along x: normal x velocity = (0, 0, -3), unit.
    w.state.point_velocity[0] = 3;
    tyre_contact_setup(t, &w, 1, &c, &tile, &d);
    EXPECT_NEAR(c.fdir1[0], 0, 1e-6);
    EXPECT_NEAR(c.fdir1[2], -1, 1e-6);
    // A slide along the normal has no direction of its own: the axle's stands.
    w.state.point_velocity[0] = 0;
    w.state.point_velocity[1] = 5;
    tyre_contact_setup(t, &w, 1, &c, &tile, &d);
    EXPECT_NEAR(c.fdir1[0], -1, 1e-6);
}

TEST(TerrainContactNormal, RepairOfDownwardNormals)
{
    struct {
        float in[3], out[3];
    } cases[] = {
        {{0.5f, -1, 0}, {1, 0, 0}},       // steeply down with a horizontal part: horizontal
        {{0.02f, -1, 0.02f}, {0, 1, 0}},  // nearly straight down: straight up
        {{0, 2, 0}, {0, 1, 0}},           // upward: normalised only
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, 0, 0}, {0, 1, 0}},           // no direction at all
    };
    for (auto &c : cases) {
        float n[3] = {c.in[0], c.in[1], c.in[2]};
        terrain_contact_repair_normal(n);
        EXPECT_NEAR(n[0], c.out[0], 1e-6);
        EXPECT_NEAR(n[1], c.out[1], 1e-6);
        EXPECT_NEAR(n[2], c.out[2], 1e-6);
    }
}

TEST_F(TerrainContact, SphereContactsAndTheirJoints)
{
    flat(0);
    dBodyID b = body_at(10, 0.4f, 10, 1, false);
    float centre[3] = {10, 0.4f, 10};
    EXPECT_EQ(sphere_ground_contact(t, centre, 0.5f, 0.8f, nullptr), 1);
    EXPECT_EQ(dBodyGetNumJoints(b), 0);
    EXPECT_EQ(sphere_ground_contact(t, centre, 0.5f, 0.8f, b), 1);
    EXPECT_EQ(dBodyGetNumJoints(b), 1);
    float high[3] = {10, 3, 10};
    EXPECT_EQ(sphere_ground_contact(t, high, 0.5f, 0.8f, b), 0);
    EXPECT_EQ(dBodyGetNumJoints(b), 1);
    dJointGroupEmpty(g_physics.contacts);

    float point[3] = {10, -0.1f, 10}, normal[3] = {0, 1, 0};
    float along_normal[3] = {0, -2, 0}, across[3] = {2, 0, 0};
    float mu2 = 0.3f;
    dContact c;
    sphere_contact_setup(point, normal, 0.1f, 0.8f, &mu2, along_normal, &c);
    EXPECT_EQ(c.surface.mode, 0x3018);
    EXPECT_EQ(c.surface.mu2, 0.0);
    sphere_contact_setup(point, normal, 0.1f, 0.8f, &mu2, across, &c);
    EXPECT_EQ(c.surface.mode, 0x301B);
    EXPECT_FLOAT_EQ((float)c.surface.mu2, 0.3f);
    EXPECT_NEAR(c.fdir1[2], -1, 1e-6); // (0, 1, 0) x (1, 0, 0)
    dReal erp, cfm;
    contact_soft_parameters(2500, 250, &erp, &cfm);
    EXPECT_EQ(c.surface.soft_cfm, cfm);
}

TEST_F(TerrainContact, NoGroundMakesNoJointAndNoForce)
{
    flat(0);
    dBodyID b = body_at(10, 5, 10, 1, false);
    dBodySetLinearVel(b, 3, 0, 0);
    WheelContact w = wheel_on(b);
    w.state.depth = 0.25f;
    w.state.point[0] = 42;
    EXPECT_EQ(wheel_ground_contact(t, &w, 1), 0);
    EXPECT_EQ(w.state.depth, 0.0f);
    EXPECT_EQ(w.state.point[0], 42.0f);
    EXPECT_EQ(dBodyGetNumJoints(b), 0);
    const dReal *f = dBodyGetForce(b);
    EXPECT_EQ(f[0], 0.0);
    EXPECT_EQ(f[2], 0.0);
}

// Rolling resistance: -(a + (b - a) d) along the wheel's velocity across the ground, (a, b) looked up by
// that speed (linearly between keys), the velocity taken as a unit vector above 1 ft/s and as it is
// below, so the force fades out at a standstill. It acts at the centre of mass.
TEST_F(TerrainContact, RollingResistanceBySpeedAndCompression)
{
    flat(0);
    t->roll_resist[0][0][0] = 4;
    t->roll_resist[0][0][1] = 12;
    t->roll_resist_key[0][0] = 2;
    t->roll_resist[0][1][0] = 8;
    t->roll_resist[0][1][1] = 40;
    t->roll_resist_key[0][1] = 6;
    t->roll_resist_key[0][2] = 0;
    struct {
        float speed; // along z, the rolling direction of an x axle
        float a, b;  // the pair the speed picks
        float scale; // the velocity's length after the unit rule
    } cases[] = {
        {0.5f, 4, 12, 0.5f},  // below the first key, below 1 ft/s: fades with speed
        {1.5f, 4, 12, 1},     // below the first key
        {4, 6, 26, 1},        // half way between the keys
        {9, 8, 40, 1},        // beyond the last key
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.speed);
        dBodyID b = body_at(64, k_ring + k_tube - 0.1f, 64.5f, 1, true);
        // The vertical part of the velocity is along the normal and takes no part.
        dBodySetLinearVel(b, 0, -0.75f, c.speed);
        WheelContact w = wheel_on(b);
        ASSERT_EQ(wheel_ground_contact(t, &w, 1), 1);
        float d = w.state.depth / k_tube;
        ASSERT_GT(d, 0.25f);
        ASSERT_LT(d, 0.35f);
        double expect = -(c.a + (c.b - c.a) * d) * c.scale;
        const dReal *f = dBodyGetForce(b), *torque = dBodyGetTorque(b);
        EXPECT_NEAR(f[2], expect, std::fabs(expect) * 1e-5);
        EXPECT_EQ(f[0], 0.0);
        EXPECT_EQ(f[1], 0.0);
        EXPECT_EQ(torque[0], 0.0);
        dJointGroupEmpty(g_physics.contacts);
        dBodyDestroy(b);
        bodies.clear();
    }
}

// The rest depth d of a contact of stiffness kp(d) under a load: kp(d) d = load.
template <class Kp> double rest_depth(double load, Kp kp)
{
    double lo = 0, hi = 10;
    for (int i = 0; i < 200; i++) {
        double mid = 0.5 * (lo + hi);
        (kp(mid) * mid < load ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double tyre_kp(double depth)
{
    double d = std::fmin(depth / k_tube, 1.0);
    return 24000 * d * d * d + 1000;
}

// Wheels and spheres dropped on flat and sloped ground settle where the contact spring holds the weight
// (its part across the ground on the slope); friction holds them on the slope.
TEST_F(TerrainContact, DroppedWheelAndSphereComeToRest)
{
    struct {
        const char *what;
        float rise;
        bool wheel;
        float mass;
    } cases[] = {
        {"wheel on flat ground", 0, true, 0.78125f}, {"heavy wheel on flat ground", 0, true, 6},
        {"wheel on a slope", 0.25f, true, 0.78125f}, {"sphere on flat ground", 0, false, 0.5f},
        {"sphere on a slope", 0.25f, false, 0.5f},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rise == 0)
            flat(0);
        else
            slope(c.rise);
        float x = 128.5f, z = 100.3f;
        float ground = terrain_height_at(t, x, z);
        float radius = c.wheel ? k_ring + k_tube : 0.5f;
        dBodyID b = body_at(x, ground + radius + 0.3f, z, c.mass, true);
        WheelContact w = wheel_on(b);
        float depth = 0, normal_y = 1;
        for (int tick = 0; tick < 3 * 128; tick++) {
            if (c.wheel) {
                wheel_ground_contact(t, &w, 1);
                depth = w.state.depth;
                normal_y = w.state.normal[1];
            } else {
                const dReal *p = dBodyGetPosition(b);
                float O[3] = {(float)p[0], (float)p[1], (float)p[2]}, point[3], normal[3];
                if (collide_sphere_terrain(t, O, 0.5f, point, normal, &depth))
                    normal_y = normal[1];
                sphere_ground_contact(t, O, 0.5f, 1.0f, b);
            }
            world_step();
        }
        double load = c.mass * 32.0 * normal_y;
        double expect = c.wheel ? rest_depth(load, tyre_kp) : load / 2500;
        EXPECT_NEAR(depth, expect, expect * 0.01 + 1e-5);
        const dReal *v = dBodyGetLinearVel(b);
        EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.01);
        if (c.wheel) {
            // The ground's push on the wheel in the last step carried its weight.
            EXPECT_NEAR(w.state.feedback.f1[1], c.mass * 32.0, c.mass * 32.0 * 0.01);
        }
        dBodyDestroy(b);
        bodies.clear();
    }
}

// A wheel rolling up a ramp keeps its contact: from the flat part onto the slope, never deeper than the
// tube, and the normal tilts back from the ramp.
TEST_F(TerrainContact, WheelRollsOntoARamp)
{
    ramp(120, 0.3f);
    for (auto &ab : t->roll_resist[0])
        ab[0] = ab[1] = 0;
    float radius = k_ring + k_tube - 0.05f, speed = 12;
    dBodyID b = body_at(112, radius, 64.5f, 0.78125f, true);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, M_PI / 2); // axle along -z: rolls along x
    dBodySetRotation(b, R);
    dBodySetLinearVel(b, speed, 0, 0);
    dBodySetAngularVel(b, 0, 0, -speed / radius);
    WheelContact w = wheel_on(b);
    float max_depth = 0, min_normal_x = 1;
    int touching = 0;
    for (int tick = 0; tick < 128; tick++) {
        if (wheel_ground_contact(t, &w, 1)) {
            touching++;
            max_depth = std::fmax(max_depth, w.state.depth);
            min_normal_x = std::fmin(min_normal_x, w.state.normal[0]);
        }
        world_step();
    }
    EXPECT_GT(dBodyGetPosition(b)[0], 122.0);
    EXPECT_GT(touching, 64);
    EXPECT_LT(max_depth, k_tube);
    EXPECT_LT(min_normal_x, -0.2f); // the ramp's normal (-0.3, 1, 0), unit
}

} // namespace
