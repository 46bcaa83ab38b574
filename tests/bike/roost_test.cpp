// Wheel effects: the particle pool and its motion, spray emission by density and by the tile's spray
// types under a mocked random source, the splash and roost directions, slip marks and the dirt they
// move, also while the ground is locked.
#include "bike/roost.h"

#include "bike/body_set.h"
#include "track/objects.h"
#include "track/track_load.h"
#include "tests/bike/ride_fixture.h"
#include "track/objects_internal.h"
#include "bike/roost_internal.h"
#include "track/terrain_lod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The mocked random source: the queued draws in order, then the default draw for ever.
std::vector<uint32_t> s_draws;
// Index of the next queued draw. It stops at the queue's size, and queue_draws sets it back to 0.
size_t s_draw_at = 0;
uint32_t s_default_draw = 0;

uint32_t mock_random()
{
    return s_draw_at < s_draws.size() ? s_draws[s_draw_at++] : s_default_draw;
}

// Replaces the queue instead of adding to it and rewinds the index, so a case in a loop starts
// from its own first draw however many draws the case before it used.
void queue_draws(std::vector<uint32_t> draws, uint32_t fallback)
{
    s_draws = std::move(draws);
    s_draw_at = 0;
    s_default_draw = fallback;
}

const uint32_t k_draw_max = 0xffffffffu; // u24 and u31 just below 1
const float k_pi = 3.14159265f;

struct RoostTest : RideTest {
    // Copied whole because tests write roost_density and erosion straight into the global options.
    // TearDown puts the copy back so that no later test inherits them.
    RunOptions saved_options;
    Bike *bike = nullptr;

    // The order matters: the base fixture supplies the terrain t, the object lists must exist
    // before billboards are created in them, and the pool is rebuilt once its billboard indices
    // are filled in. The bike comes last.
    void SetUp() override
    {
        RideTest::SetUp();
        saved_options = g_run_options;
        g_roost_random = mock_random;
        queue_draws({}, 0);
        track_objects_init();
        for (int i = 0; i < TRACK_ROOST_BILLBOARDS; i++)
            g_roost_billboards[i] = billboard_create(0, 0, 0, 1, 1, nullptr);
        roost_pool_rebuild();
        // Clears the spray types of tile type 0, so a test throws only what it sets up itself
        // through spray().
        for (RoostType &r : t->roost_types[0])
            r = RoostType{};
        bike = add_bike(100, 100);
        // A fatal assertion returns from this function only. A derived SetUp carries on after it
        // and has to check for the failure itself before using bike.
        ASSERT_NE(bike, nullptr);
    }
    void TearDown() override
    {
        // Runs before the objects are freed, because a rebuild hides the particles in flight
        // through their billboards. The terrain that owns the spray types goes last, in the base
        // TearDown.
        roost_pool_rebuild(); // no particle keeps a type of this terrain
        track_objects_free();
        g_roost_random = mt_next;
        g_run_options = saved_options;
        RideTest::TearDown();
    }

    RoostType &type(int j) { return t->roost_types[0][j]; }
    // Overwrites the whole slot, so fields not set here, such as drag, slip_threshold and
    // randomize, go back to their defaults. The returned reference points into the terrain, so a
    // test can adjust further fields in place. Texture 7 is a non-zero marker: a hidden billboard
    // has texture 0.
    RoostType &spray(int j, int kind, float count)
    {
        RoostType &r = type(j);
        r = RoostType{};
        r.kind = kind;
        r.count = count;
        r.size = 0.5f;
        r.vscale = 1.0f;
        r.texture = 7;
        return r;
    }
    // Goes through the stored index into the billboard list. Billboard i belongs to particle i of
    // the pool, whatever order the particles were thrown in.
    static Billboard *billboard(int i) { return (Billboard *)grow_array_at(&g_billboards, g_roost_billboards[i]); }
    static int active() { return g_roost_pool.active_count; }
    // Indexes the pool's array, not the active list. After a rebuild the free list starts at
    // particle 0, so the first throw is particle 0 and the second is particle 1.
    static RoostParticle &particle(int i) { return g_roost_pool.particles[i]; }

    // A free wheel touching the flat ground at (x, 0, z) from its hub 1 ft above.
    WheelContact wheel_at(float x, float z)
    {
        // Ring 0.8 plus tube 0.2 gives an outer radius of 1 ft, so a hub at y = 1 just reaches the
        // ground. The depth of 0.1 set below is what makes the wheel count as touching. The
        // contact point's velocity stays zero until a test writes it.
        WheelContact w{};
        w.body = body_at(x, 1, z, 1, false);
        w.axle[0] = 1;
        w.ring_radius = 0.8f;
        w.tube_radius = 0.2f;
        float point[3] = {x, 0, z}, normal[3] = {0, 1, 0};
        memcpy(w.state.point, point, sizeof point);
        memcpy(w.state.normal, normal, sizeof normal);
        w.state.depth = 0.1f;
        return w;
    }
};

