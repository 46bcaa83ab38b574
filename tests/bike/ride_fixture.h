// Bikes riding on the headless ground: the ground fixture with g_terrain pointed at it, the race link
// and the crash delays cleared, and bikes made here freed before the world goes.
#pragma once
#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "bike/body_set.h"
#include "bike/crash.h"
#include "bike/lean_angle.h"
#include "bike/race_link.h"
#include "bike/tick_harness_internal.h"
#include "tests/bike/ground_fixture.h"

#include <cmath>
#include <vector>

struct RideTest : GroundTest {
    std::vector<Bike *> bikes;
    Terrain *saved_terrain = nullptr;

    void SetUp() override
    {
        GroundTest::SetUp();
        saved_terrain = g_terrain;
        g_terrain = t;
        g_tick = 0;
        g_bike_race = BikeRaceLink{0, nullptr, nullptr};
        for (int &d : g_crash_delays)
            d = 0;
    }
    void TearDown() override
    {
        for (Bike *b : bikes)
            bike_free(b);
        bikes.clear();
        g_terrain = saved_terrain;
        GroundTest::TearDown();
    }
    Bike *add_bike(float x, float z, float heading = 0, const char *model = "crf450(2013)")
    {
        Bike *b = bike_create(model, (int)bikes.size(), "1", nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(b, nullptr);
        if (!b)
            return nullptr;
        harness_place_bike(b, x, z, heading);
        bikes.push_back(b);
        return b;
    }
    // Runs n ticks with every body checked; false at the first tick with a body that is not finite.
    bool run(int n)
    {
        for (int i = 0; i < n; i++)
            if (!harness_tick(bikes.data(), (int)bikes.size(), HARNESS_CHECK_FINITE))
                return false;
        return true;
    }
    template <class F> bool run(int n, F each_tick)
    {
        for (int i = 0; i < n; i++) {
            each_tick(i);
            if (!harness_tick(bikes.data(), (int)bikes.size(), HARNESS_CHECK_FINITE))
                return false;
        }
        return true;
    }
    static const dReal *pos(const Bike *b, int body = BIKE_FRAME) { return dBodyGetPosition(b->bodies[body]); }
    static double speed(const Bike *b, int body = BIKE_FRAME)
    {
        const dReal *v = dBodyGetLinearVel(b->bodies[body]);
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    static float lean(const Bike *b) { return bike_lean_angle(b->bodies[BIKE_FRAME]); }
};
