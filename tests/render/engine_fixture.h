// What the engine sound tests share: a stand-in Bike of a class (the record with its model copy and
// nothing else, so no physics world or data folder is needed), an EngineSound on the heap, a table
// made in memory, and a look through the message ring.
#pragma once
#include "bike/bike.h"
#include "bike/bike_info.h"
#include "core/core.h"
#include "platform/wexl_audio.h"
#include "render/engine_sound_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// A model of each class.
inline const char *engine_test_model(const char *class_name)
{
    static const char *const k[][2] = {{"450f", "crf450(2013)"}, {"250f", "crf250(2013)"}, {"250", "yz250(2012)"},
                                       {"125", "yz125"},         {"50", "rs50yz"}};
    for (const auto &m : k)
        if (strcmp(m[0], class_name) == 0)
            return m[1];
    return nullptr;
}

// A Bike record holding only its model copy (class, torque curves), engine speed and throttle; it has
// no bodies, so it sounds from the origin at rest. Freed with free().
struct FakeBike {
    Bike *bike;
    explicit FakeBike(const char *model)
    {
        bike = (Bike *)calloc(1, sizeof(Bike));
        const BikeInfo *info = bike_info_find(model);
        EXPECT_NE(info, nullptr) << model;
        if (info)
            bike->info = *info;
    }
    ~FakeBike() { free(bike); }
    FakeBike(const FakeBike &) = delete;
    FakeBike &operator=(const FakeBike &) = delete;
    // Engine at rpm with the throttle open by throttle.
    void run(float rpm, float throttle)
    {
        bike->engine_speed = rpm / 9.549296585513721f;
        bike->throttle = throttle;
    }
};

// An engine sound record (the ring is 128 KiB) whose sound is freed with it.
struct OwnedEngineSound {
    std::unique_ptr<EngineSound> owner{new EngineSound()};
    EngineSound *es = owner.get();
    OwnedEngineSound() = default;
    OwnedEngineSound(const OwnedEngineSound &) = delete;
    OwnedEngineSound &operator=(const OwnedEngineSound &) = delete;
    ~OwnedEngineSound()
    {
        if (es->sound)
            wexl_sound_free(es->sound);
    }
};

// A table in memory: rows x columns cells of the given samples, period and no remap.
struct MemoryTable {
    SoundTable table{};
    std::vector<SoundTableCell> cells;
    MemoryTable(const std::vector<float> &row_keys, const std::vector<float> &column_keys, const float *samples,
                int count, int period)
    {
        for (float r : row_keys)
            for (float c : column_keys)
                cells.push_back(SoundTableCell{samples, count, period, nullptr, 0, r, c});
        table = SoundTable{nullptr, nullptr, cells.data(), (int)row_keys.size(), (int)column_keys.size()};
    }
};

// True when a message of the ring holds text.
inline bool message_seen(const char *text)
{
    for (int i = 0; i < MESSAGE_RING_SLOTS; i++)
        if (strstr(g_message_ring.slots[i], text))
            return true;
    return false;
}
