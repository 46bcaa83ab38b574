// The key-line reader of "@config" and the setup files over arbitrary bytes, as read_config reads
// them (the setup block through the same lines). Whatever settings the bytes leave must be sound
// (choices among their options, texts within their capacity, the message lines bounded), and the file
// written from them must read back, from the defaults, into the same file byte for byte.
#include "core/core.h"
#include "core/globals.h"
#include "fuzz/fuzz_support.h"
#include "game/config.h"
#include "game/settings.h"
#include "game/shell.h"
#include "tests/support/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void start_from_defaults()
{
    settings_reset();
    shell_reset();
    g_run_options = run_options_defaults();
    g_message_ring.line_limit = 5;
}

void check_cycler(const CyclerWidget &c)
{
    if (c.count > 0 && (c.index < 0 || c.index >= c.count))
        abort();
}

void check_text(const TextFieldWidget &f)
{
    if (strnlen(f.text, (size_t)f.capacity + 1) > (size_t)f.capacity)
        abort();
}

void check_settings()
{
    const GameSettings &s = g_settings;
    for (const CyclerWidget *c : {&s.robot_skill, &s.render_texture, &s.use_fbo, &s.video_mode, &s.setup.bike,
                                  &s.setup.bike_texture, &s.setup.stop_wheelies, &s.gates[0], &s.gates[39]})
        check_cycler(*c);
    for (const TextFieldWidget *f : {&s.server, &s.setup.name, &s.setup.number})
        check_text(*f);
    const SliderWidget &fov = s.fov;
    if (!(fov.value >= 10 && fov.value <= 170))
        abort();
    if (g_message_ring.line_limit < 0 || g_message_ring.line_limit > 1000)
        abort();
    for (const ControlBinding &b : s.bindings)
        if (b.axis_name && !(b.hi - b.lo != 0))
            abort();
}

std::string written()
{
    return stream_capture([](Stream *out) { config_write_stream(out); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_make_folder("key_lines");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    start_from_defaults();
    const char *path = fuzz_input_path(data, size);
    if (!path || !config_read_file(path))
        return 0;
    check_settings();
    std::string first = written();
    start_from_defaults();
    path = fuzz_input_path((const uint8_t *)first.data(), first.size());
    if (!path || !config_read_file(path))
        abort();
    if (written() != first)
        abort();
    return 0;
}
