// Seeds of the key-line fuzz target, written by the program's own "@config" and setup writers: the
// file of an untouched run, one with axis bindings, history entries and a changed setup, a setup file,
// the same with CR LF line ends, and one with a line too long to take.
#include "tools/builder/builder.h"

#include "core/globals.h"
#include "game/config.h"
#include "game/settings.h"
#include "game/setup.h"
#include "game/shell.h"
#include "tests/support/memory_stream.h"

#include <string>

namespace {

bool seed(const BuilderContext &ctx, const char *name, const std::string &bytes)
{
    return builder_write_seed(ctx, "key_lines", name, bytes.data(), bytes.size());
}

std::string config_text()
{
    return stream_capture([](Stream *out) { config_write_stream(out); });
}

// Line feeds as CR LF.
std::string with_crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void change_settings()
{
    parse_binding(&g_settings.bindings[BINDING_THROTTLE], "(0.0625,0.9375)Pad axis 2");
    parse_binding(&g_settings.bindings[BINDING_LEFT], "(-0.0625,-0.9375)Pad axis 0");
    parse_binding(&g_settings.bindings[BINDING_CLUTCH], "(k)left shift");
    ui_cycler_set_by_text(&g_settings.setup.bike, "crf250(2008)");
    parse_setup_key("stability", "45");
    parse_setup_key("number", "42");
    parse_setup_key("stop_wheelies", "Front Only");
    ui_slider_set_by_text(&g_settings.fov, "95");
    ui_cycler_set_by_text(&g_settings.render_texture, "Shaders/Direct");
    ui_text_field_set(&g_settings.server, "race.example:19800");
    snprintf(g_server_history[0], SERVER_HISTORY_BYTES, "race.example:19800");
    snprintf(g_server_history[1], SERVER_HISTORY_BYTES, "other.example");
}

} // namespace

bool build_config_corpus(const BuilderContext &ctx)
{
    settings_reset();
    shell_reset();
    g_run_options = run_options_defaults();
    std::string defaults = config_text();
    change_settings();
    std::string changed = config_text();
    std::string setup = stream_capture([](Stream *out) { write_setup(out); });
    std::string long_line = "fov=80\n" + std::string(1023, 'x') + "fov=20\nuse_fbo=No\nground_texture_distance=3\n";
    settings_reset();
    shell_reset();
    return seed(ctx, "defaults", defaults) && seed(ctx, "changed", changed) && seed(ctx, "setup", setup) &&
           seed(ctx, "changed_crlf", with_crlf(changed)) && seed(ctx, "long_line", long_line);
}
