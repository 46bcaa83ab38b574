// A loaded-looking terrain for the track tests: the record on the heap (it is large), dimensions set,
// arrays allocated and flat at height 0, no tiles.
#pragma once
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct TerrainTest : ::testing::Test {
    std::unique_ptr<Terrain> owner{new Terrain()};
    Terrain *t = owner.get();
    void make(int level, float spacing)
    {
        terrain_reset(t);
        ASSERT_TRUE(terrain_set_dimensions(t, level, spacing));
        terrain_allocate_grids(t);
    }
    void SetUp() override { make(7, 2.0f); }
    void TearDown() override
    {
        if (g_terrain == t)
            g_terrain = nullptr;
        terrain_free_grids(t);
    }
    float &h(int i, int k) { return t->heights[(size_t)i + (size_t)t->size * (size_t)k]; }
    void fill(float value)
    {
        for (size_t n = 0; n < (size_t)t->size * (size_t)t->size; n++)
            t->heights[n] = value;
    }
};

// The messages printed since a mark in the message ring.
inline std::string messages_since(int mark)
{
    std::string out;
    for (int n = mark; n != g_message_ring.next; n = (n + 1) % MESSAGE_RING_SLOTS)
        out += g_message_ring.slots[n];
    return out;
}
