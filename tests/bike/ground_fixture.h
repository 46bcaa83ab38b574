// A headless ground for the physics tests: a terrain record on the heap at the smallest detail level
// (257 x 257 samples), flat, sloped or a ramp, every cell tile 0 with the default tile values unless a
// test sets its own; the track and bike folders started (the physics world with its contact group);
// bodies made here are destroyed with the world.
#pragma once
#include "bike/bike_startup.h"
#include "bike/physics.h"
#include "core/globals.h"
#include "track/terrain.h"
#include "track/track_startup.h"
#include "track/terrain_internal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct GroundTest : ::testing::Test {
    std::unique_ptr<Terrain> owner{new Terrain()};
    Terrain *t = owner.get();
    std::vector<dBodyID> bodies;

    void SetUp() override
    {
        ASSERT_TRUE(track_startup(0));
        ASSERT_TRUE(bike_startup());
        terrain_reset(t);
        ASSERT_TRUE(terrain_set_dimensions(t, 7, 2.0f));
        terrain_allocate_grids(t);
        TileInfo tile;
        TileTextureLoaders none{nullptr, nullptr};
        TileTextureLoaders saved = g_tile_loaders;
        g_tile_loaders = none;
        tile_info_defaults(&tile);
        g_tile_loaders = saved;
        terrain_store_tile(t, 0, &tile, 0);
        t->tile_count = 1;
    }
    void TearDown() override
    {
        dJointGroupEmpty(g_physics.contacts);
        for (dBodyID b : bodies)
            dBodyDestroy(b);
        terrain_free_grids(t);
        bike_shutdown();
        track_shutdown();
    }

    float &h(int i, int k) { return t->heights[(size_t)i + (size_t)t->size * (size_t)k]; }
    // Height as a function of the sample's world x and z; the terrain's height bounds follow, as a
    // loaded ground's do.
    template <class F> void shape(F height)
    {
        t->max_height = t->min_height = height(0.0f, 0.0f);
        for (int k = 0; k < t->size; k++)
            for (int i = 0; i < t->size; i++) {
                float y = h(i, k) = height(i * t->spacing, k * t->spacing);
                t->max_height = y > t->max_height ? y : t->max_height;
                t->min_height = y < t->min_height ? y : t->min_height;
            }
    }
    void flat(float y) { shape([y](float, float) { return y; }); }
    // Rising by rise feet per foot of x.
    void slope(float rise) { shape([rise](float x, float) { return rise * (x - 128); }); }
    // Flat at 0, then a ramp rising by rise per foot from x = start.
    void ramp(float start, float rise)
    {
        shape([start, rise](float x, float) { return x > start ? rise * (x - start) : 0.0f; });
    }

    // A body of the given mass; big_inertia keeps it from turning (a stand-in for a wheel held by its
    // bike, or a collision point on a rigid body).
    dBodyID body_at(float x, float y, float z, float mass, bool big_inertia)
    {
        dBodyID b = dBodyCreate(g_physics.world);
        dMass m;
        if (big_inertia)
            dMassSetParameters(&m, mass, 0, 0, 0, 1e4, 1e4, 1e4, 0, 0, 0);
        else
            dMassSetSphereTotal(&m, mass, 0.5);
        dBodySetMass(b, &m);
        dBodySetPosition(b, x, y, z);
        bodies.push_back(b);
        return b;
    }
    // One tick as the race runs it: contacts made by the caller, then one world step and the group
    // emptied.
    void world_step()
    {
        dWorldStep(g_physics.world, g_sim_step);
        dJointGroupEmpty(g_physics.contacts);
    }
};
