// The builder's engine sounds: every class's table reads through the program's reader, each cell holds
// whole engine cycles of round(44100 * 60 / (rpm * firings)) samples, grows louder with load, and no
// two recorded cycles of a cell are the same.
#include "render/engine_sound_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

double rms(const float *x, int n)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += (double)x[i] * x[i];
    return std::sqrt(s / n);
}

TEST(BuilderSounds, CellsHoldWholeCyclesLouderWithLoadAndEachCycleItsOwn)
{
    for (const char *c : {"50", "125", "250", "250f", "450f"}) {
        SCOPED_TRACE(c);
        const std::string name = std::string("@sounds/") + c + "/engine.table";
        SoundTable *t = sound_table_load(name.c_str());
        ASSERT_NE(t, nullptr);
        const float firings = engine_block_for_class(c)->firings;
        EXPECT_GE(t->rows, 3);
        ASSERT_EQ(t->columns, 3);
        for (int r = 0; r < t->rows; r++) {
            double last = 0;
            for (int l = 0; l < 3; l++) {
                const SoundTableCell &cell = t->cells[r * 3 + l];
                EXPECT_EQ(cell.column_key, 0.5f * l);
                const int cycle = (int)std::lround(44100 * 60.0 / (cell.row_key * firings));
                ASSERT_EQ(cell.sample_count, cycle * cell.period) << cell.row_key;
                EXPECT_GT(cell.remap_count, cell.period);
                double loud = rms(cell.samples, cell.sample_count);
                EXPECT_GT(loud, last * 1.2) << cell.row_key << " rpm, load " << cell.column_key;
                last = loud;
                double differ = 0;
                for (int i = 0; i < cycle; i++)
                    differ += std::fabs(cell.samples[i] - cell.samples[i + cycle]);
                EXPECT_GT(differ / cycle, 0.01 * loud) << cell.row_key << " rpm, load " << cell.column_key;
            }
        }
        sound_table_free(t);
    }
    engine_sound_free_tables();
}

} // namespace
