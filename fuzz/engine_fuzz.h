// What the two engine-sound fuzz targets share: the promises of a loaded table, and a short run of
// the synthesis over a parameter block that must keep every value finite and every read in bounds.
#pragma once
#include "render/engine_sound_internal.h"

#include <cmath>
#include <cstdlib>

inline void engine_fuzz_check_table(const SoundTable *t)
{
    if (!t || t->rows < 1 || t->rows > SOUND_TABLE_MAX_ROWS || t->columns < 1 || t->columns > SOUND_TABLE_MAX_COLUMNS)
        abort();
    for (int i = 0; i < t->rows * t->columns; i++) {
        const SoundTableCell &c = t->cells[i];
        if (!c.samples || c.sample_count < 1 || c.sample_count > SOUND_TABLE_MAX_SAMPLES || c.period < 1 ||
            c.period > SOUND_TABLE_MAX_PERIOD || c.remap_count < 0 || (c.remap_count > 0) != (c.remap != nullptr))
            abort();
        for (int k = 0; k < c.remap_count; k++)
            if (c.remap[k] < 0 || c.remap[k] >= c.period)
                abort();
        if (!std::isfinite(c.row_key) || !std::isfinite(c.column_key))
            abort();
        if (i % t->columns > 0 && !(c.column_key > t->cells[i - 1].column_key))
            abort();
        if (i >= t->columns && !(c.row_key > t->cells[i - t->columns].row_key))
            abort();
    }
}

// A few calls at rpms and torques across and beyond the table; the ring stays within -16 .. 16.
inline void engine_fuzz_run(const EngineParams *params)
{
    static EngineSound es;
    engine_sound_init(&es, params);
    const float rpms[] = {300, 2500, 9000, 16000, 2e9f, -50};
    const float torques[] = {-40, 0, 1, 40};
    uint8_t bytes[ENGINE_MAX_SAMPLES_PER_CALL];
    for (int i = 0; i < 6; i++) {
        engine_synthesise(&es, rpms[i], torques[i % 4], 1000);
        engine_ring_bytes(&es, 1000, bytes);
        for (const EngineLoopVoice &v : es.voices)
            if (v.position > v.limit)
                abort();
        if (!(es.cycle_rate >= ENGINE_MIN_CYCLE_RATE && es.cycle_rate <= ENGINE_MAX_CYCLE_RATE))
            abort();
    }
    for (float x : es.ring)
        if (!(x >= -16 && x <= 16))
            abort();
}
