// The "SOUNDTABLE" reader over arbitrary bytes. Sample files named in the input are looked for in the
// data folder (KV_HOME), so the builder's seeds load whole. A table that loads keeps its promises and
// plays without a read outside its cells; the table and the sample cache are freed after each input.
#include "fuzz/engine_fuzz.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_input_path(data, size);
    if (!path)
        return 0;
    SoundTable *t = sound_table_load(path);
    if (t) {
        engine_fuzz_check_table(t);
        EngineParams p = *engine_builtin_block(ENGINE_BLOCK_FOUR_STROKE);
        p.table = t;
        engine_fuzz_run(&p);
        sound_table_free(t);
    }
    engine_sound_free_tables();
    return 0;
}
