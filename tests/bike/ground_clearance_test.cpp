// The ground searches' clearance tests change nothing: wheels, spheres and whole shapes searched on
// flat, bumpy, rough, stepped and cliff ground find bit for bit what the plain searches find, and bikes
// riding, jumping, crashing, toppling and colliding for seconds on bumpy ground, with the ground dug
// away under them on the way, keep every body state bit for bit with and without them.
#include "bike/shape_internal.h"
#include "bike/terrain_contact_internal.h"
#include "tests/bike/ride_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const float k_pi = 3.14159265f;

// A small deterministic generator, the same sequence on every build.
struct Random {
    uint32_t s;
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    float bike_unit() { return (float)next() * (1.0f / 16777216.0f); } // [0, 1)
    float range(float a, float b) { return a + (b - a) * bike_unit(); }
    int below(int n) { return (int)(next() % (uint32_t)n); }
};

// Restores the plain-search switch whatever a test does.
struct PlainSwitch {
    ~PlainSwitch() { g_ground_search_plain = 0; }
};

// What one search gives: its answer and every output, written over a fixed filler first.
struct Found {
    int hit;
    float point[3], normal[3], depth;
    bool operator==(const Found &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

Found blank()
{
    Found f;
    std::memset(&f, 0, sizeof f);
    for (float *p : {f.point, f.normal})
        p[0] = p[1] = p[2] = 7;
    f.depth = 7;
    return f;
}

enum Ground { FLAT, BUMPS, ROUGH, STEPS, CLIFFS, GROUNDS };
const char *const k_ground_names[GROUNDS] = {"flat", "bumps", "rough", "steps", "cliffs"};

struct Clearance : RideTest {
    void make_ground(int kind, Random *rnd)
    {
        switch (kind) {
        case FLAT:
            flat(0);
            break;
        case BUMPS:
            shape([](float x, float z) { return 1.5f * std::sin(x / 7) * std::cos(z / 5) + 0.3f * std::sin(x + z); });
            break;
        case ROUGH:
            for (int k = 0; k < t->size; k++)
                for (int i = 0; i < t->size; i++)
                    h(i, k) = rnd->range(-1.5f, 1.5f);
            break;
        case STEPS: // terraces 3 ft high every 5 samples, on a gentle tilt
            shape([](float x, float z) { return 3.0f * std::floor(x / 10) + 0.05f * z; });
            break;
        case CLIFFS: // walls far steeper than the clearance tests take, and single spikes
            for (int k = 0; k < t->size; k++)
                for (int i = 0; i < t->size; i++)
                    h(i, k) = (i % 8 == 0 ? 40.0f : 0.0f) + (rnd->below(50) == 0 ? 25.0f : 0.0f) +
                              rnd->range(-0.2f, 0.2f);
            break;
        }
    }

    // A point on or off the field, often on cell sides and corners (where the wheel's plane or a
    // sphere's centre meets the grid), at a height about the ground there.
    void probe_place(Random *rnd, float below, float above, float O[3])
    {
        float s = t->spacing;
        for (int c : {0, 2}) {
            int pick = rnd->below(8);
            if (pick == 0)
                O[c] = s * (float)rnd->below(t->size); // on a cell side
            else if (pick == 1)
                O[c] = rnd->range(-3, 0); // off the field
            else if (pick == 2)
                O[c] = t->world_size + rnd->range(0, 3);
            else
                O[c] = rnd->range(4, t->world_size - 4);
        }
        // Now and then sunk deep under the ground.
        float off = rnd->below(16) == 0 ? rnd->range(-6, -below) : rnd->range(-below, above);
        O[1] = terrain_height_at(t, O[0], O[2]) + off;
    }

    // An axle: along x or z as a bike stands, level, tilted, nearly upright or upright.
    static void axle(Random *rnd, float A[3])
    {
        int pick = rnd->below(8);
        float a = rnd->range(0, 2 * k_pi), tilt = 0;
        if (pick == 0) {
            A[0] = 1, A[1] = 0, A[2] = 0;
            return;
        }
        if (pick == 1) {
            A[0] = 0, A[1] = 0, A[2] = 1;
            return;
        }
        if (pick == 2) {
            A[0] = 0, A[1] = 1, A[2] = 0;
            return;
        }
        tilt = pick == 3 ? rnd->range(-0.02f, 0.02f) + k_pi / 2 : pick < 6 ? rnd->range(-1.5f, 1.5f) : 0;
        A[0] = std::cos(a) * std::cos(tilt);
        A[1] = std::sin(tilt);
        A[2] = std::sin(a) * std::cos(tilt);
    }

    // Runs a search both ways; counts the cases where it found a contact.
    template <class F> void both_ways(F search, int *hits, const char *what, int n)
    {
        g_ground_search_plain = 1;
        Found plain = blank();
        search(&plain);
        g_ground_search_plain = 0;
        Found fast = blank();
        search(&fast);
        EXPECT_TRUE(plain == fast) << what << " probe " << n << ": hit " << plain.hit << "/" << fast.hit << " depth "
                                   << plain.depth << "/" << fast.depth;
        *hits += plain.hit;
    }
};

TEST_F(Clearance, SearchesFindTheSameAsThePlainSearches)
{
    PlainSwitch restore;
    const int probes = 4000;
    dBodyID body = body_at(0, 0, 0, 1, false);
    CollisionShape *frame = shape_load_copy("@generic_frame.shp");
    CollisionShape *rider = shape_load_copy("@generic_rider.shp");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(rider, nullptr);
    for (int kind = 0; kind < GROUNDS; kind++) {
        SCOPED_TRACE(k_ground_names[kind]);
        Random rnd{0x1234u + (uint32_t)kind};
        make_ground(kind, &rnd);
        int wheel_hits = 0, sphere_hits = 0, shape_hits = 0;
        for (int n = 0; n < probes; n++) {
            // A wheel of a bike's size or a smaller one.
            float O[3], A[3];
            probe_place(&rnd, 1.3f, 1.6f, O);
            axle(&rnd, A);
            WheelContact w{};
            w.body = body;
            w.ring_radius = rnd.below(2) ? 0.75f : rnd.range(0.2f, 1.2f);
            w.tube_radius = rnd.below(2) ? 0.3333333f : rnd.range(0.05f, 0.5f);
            for (int c = 0; c < 3; c++)
                w.axle[c] = A[c];
            dBodySetPosition(body, O[0], O[1], O[2]);
            both_ways(
                [&](Found *f) { f->hit = collide_wheel_terrain_b(t, &w, f->point, f->normal, &f->depth); },
                &wheel_hits, "wheel", n);

            // A sphere from a collision point's size to a big one.
            float r = rnd.below(2) ? rnd.range(0.1f, 0.6f) : rnd.range(0.6f, 4);
            probe_place(&rnd, r, r + 0.8f, O);
            both_ways([&](Found *f) { f->hit = collide_sphere_terrain(t, O, r, f->point, f->normal, &f->depth); },
                      &sphere_hits, "sphere", n);

            // A whole part shape, turned any way, about its body's position (no joints made).
            probe_place(&rnd, 1.2f, 2.5f, O);
            dQuaternion q = {rnd.range(-1, 1), rnd.range(-1, 1), rnd.range(-1, 1), rnd.range(-1, 1)};
            dMatrix3 m;
            dNormalize4(q);
            dRfromQ(m, q);
            const float rows[9] = {(float)m[0], (float)m[1], (float)m[2], (float)m[4], (float)m[5],
                                   (float)m[6], (float)m[8], (float)m[9], (float)m[10]};
            CollisionShape *s = n % 2 ? frame : rider;
            both_ways([&](Found *f) { f->hit = collide_shape_terrain(s, nullptr, O, rows, t); }, &shape_hits, "shape",
                      n);
        }
        // Enough contacts, and enough misses, for the comparison to mean something.
        for (int hits : {wheel_hits, sphere_hits, shape_hits}) {
            EXPECT_GT(hits, probes / 8);
            EXPECT_LT(hits, probes - probes / 8);
        }
    }
    shape_free_copy(frame);
    shape_free_copy(rider);
}

// Every body of every bike, and the wheels' contact records, bit for bit.
void record(const std::vector<Bike *> &bikes, std::vector<double> *out)
{
    for (const Bike *b : bikes) {
        for (dBodyID body : b->bodies) {
            for (const dReal *p : {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body)})
                out->insert(out->end(), p, p + 3);
            const dReal *q = dBodyGetQuaternion(body);
            out->insert(out->end(), q, q + 4);
        }
        for (const WheelContact *w : {&b->front_contact, &b->rear_contact}) {
            const ContactState &s = w->state;
            out->insert(out->end(), {s.point[0], s.point[1], s.point[2], s.normal[0], s.normal[1], s.normal[2], s.depth});
        }
        out->insert(out->end(), {(double)b->crash_timer, (double)b->collision_timer, (double)b->stop_marker});
    }
}

TEST_F(Clearance, RidingCrashingAndCollidingBikesKeepEveryStateBitForBit)
{
    PlainSwitch restore;
    const int ticks = 128 * 5;
    std::vector<double> history;
    int per_tick = 0;
    bool airborne = false, crashed = false, collided = false, parts_down = false;
    for (int pass = 0; pass < 2; pass++) {
        for (Bike *x : bikes)
            bike_free(x);
        bikes.clear();
        g_tick = 0;
        // Bumps everywhere, and a kicker across the first rider's line at x = 200.
        shape([](float x, float z) {
            float kick = x > 200 && x < 214 ? 0.45f * (x - 200) : 0.0f;
            return 0.6f * std::sin(x / 5.3f) * std::cos(z / 4.1f) + kick;
        });
        g_ground_search_plain = pass == 0;
        Bike *rider = add_bike(150, 257.3f, -k_pi / 2); // toward +x, over the kicker
        const float fast[3] = {55, 0, 0};
        harness_set_velocity(rider, fast);
        Bike *upside = add_bike(320, 180);
        harness_place_bike_leaning(upside, 320, 180, 0, k_pi); // dropped on its back: a crash
        bike_move(upside, 0, 5, 0);
        const float drift[3] = {10, 0, 0};
        harness_set_velocity(upside, drift);
        Bike *toppling = add_bike(380, 300);
        harness_place_bike_leaning(toppling, 380, 300, 0, 1.2f);
        Bike *a = add_bike(100, 120, 0), *b = add_bike(100, 80, k_pi); // head-on at 12 ft/s each
        const float va[3] = {0, 0, -12}, vb[3] = {0, 0, 12};
        harness_set_velocity(a, va);
        harness_set_velocity(b, vb);
        bike_set_auto_shift(rider, 1);
        for (int i = 0; i < ticks; i++) {
            bike_set_clutch(rider, 1);
            bike_set_throttle(rider, 1);
            bike_set_steering(rider, 0.1f * std::sin(i * 0.05f));
            if (i == 300) {
                // The ground dug away under the toppled bike and ahead of the rider, as erosion or
                // the editor would.
                for (int k = 145; k < 156; k++)
                    for (int j = 185; j < 196; j++)
                        EXPECT_EQ(terrain_write_height(t, j, k, h(j, k) - 0.7f), 1);
            }
            ASSERT_TRUE(harness_tick(bikes.data(), (int)bikes.size(), HARNESS_CHECK_FINITE)) << i;
            std::vector<double> now;
            record(bikes, &now);
            if (pass == 0) {
                per_tick = (int)now.size();
                history.insert(history.end(), now.begin(), now.end());
                airborne |= rider->front_contact.state.depth == 0 && rider->rear_contact.state.depth == 0;
                crashed |= upside->crash_timer > 0;
                collided |= a->collision_timer != 0 && b->collision_timer != 0;
                parts_down |= toppling->stop_marker != 0;
                continue;
            }
            ASSERT_EQ((int)now.size(), per_tick);
            ASSERT_EQ(std::memcmp(now.data(), history.data() + (size_t)i * (size_t)per_tick, now.size() * sizeof(double)),
                      0)
                << "first difference at tick " << i;
        }
    }
    // The scenario reached what it is for: a jump, a crash, a collision and parts on the ground.
    EXPECT_TRUE(airborne);
    EXPECT_TRUE(crashed);
    EXPECT_TRUE(collided);
    EXPECT_TRUE(parts_down);
}

} // namespace
