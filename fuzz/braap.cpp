// The ".braap" reader over arbitrary bytes, starting from each class block in turn. Sound tables it
// names are looked for in the data folder (KV_HOME). Whatever the lines say, the block that comes out
// has every delay within the ring, finite gains, 1 .. 100 bias and scale values, finite and distinct
// torques and a table, and it plays with every value finite; the tables read are freed after each
// input.
#include "fuzz/engine_fuzz.h"
#include "fuzz/fuzz_support.h"

#include "core/stream.h"

static void check_params(const EngineParams &p)
{
    for (int k = 0; k < ENGINE_TAPS; k++)
        if (p.tap_offsets[k] < 1 || p.tap_offsets[k] > ENGINE_RING - 1 || !std::isfinite(p.tap_gains[k]))
            abort();
    if (p.bias_count < 1 || p.bias_count > ENGINE_RPM_VALUES || p.scale_count < 1 || p.scale_count > ENGINE_RPM_VALUES)
        abort();
    for (int i = 0; i < p.bias_count; i++)
        if (!std::isfinite(p.bias[i]))
            abort();
    for (int i = 0; i < p.scale_count; i++)
        if (!std::isfinite(p.scale[i]))
            abort();
    if (!std::isfinite(p.min_rpm) || !std::isfinite(p.low_torque) || !std::isfinite(p.high_torque) ||
        p.low_torque == p.high_torque || !p.table)
        abort();
    engine_fuzz_check_table(p.table);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_input_path(data, size);
    if (!path)
        return 0;
    const char *classes[] = {"450f", "125", "50"};
    bool played = false;
    for (const char *c : classes) {
        Stream *s = stream_open(path, "rb");
        if (!s)
            return 0;
        EngineParams p = *engine_block_for_class(c);
        engine_params_read_file(&p, s, path);
        stream_close(s);
        check_params(p);
        if (!played)
            engine_fuzz_run(&p);
        played = true;
    }
    engine_sound_free_tables();
    return 0;
}