// --- The pool ---

TEST_F(RoostTest, SpawnTakesTheFirstFreeParticleAndShowsItsBillboard)
{
    RoostType &r = spray(0, 1, 1);
    // Differs from the 0.5 that spray() sets, so the width check below shows that the value was
    // read from this type.
    r.size = 0.75f;
    r.colour[0] = 10;
    r.colour[3] = 200;
    const float p[3] = {1, 2, 3}, v[3] = {4, 5, 6};
    ASSERT_EQ(spawn_roost_particle(p, v, &r), 1);
    EXPECT_EQ(active(), 1);
    EXPECT_EQ(g_roost_pool.active, &particle(0));
    EXPECT_EQ(g_roost_pool.free_list, &particle(1));
    EXPECT_EQ(particle(0).type, &r);
    EXPECT_EQ(particle(0).velocity[2], 6.0f);
    const Billboard *b = billboard(0);
    EXPECT_EQ(b->x, 1.0f);
    EXPECT_EQ(b->y, 2.0f);
    EXPECT_EQ(b->z, 3.0f);
    EXPECT_EQ(billboard_width(b), 0.75f);
    EXPECT_EQ(b->texture, 7u);
    EXPECT_EQ(b->tint[0], 10);
    EXPECT_EQ(b->tint[3], 200);
}

TEST_F(RoostTest, AnExhaustedPoolRefusesAndChangesNothing)
{
    RoostType &r = spray(0, 1, 1);
    const float p[3] = {0, 50, 0}, v[3] = {0, 0, 0};
    for (int i = 0; i < ROOST_POOL_SIZE; i++)
        ASSERT_EQ(spawn_roost_particle(p, v, &r), 1) << i;
    RoostParticle *head = g_roost_pool.active;
    // Differs from the x = 0 of the particles already in flight, so a refused throw that still
    // overwrote one of them would show up in the last loop.
    const float q[3] = {9, 9, 9};
    EXPECT_EQ(spawn_roost_particle(q, v, &r), 0);
    EXPECT_EQ(active(), ROOST_POOL_SIZE);
    EXPECT_EQ(g_roost_pool.active, head);
    EXPECT_EQ(g_roost_pool.free_list, nullptr);
    for (int i = 0; i < ROOST_POOL_SIZE; i++)
        ASSERT_EQ(particle(i).position[0], 0.0f);
}

TEST_F(RoostTest, NonFiniteThrowsAndMissingTypesAreRefused)
{
    RoostType &r = spray(0, 1, 1);
    // The cases put a bad value in the position or in the velocity, in different components. The
    // last case is finite throughout and fails only for its null type.
    const float inf = INFINITY, nan = NAN;
    struct Case {
        float p[3], v[3];
        bool with_type;
    } cases[] = {
        {{nan, 0, 0}, {0, 0, 0}, true},
        {{0, inf, 0}, {0, 0, 0}, true},
        {{0, 0, 0}, {0, 0, -inf}, true},
        {{0, 0, 0}, {nan, 0, 0}, true},
        {{0, 0, 0}, {0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(spawn_roost_particle(c.p, c.v, c.with_type ? &r : nullptr), 0);
        EXPECT_EQ(active(), 0);
        // The head of the free list must not move, otherwise each refused throw would cost the
        // pool a particle.
        EXPECT_EQ(g_roost_pool.free_list, &particle(0));
    }
}

TEST_F(RoostTest, StepMovesUnderDragAndGravityGrowsAndFades)
{
    RoostType &r = spray(0, 1, 1);
    r.drag = 2;
    r.grow = 4;
    const uint8_t colour[4] = {250, 3, 100, 100};
    const int8_t fade[4] = {10, -5, 0, -128};
    memcpy(r.colour, colour, 4);
    memcpy(r.fade, fade, 4);
    const float p[3] = {10, 20, 30}, v[3] = {8, 16, -4};
    ASSERT_EQ(spawn_roost_particle(p, v, &r), 1);
    step_roost_particles();
    // One tick is 1/128 s, so k is 2/128 = 0.015625. The position advances with the velocity from
    // before the tick: x = 10 + 8/128 = 10.0625. Then drag and gravity change the velocity: in y,
    // 16 - 0.25 - 0.25 = 15.5.
    const float h = 0.0078125f, k = h * 2.0f;
    const RoostParticle &q = particle(0);
    for (int c = 0; c < 3; c++)
        EXPECT_FLOAT_EQ(q.position[c], p[c] + v[c] * h) << c;
    EXPECT_FLOAT_EQ(q.velocity[0], 8 - 8 * k);
    EXPECT_FLOAT_EQ(q.velocity[1], 16 - 16 * k - h * 32);
    EXPECT_FLOAT_EQ(q.velocity[2], -4 + 4 * k);
    const Billboard *b = billboard(0);
    EXPECT_EQ(b->x, q.position[0]);
    EXPECT_EQ(b->y, q.position[1]);
    // Growth is a rate per second: 0.5 + 4/128 = 0.53125 ft after one tick.
    EXPECT_FLOAT_EQ(billboard_width(b), 0.5f + h * 4);
    // Fade is a signed amount added on each tick. 250 + 10 = 260 is held at 255, 3 - 5 = -2 is
    // held at 0, and 100 - 128 is held at 0 as well. Without the clamps a byte would wrap round.
    EXPECT_EQ(b->tint[0], 255); // clamped up
    EXPECT_EQ(b->tint[1], 0);   // clamped down
    EXPECT_EQ(b->tint[2], 100);
    EXPECT_EQ(b->tint[3], 0);
}

TEST_F(RoostTest, ARebuildFreesEveryParticleAndHidesThoseInFlight)
{
    RoostType &r = spray(0, 1, 1);
    const float p[3] = {60, 50, 60}, v[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(spawn_roost_particle(p, v, &r), 1);
    // Confirms that the third billboard was visible beforehand, so that texture 0 after the
    // rebuild means something.
    ASSERT_EQ(billboard(2)->texture, 7u);
    roost_pool_rebuild();
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(g_roost_pool.active, nullptr);
    EXPECT_EQ(g_roost_pool.free_list, &particle(0));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(billboard(i)->texture, 0u) << i;
    int free_count = 0;
    // Walks the links instead of trusting a counter: a particle lost from the list would make the
    // count too small.
    for (RoostParticle *q = g_roost_pool.free_list; q; q = q->next)
        free_count++;
    EXPECT_EQ(free_count, ROOST_POOL_SIZE);
}

TEST_F(RoostTest, AParticleBelowTheGroundStaysUntilItFalls)
{
    RoostType &r = spray(0, 1, 1);
    // The rise is spent after (1 + 0.75 + 0.5 + 0.25)/128, about 0.02 ft, so the particle never
    // gets above the ground. Only the sign of its velocity decides when it goes.
    const float p[3] = {60, -1, 60}, v[3] = {0, 1, 0}; // under the flat ground at 0, rising
    ASSERT_EQ(spawn_roost_particle(p, v, &r), 1);
    int ticks = 0;
    while (active() == 1 && ticks < 100) {
        // Read before the step, because the step may retire the particle. Taking one tick of
        // gravity, 0.25 ft/s, from it gives the velocity on which the retirement was decided.
        float vy_before = particle(0).velocity[1];
        step_roost_particles();
        ticks++;
        if (active() == 1)
            ASSERT_GE(particle(0).velocity[1], 0.0f) << "still rising after tick " << ticks;
        else
            EXPECT_LT(vy_before - 0.25f, 0.0f) << "retired on the tick it started to fall";
    }
    // The velocity runs 0.75, 0.5, 0.25, 0, -0.25. At exactly 0 on the 4th tick the particle is
    // not yet falling and stays active.
    EXPECT_EQ(ticks, 5); // 1 ft/s is spent in 4 ticks of 0.25 ft/s each; falling on the 5th
    EXPECT_EQ(billboard(0)->texture, 0u);
    EXPECT_EQ(g_roost_pool.free_list, &particle(0));
    EXPECT_EQ(g_roost_pool.active, nullptr);
}

// Particles thrown from above the highest ground land where the ground is, also over a hill that the
// wheels' dirt raised above the loaded ground's highest point: each is retired on the first tick it is
// falling and below terrain_height_at, never earlier or later.
TEST_F(RoostTest, ParticlesFromAboveTheHighestGroundLandWhereTheGroundIs)
{
    slope(0.02f); // -2.56 .. 7.68 ft
    ASSERT_EQ(terrain_relight_area(t, 150, 150, 20, 40), 1);
    ASSERT_GT(terrain_height_at(t, 150, 150), 40.0f) << "the hill stands above the old highest point";
    RoostType &r = spray(0, 1, 1);
    r.drag = 0.5f;
    for (int i = 0; i < 40; i++) {
        // The different remainders of i mix heights of 50 to 56 ft with vertical speeds of 3, -1,
        // -5 and -9 ft/s, so the landings are spread over many ticks and places.
        const float p[3] = {120.0f + 1.5f * (float)i, 50.0f + (float)(i % 7), 140.0f + (float)(i % 5) * 4.0f};
        const float v[3] = {2.0f, 3.0f - (float)(i % 4) * 4.0f, -1.0f};
        ASSERT_EQ(spawn_roost_particle(p, v, &r), 1);
    }
    // Walks the active list, since a retired particle stays in the pool's array and its pointer
    // alone does not tell whether it is still flying.
    auto is_active = [](const RoostParticle *p) {
        for (const RoostParticle *q = g_roost_pool.active; q; q = q->next)
            if (q == p)
                return true;
        return false;
    };
    for (int tick = 0; tick < 2000 && active() > 0; tick++) {
        // The active list is copied before the step because retiring relinks the particles. The
        // pointers stay usable afterwards, and the checks below rely on a retired particle still
        // holding the position and velocity it was retired with.
        std::vector<RoostParticle *> before;
        for (RoostParticle *q = g_roost_pool.active; q; q = q->next)
            before.push_back(q);
        step_roost_particles();
        for (RoostParticle *q : before) {
            float ground = terrain_height_at(t, q->position[0], q->position[2]);
            if (is_active(q))
                EXPECT_FALSE(q->velocity[1] < 0.0f && ground > q->position[1]) << "tick " << tick << " missed a landing";
            else
                EXPECT_TRUE(q->velocity[1] < 0.0f && ground > q->position[1]) << "tick " << tick << " landed in the air";
        }
    }
    // The loop above also ends at its limit of 2000 ticks, so this check catches particles that
    // never land.
    EXPECT_EQ(active(), 0);
}

TEST_F(RoostTest, AParticleThatStopsBeingFiniteIsRetired)
{
    RoostType &r = spray(0, 1, 1);
    // The x velocity goes from 1e30 to about 7.8e33, then 6.1e37, and on the third tick passes the
    // largest float, about 3.4e38. Four ticks therefore leave one to spare.
    r.drag = -1.0e6f; // each tick multiplies the velocity by about 7800
    const float p[3] = {60, 100, 60}, v[3] = {1.0e30f, 0, 0};
    ASSERT_EQ(spawn_roost_particle(p, v, &r), 1);
    for (int tick = 0; tick < 4; tick++) {
        step_roost_particles();
        for (const RoostParticle *q = g_roost_pool.active; q; q = q->next)
            ASSERT_TRUE(std::isfinite(q->position[0]) && std::isfinite(q->position[1]));
    }
    EXPECT_EQ(active(), 0);
}

TEST_F(RoostTest, ParticlesWithoutABillboardStillFly)
{
    track_objects_free();
    track_objects_init(); // the billboard list is empty: every index is out of range
    // Rebuilt after the list was replaced, so the throw below starts from a full pool. Falling
    // from 5 ft at 10 ft/s takes about 42 ticks, well inside the limit of 100.
    roost_pool_rebuild();
    RoostType &r = spray(0, 1, 1);
    const float p[3] = {60, 5, 60}, v[3] = {0, -10, 0};
    ASSERT_EQ(spawn_roost_particle(p, v, &r), 1);
    for (int i = 0; i < 100 && active(); i++)
        step_roost_particles();
    EXPECT_EQ(active(), 0);
}

// --- Emission ---

TEST_F(RoostTest, DensityGivesTheRoundsOfEachWheel)
{
    // Kind 2 is a splash, which is thrown here although the contact points have no velocity.
    spray(0, 2, 100); // more than any round count: each wheel throws max_count
    struct Case {
        int density;
        uint32_t first_draw; // decides the extra round: draw % 100 < density % 100
        int per_wheel;
    } cases[] = {
        {250, 49, 3}, {250, 50, 2}, {250, 149, 3}, {0, 0, 0},   {1000, 0, 10},
        {99, 98, 1},  {99, 99, 0},  {100, 0, 1},   {-5, 0, 0}, {5000, 0, 10},
    };
    for (const Case &c : cases) {
        roost_pool_rebuild();
        // Density 250 means 2 rounds and a 50 in 100 chance of a third, and 5000 is held at 10
        // rounds. One draw serves both wheels: with draw 50 a second draw would be the fallback 0
        // and would give the rear wheel a third round, 5 particles in all instead of 4.
        g_run_options.roost_density = c.density;
        for (WheelContact *w : {&bike->front_contact, &bike->rear_contact}) {
            const dReal *p = dBodyGetPosition(w->body);
            // Both contacts are written by hand, so the wheels count as touching without a tick
            // having been run.
            float point[3] = {(float)p[0], 0, (float)p[2]}, normal[3] = {0, 1, 0};
            memcpy(w->state.point, point, sizeof point);
            memcpy(w->state.normal, normal, sizeof normal);
            w->state.depth = 0.05f;
        }
        queue_draws({c.first_draw}, 0);
        bike_emit_roost(bike, 1);
        EXPECT_EQ(active(), 2 * c.per_wheel) << "density " << c.density << " draw " << c.first_draw;
    }
}

TEST_F(RoostTest, TheTileSprayTypesInOrder)
{
    // Only kind 0 ends the list; an unknown kind is passed over and the next type still throws. A
    // count of 1.5 throws 1 particle and a second when the draw, as a fraction of 1, is below 0.5.
    // An infinite count ends at max_count, and a count that is NaN or negative gives none.
    struct Case {
        const char *what;
        int kinds[4];
        float counts[4];
        uint32_t count_draw; // the first u31 draw
        int thrown;
    } cases[] = {
        {"first type unused", {0, 2, 2, 2}, {0, 1, 1, 1}, 0, 0},
        {"stops at the first unused", {2, 2, 0, 2}, {1, 2, 0, 4}, 0, 3},
        {"all four", {2, 2, 2, 2}, {1, 1, 1, 1}, 0, 4},
        {"fraction taken", {2, 0, 0, 0}, {1.5f, 0, 0, 0}, 0, 2},
        {"fraction missed", {2, 0, 0, 0}, {1.5f, 0, 0, 0}, 0x7fffffffu, 1},
        {"bounded by max_count", {2, 0, 0, 0}, {60, 0, 0, 0}, 0, 10},
        {"infinite count", {2, 0, 0, 0}, {INFINITY, 0, 0, 0}, 0, 10},
        {"count not a number", {2, 0, 0, 0}, {NAN, 0, 0, 0}, 0, 0},
        {"negative count", {2, 0, 0, 0}, {-3, 0, 0, 0}, 0, 0},
        {"unknown kind throws nothing", {3, 2, 0, 0}, {5, 1, 0, 0}, 0, 1},
    };
    WheelContact w = wheel_at(60, 60);
    for (const Case &c : cases) {
        roost_pool_rebuild();
        for (int j = 0; j < 4; j++)
            spray(j, c.kinds[j], c.counts[j]);
        queue_draws({c.count_draw}, 0);
        spawn_wheel_roost(&w, 1, 10, ROOST_REAR_MAX_ANGLE);
        EXPECT_EQ(active(), c.thrown) << c.what;
    }
}

TEST_F(RoostTest, RoostNeedsTheSlipThreshold)
{
    RoostType &r = spray(0, 1, 1);
    // The threshold applies to the size of the slip, not its sign: 3.9 throws nothing, while 4.1
    // and -12 both throw.
    r.slip_threshold = 4;
    WheelContact w = wheel_at(60, 60);
    struct Case {
        float slip_speed;
        int thrown;
    } cases[] = {{0, 0}, {3.9f, 0}, {4.1f, 1}, {-12, 1}};
    for (const Case &c : cases) {
        roost_pool_rebuild();
        float pv[3] = {0, 0, c.slip_speed};
        memcpy(w.state.point_velocity, pv, sizeof pv);
        spawn_wheel_roost(&w, 1, 10, ROOST_REAR_MAX_ANGLE);
        EXPECT_EQ(active(), c.thrown) << c.slip_speed;
    }
}

// The angle about the hub between the contact point and where particle 0 starts (the first particle
// starts at its point on the tyre).
TEST_F(RoostTest, TheSpreadAngleFollowsTheSpinAndItsBounds)
{
    // The angle grows with the square of the rim speed. The outer radius is 1 ft, so a spin of
    // 7.071 rad/s gives 50 of the 100 that fast_speed squares to, and the angle is 0.5 + 0.5 x 2.5
    // = 1.75. The max_angle argument then bounds it, which holds the front wheel to pi/8.
    RoostType &r = spray(0, 1, 1);
    r.slow_angle = 0.5f;
    r.fast_angle = 3.0f;
    r.slow_speed = 0;
    r.fast_speed = 10;
    struct Case {
        const char *what;
        float spin;       // rad/s about the axle
        float slip_speed; // contact point velocity along z; the wheel travels along -z
        float max_angle;
        float alpha;
    } cases[] = {
        {"front at full spin", -100, 5, ROOST_FRONT_MAX_ANGLE, k_pi / 8},
        {"rear at full spin", -100, 5, ROOST_REAR_MAX_ANGLE, 3.0f},
        {"rear at half the squared spin", -7.0710678f, 5, ROOST_REAR_MAX_ANGLE, 1.75f},
        {"sliding along the travel", -100, -5, ROOST_REAR_MAX_ANGLE, k_pi / 64},
    };
    for (const Case &c : cases) {
        roost_pool_rebuild();
        WheelContact w = wheel_at(60, 60);
        dBodySetLinearVel(w.body, 0, 0, -10);
        dBodySetAngularVel(w.body, c.spin, 0, 0);
        float pv[3] = {0, 0, c.slip_speed};
        memcpy(w.state.point_velocity, pv, sizeof pv);
        // With theta at its top the particle starts at the far end of the spread, so the angle
        // measured below is the full alpha and not some part of it.
        queue_draws({0, 0xffffffu}, 0); // the count, then theta at its top
        spawn_wheel_roost(&w, 1, 1, c.max_angle);
        ASSERT_EQ(active(), 1) << c.what;
        const RoostParticle &q = particle(0);
        // Position relative to the hub at (60, 1, 60). The arccosine below measures from straight
        // down, so it gives the size of the angle but not its side.
        float ry = q.position[1] - 1.0f, rz = q.position[2] - 60.0f;
        float angle = std::acos(-ry / std::sqrt(ry * ry + rz * rz));
        EXPECT_NEAR(angle, c.alpha, 2e-4f) << c.what;
        EXPECT_FLOAT_EQ(q.position[0], 60.0f) << c.what;
    }
}

TEST_F(RoostTest, SplashesAlternateSidesByTheTick)
{
    RoostType &r = spray(0, 2, 2);
    r.vscale = 2;
    // The wheel's 10 ft/s split at 45 degrees gives 7.07 ft/s sideways and 7.07 up. The vscale of
    // 2 doubles both in the particle's velocity.
    const float s = 10 * 0.70710678f;
    for (int tick : {0, 1}) {
        roost_pool_rebuild();
        g_tick = tick;
        WheelContact w = wheel_at(60, 60);
        dBodySetLinearVel(w.body, 0, 0, -10);
        queue_draws({}, k_draw_max); // u31 just below 1, randomize 0
        spawn_wheel_roost(&w, 1, 10, ROOST_REAR_MAX_ANGLE);
        ASSERT_EQ(active(), 2);
        // normal x travel = (-1, 0, 0): d0 = (-s, s, 0), d1 = (s, s, 0); particle i takes d0 when
        // i XOR tick is even.
        float side0 = tick ? s : -s, side1 = tick ? -s : s;
        EXPECT_NEAR(particle(0).velocity[0], 2 * side0, 1e-4f);
        EXPECT_NEAR(particle(0).velocity[1], 2 * s, 1e-4f);
        EXPECT_NEAR(particle(1).velocity[0], 2 * side1, 1e-4f);
        EXPECT_NEAR(particle(1).velocity[2], 0, 1e-4f);
        EXPECT_EQ(particle(0).position[0], 60.0f);
        // The second of two particles starts half a tick along its direction, about 0.028 ft, so
        // the two do not leave from one point. This offset uses the speed before vscale.
        EXPECT_FLOAT_EQ(particle(1).position[0], 60 + side1 * 0.0078125f / 2);
    }
}

TEST_F(RoostTest, ASplashFromAWheelAtRestIsFinite)
{
    RoostType &r = spray(0, 2, 4);
    r.randomize = 3;
    // The body has no velocity, so there is no direction of travel to normalise. A division by its
    // zero length would put NaN into every throw.
    WheelContact w = wheel_at(60, 60);
    queue_draws({}, 0x12345678u);
    spawn_wheel_roost(&w, 1, 10, ROOST_REAR_MAX_ANGLE);
    ASSERT_EQ(active(), 4);
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++) {
            EXPECT_TRUE(std::isfinite(particle(i).velocity[c]));
            EXPECT_TRUE(std::isfinite(particle(i).position[c]));
        }
}

TEST_F(RoostTest, RidersFromStatesFindTheirContactsHere)
{
    spray(0, 2, 1);
    WheelContact &w = bike->rear_contact;
    bike_move(bike, 0, -0.05f, 0); // tyres pressed into the ground
    w.state.depth = 0;
    // The second argument tells whether the contact state is already up to date. With 1 the depth
    // of 0 is believed, although the tyre is in the ground; with 0 the contact is found again
    // first.
    spawn_wheel_roost(&w, 1, 10, ROOST_REAR_MAX_ANGLE);
    EXPECT_EQ(active(), 0) << "fresh contacts are taken as they are";
    spawn_wheel_roost(&w, 0, 10, ROOST_REAR_MAX_ANGLE);
    EXPECT_GT(w.state.depth, 0.0f);
    EXPECT_NEAR(w.state.point[1], 0.0f, 0.06f);
    EXPECT_EQ(active(), 1);
    bike_move(bike, 0, 5, 0);
    spawn_wheel_roost(&w, 0, 10, ROOST_REAR_MAX_ANGLE);
    EXPECT_EQ(w.state.depth, 0.0f);
    // Still the one particle from the call before, as the pool is not rebuilt in between: the
    // lifted wheel added none.
    EXPECT_EQ(active(), 1);
}

// --- Slip marks and dirt ---

struct DirtTest : RoostTest {
    // Points into the terrain's own values for tile type 0, so what a test writes here takes
    // effect at once.
    float *erode = nullptr;
    float fx = 0, fz = 0; // the frame body, horizontally

    void SetUp() override
    {
        RoostTest::SetUp();
        // The base SetUp may have stopped before there was a bike, and the lines below would then
        // follow a null pointer.
        if (HasFatalFailure())
            return;
        erode = t->erode[0];
        const float values[TILE_ERODE_VALUES] = {1, 0, 10, 4, 3, 1, 0, 0};
        memcpy(erode, values, sizeof values);
        g_run_options.erosion = 1024; // a = 0.5 ft per mark with erode_depth 1
        // bike_displace_dirt also records marks for wheels that touch the ground. With both depths
        // at 0 the ring holds only what a test puts there.
        bike->front_contact.state.depth = 0;
        bike->rear_contact.state.depth = 0;
        const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
        fx = (float)p[0];
        fz = (float)p[2];
    }
    // Writes without testing for a full ring, unlike record_wheel_slip, so callers must add few
    // enough marks that the tail does not catch up with the head.
    void add_mark(float x, float z, float sx, float sz)
    {
        bike->slip_marks[bike->slip_tail] = SlipMark{x, z, sx, sz};
        bike->slip_tail = (bike->slip_tail + 1) % BIKE_SLIP_MARKS;
    }
    std::vector<float> heights() const { return std::vector<float>(t->heights, t->heights + t->size * t->size); }
};

TEST_F(DirtTest, SlipMarksScaleTheForceBySpeed)
{
    struct Case {
        const char *what;
        float off, on, lower;
        float speed;
        float fx, fz;
        bool kept;
        float scale;
    } cases[] = {
        {"below the off speed", 5, 15, 2, 0, 100, -50, false, 0},
        {"half way", 5, 15, 2, 10, 100, -50, true, 0.5f},
        {"above the on speed", 5, 15, 2, 20, 100, -50, true, 1},
        {"equal speeds, at them", 10, 10, 2, 10, 100, -50, true, 1},
        {"equal speeds, below", 10, 10, 2, 9.99f, 100, -50, false, 0},
        {"force under erode_lower", 0, 0, 2, 10, 1, 1, false, 1},
        {"force under 1/32", 0, 0, 0, 10, 0.02f, 0, false, 1},
    };
    // x and z differ so that swapped coordinates in a mark would be noticed.
    WheelContact w = wheel_at(60, 62);
    for (const Case &c : cases) {
        // Empties the ring, since head equal to tail means no marks. The next mark therefore lands
        // in slot 0, where the checks look.
        bike->slip_head = bike->slip_tail = 0;
        erode[ERODE_OFF_SPEED] = c.off;
        erode[ERODE_ON_SPEED] = c.on;
        erode[ERODE_LOWER] = c.lower;
        // The contact point's velocity stays zero here, so the speed that scales the force is that
        // of the wheel's body. Between the two limits it scales linearly: (10 - 5) / (15 - 5) =
        // 0.5. Equal limits must act as a step, because that division would be by 0.
        dBodySetLinearVel(w.body, 0, 0, -c.speed);
        w.state.feedback.f1[0] = c.fx;
        w.state.feedback.f1[2] = c.fz;
        record_wheel_slip(bike, &w);
        EXPECT_EQ(bike->slip_tail, c.kept ? 1 : 0) << c.what;
        const SlipMark &m = bike->slip_marks[0];
        EXPECT_TRUE(std::isfinite(m.slip_x) && std::isfinite(m.slip_z)) << c.what;
        if (c.kept) {
            EXPECT_EQ(m.x, 60.0f);
            EXPECT_EQ(m.z, 62.0f);
            EXPECT_FLOAT_EQ(m.slip_x, c.scale * c.fx) << c.what;
            EXPECT_FLOAT_EQ(m.slip_z, c.scale * c.fz) << c.what;
        }
    }
    w.state.depth = 0;
    bike->slip_head = bike->slip_tail = 0;
    record_wheel_slip(bike, &w);
    EXPECT_EQ(bike->slip_tail, 0) << "a wheel in the air leaves no mark";
}

TEST_F(DirtTest, AFullRingDropsMarksUntilOneIsUsed)
{
    WheelContact w = wheel_at(60, 60);
    dBodySetLinearVel(w.body, 0, 0, -20);
    w.state.feedback.f1[0] = 50;
    bike->slip_head = 0;
    // One slot always stays empty, so that a full ring can be told from an empty one: advancing
    // the tail from the last slot would bring it to the head at 0.
    bike->slip_tail = BIKE_SLIP_MARKS - 1;
    bike->slip_marks[0] = SlipMark{fx + 40, fz, 20, 0}; // the oldest, far behind the bike
    bike->slip_marks[BIKE_SLIP_MARKS - 1] = SlipMark{1, 2, 3, 4};
    record_wheel_slip(bike, &w);
    EXPECT_EQ(bike->slip_tail, BIKE_SLIP_MARKS - 1);
    EXPECT_EQ(bike->slip_marks[BIKE_SLIP_MARKS - 1].x, 1.0f) << "a full ring writes nothing";
    bike_displace_dirt(bike); // consumes marks 0 .. 3 (all far away)
    EXPECT_EQ(bike->slip_head, 4);
    record_wheel_slip(bike, &w);
    EXPECT_EQ(bike->slip_tail, 0) << "the write index wraps";
    EXPECT_EQ(bike->slip_marks[BIKE_SLIP_MARKS - 1].x, 60.0f);
}

TEST_F(DirtTest, AMarkMovesDirtAgainstItsForce)
{
    // Heights are sampled every 2 ft. Rounding to a sample makes the height read back the whole
    // change and not a blend with its neighbours.
    float x = 2 * std::round((fx + 40) / 2), z = 2 * std::round(fz / 2); // on a height sample
    add_mark(x, z, 20, 0); // force beyond erode_upper: the full 4 ft
    bike_displace_dirt(bike);
    EXPECT_EQ(bike->slip_head, 1);
    // The force points along +x, so the dirt goes 4 ft the other way. What is taken at the mark,
    // 0.5 ft, is added where it lands.
    EXPECT_FLOAT_EQ(terrain_height_at(t, x, z), -0.5f);
    EXPECT_FLOAT_EQ(terrain_height_at(t, x - 4, z), 0.5f);
    EXPECT_EQ(t->ground_modified, 1);
}

TEST_F(DirtTest, EqualErosionBoundsAreAStep)
{
    // With equal bounds a ramp between them would divide by 0. A force of 20 is above both and
    // moves the dirt the full 4 ft, here towards +z because the force points to -z.
    erode[ERODE_LOWER] = erode[ERODE_UPPER] = 5;
    float x = 2 * std::round((fx + 40) / 2), z = 2 * std::round(fz / 2);
    add_mark(x, z, 0, -20);
    bike_displace_dirt(bike);
    EXPECT_FLOAT_EQ(terrain_height_at(t, x, z), -0.5f);
    EXPECT_FLOAT_EQ(terrain_height_at(t, x, z + 4), 0.5f);
    for (float v : heights())
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(DirtTest, OnlyMarksTheBikeHasLeftAndAtMostFourATick)
{
    // Marks are taken strictly in order, so one that is still too close to the frame holds back
    // the mark 40 ft away as well.
    add_mark(fx + 3, fz, 20, 0); // under the bike: waits, and so do the marks after it
    add_mark(fx + 40, fz, 20, 0);
    bike_displace_dirt(bike);
    EXPECT_EQ(bike->slip_head, 0);
    bike->slip_head = bike->slip_tail = 0;
    for (int i = 0; i < 6; i++)
        add_mark(fx + 20 + 8 * i, fz, 20, 0);
    bike_displace_dirt(bike);
    EXPECT_EQ(bike->slip_head, 4);
    bike_displace_dirt(bike);
    EXPECT_EQ(bike->slip_head, 6);
}

TEST_F(DirtTest, TooSteepUphillIsConsumedWithoutMovingDirt)
{
    float x = 2 * std::round((fx + 40) / 2), z = 2 * std::round(fz / 2);
    shape([x](float sx, float) { return sx < x - 1 ? 5.0f : 0.0f; }); // 5 ft up within the 4 ft move
    // Taken after the step in the ground was made, so the comparison shows only what the mark
    // itself changes.
    std::vector<float> before = heights();
    add_mark(x, z, 20, 0);
    bike_displace_dirt(bike);
    EXPECT_EQ(bike->slip_head, 1);
    EXPECT_EQ(heights(), before);
}

TEST_F(DirtTest, TheGroundLockKeepsEveryHeight)
{
    t->ground_locked = 1;
    std::vector<float> before = heights();
    for (int i = 0; i < 4; i++)
        add_mark(fx + 20 + 8 * i, fz + 2 * i, 20, 5);
    bike_displace_dirt(bike);
    EXPECT_EQ(bike->slip_head, 4) << "marks are consumed all the same";
    EXPECT_EQ(heights(), before);
    EXPECT_EQ(t->ground_modified, 0);
}

TEST_F(DirtTest, NoErosionAmountMovesNothingButMarksAreRecorded)
{
    g_run_options.erosion = 0;
    std::vector<float> before = heights();
    WheelContact &w = bike->rear_contact;
    const dReal *p = dBodyGetPosition(w.body);
    w.state.point[0] = (float)p[0];
    w.state.point[2] = (float)p[2];
    w.state.depth = 0.05f;
    w.state.feedback.f1[0] = 30;
    // Records the touching wheel's mark although there is no erosion to apply.
    bike_displace_dirt(bike);
    EXPECT_EQ(bike->slip_tail, 1);
    add_mark(fx + 40, fz, 20, 0);
    // Steps past the mark just recorded. It lies under the bike and would hold back the far one,
    // and then the test would pass without a mark being used.
    bike->slip_head = 1;
    bike_displace_dirt(bike);
    EXPECT_EQ(heights(), before);
}

} // namespace
