// Reading and writing "@config": the key table in write order, and the keys that only read.
#include "game/config.h"

#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/key_lines.h"
#include "game/settings.h"
#include "game/shell.h"
#include "track/track_load.h"

#include <cstdio>
#include <cstring>

namespace {

// Moves settings between shared globals and lines of text, driven by one table that pairs each key
// with a kind and a target. Reading offers each line to the setup block first, then the table,
// then the keys that have no row of their own, and the first taker ends the search. Writing walks
// the same table from top to bottom, so row order is file order. Values land straight in the
// globals, so lines read before a failure stay applied.
enum ConfigKind {
    KIND_INT,           // "%d" into an int
    KIND_MESSAGE_LINES, // "%d" into the message ring's line limit, 0 .. 1000
    KIND_SLIDER,
    KIND_CYCLER,
    KIND_TRACK,         // written: the selected track's folder; read: the default track folder
    KIND_GATES,         // "slot00" .. "slot39"
    KIND_SETUP,         // the setup block
    KIND_SERVER,        // the "Server" text field
    KIND_HISTORY,       // "server_name_hist00" .. "server_name_hist15"
    KIND_BINDINGS,      // the 20 binding keys
};

// The kind decides what record is cast to, and nothing checks the match: int for KIND_INT and
// KIND_MESSAGE_LINES, otherwise the widget type. Record is null where the code goes to its globals
// itself. An empty key marks a block that writes its own keys.
struct ConfigKey {
    const char *key;
    ConfigKind kind;
    void *record;
};

enum { MESSAGE_LINES_MAX = 1000 };

// A row here is enough to have a plain setting both read and written. A new kind also needs a case
// in read_table_key and in write_table_key.
const ConfigKey k_keys[] = {
    {"xres", KIND_INT, &g_run_options.xres},
    {"yres", KIND_INT, &g_run_options.yres},
    {"draw_fps", KIND_INT, &g_draw_fps},
    {"draw_time", KIND_INT, &g_draw_time},
    {"draw_ping", KIND_INT, &g_draw_ping},
    {"spy", KIND_INT, &g_spy},
    {"track", KIND_TRACK, nullptr},
    {"record", KIND_CYCLER, &g_settings.record_demo},
    {"skill", KIND_CYCLER, &g_settings.robot_skill},
    {"minutes", KIND_SLIDER, &g_settings.minutes},
    {"laps", KIND_SLIDER, &g_settings.laps},
    {"slot", KIND_GATES, nullptr},
    {"ghost_fade_distance", KIND_SLIDER, &g_settings.ghost_fade_distance},
    {"time_trial_abort", KIND_CYCLER, &g_settings.time_trial_abort},
    {"", KIND_SETUP, nullptr},
    {"video_mode", KIND_CYCLER, &g_settings.video_mode},
    {"server_name", KIND_SERVER, &g_settings.server},
    {"server_name_hist", KIND_HISTORY, nullptr},
    {"ground_detail", KIND_SLIDER, &g_settings.ground_detail},
    {"ground_texture_detail", KIND_SLIDER, &g_settings.ground_texture_levels},
    {"ground_texture_dim", KIND_CYCLER, &g_settings.ground_texture_dim},
    {"ground_mipmaps", KIND_CYCLER, &g_settings.ground_mipmaps},
    {"texture_compress", KIND_CYCLER, &g_settings.texture_compress},
    {"render_texture", KIND_CYCLER, &g_settings.render_texture},
    {"use_shader", KIND_CYCLER, &g_settings.use_shader},
    {"roost_density", KIND_SLIDER, &g_settings.roost_density},
    {"lens_flare", KIND_CYCLER, &g_settings.lens_flares},
    {"reflections", KIND_CYCLER, &g_settings.reflections},
    {"hide_rider", KIND_CYCLER, &g_settings.hide_rider},
    {"rigid_camera", KIND_CYCLER, &g_settings.rigid_camera},
    {"model_detail", KIND_SLIDER, &g_settings.model_detail},
    {"model_texture_detail", KIND_SLIDER, &g_settings.model_texture_detail},
    {"fov", KIND_SLIDER, &g_settings.fov},
    {"first_person_height", KIND_SLIDER, &g_settings.first_person_height},
    {"first_person_angle", KIND_SLIDER, &g_settings.first_person_angle},
    {"third_person_height", KIND_SLIDER, &g_settings.third_person_height},
    {"third_person_distance", KIND_SLIDER, &g_settings.third_person_distance},
    {"volume", KIND_SLIDER, &g_settings.volume},
    {"playback_mode", KIND_CYCLER, &g_settings.playback_mode},
    {"billboard_optimize_lookahead", KIND_INT, &g_billboard_lookahead},
    {"message_lines", KIND_MESSAGE_LINES, &g_message_ring.line_limit},
    {"", KIND_BINDINGS, nullptr},
};

// n when key is prefix followed by n written with "%02d" (two digits), for n below count; else -1.
int numbered_key(const char *key, const char *prefix, int count)
{
    size_t n = strlen(prefix);
    if (strncmp(key, prefix, n) != 0)
        return -1;
    const char *d = key + n;
    // The tests run left to right, so a key that ends right after the prefix stops at d[0] and
    // nothing past its terminator is read. The d[2] test refuses a third character: "slot7" and
    // "slot007" both give -1.
    if (d[0] < '0' || d[0] > '9' || d[1] < '0' || d[1] > '9' || d[2])
        return -1;
    int value = (d[0] - '0') * 10 + (d[1] - '0');
    // With "slot" and a count of 40, "slot07" gives 7 and "slot40" gives -1, so the result can
    // index the array directly.
    return value < count ? value : -1;
}

// The folder of the selected "Track" option, or the default track folder while there is none.
const char *track_folder_to_write()
{
    const CyclerWidget &t = g_settings.track;
    // The index is held against both the cycler's count and the folder array's, since the two are
    // kept separately.
    if (g_track_folders && t.index >= 0 && t.index < t.count && t.index < g_track_count && g_track_folders[t.index])
        return g_track_folders[t.index];
    return g_default_track;
}

// "use_fbo": its cycler, and the rendering method it implies.
void read_use_fbo(const char *value)
{
    if (!ui_cycler_set_by_text(&g_settings.use_fbo, value))
        return;
    // Index 1 means direct, any other means copy. This shares its target with "render_texture", so
    // whichever line comes later in the file wins. Only "render_texture" is written back.
    g_settings.render_texture.index = g_settings.use_fbo.index == 1 ? RENDER_HARDWARE_DIRECT : RENDER_HARDWARE_COPY;
}

// A key of the binding table: 1 when it was one.
int read_binding_key(const char *key, const char *value)
{
    for (int i = 0; i < BINDING_COUNT; i++) {
        if (strcmp(key, g_binding_info[i].config_key) == 0) {
            parse_binding(&g_settings.bindings[i], value);
            return 1;
        }
    }
    return 0;
}

// A key of the numbered families: 1 when it was one.
int read_numbered_key(const char *key, const char *value)
{
    int n = numbered_key(key, "slot", GATE_CYCLERS);
    if (n >= 0) {
        ui_cycler_set_by_text(&g_settings.gates[n], value);
        return 1;
    }
    n = numbered_key(key, "server_name_hist", SERVER_HISTORY_ENTRIES);
    if (n >= 0) {
        // A name that is too long is skipped whole, because a cut one would name a different
        // server. The key still counts as taken.
        if (strlen(value) <= SERVER_HISTORY_BYTES - 2)
            snprintf(g_server_history[n], SERVER_HISTORY_BYTES, "%s", value);
        return 1;
    }
    return 0;
}

void read_table_key(const ConfigKey &k, const char *value)
{
    int number;
    switch (k.kind) {
    case KIND_INT:
        if (text_read_int(value, &number))
            *(int *)k.record = number;
        break;
    case KIND_MESSAGE_LINES:
        // Clamped on reading: -5 becomes 0 and 5000 becomes 1000.
        if (text_read_int(value, &number))
            *(int *)k.record = number < 0 ? 0 : number > MESSAGE_LINES_MAX ? MESSAGE_LINES_MAX : number;
        break;
    case KIND_SLIDER:
        ui_slider_set_by_text((SliderWidget *)k.record, value);
        break;
    case KIND_CYCLER:
        ui_cycler_set_by_text((CyclerWidget *)k.record, value);
        break;
    case KIND_TRACK:
        // Sets the fallback folder, not the "Track" cycler; track_folder_to_write returns it while
        // no track is selected.
        snprintf(g_default_track, sizeof g_default_track, "%s", value);
        break;
    case KIND_SERVER:
        ui_text_field_set((TextFieldWidget *)k.record, value);
        break;
    default:
        break;
    }
}

void take_config_line(const char *key, const char *value, void *)
{
    if (parse_setup_key(key, value))
        return;
    for (const ConfigKey &k : k_keys) {
        // The family rows are passed over because their keys are only prefixes: "slot07" goes on
        // to read_numbered_key, and a bare "slot" is matched by nothing. The *k.key test keeps a
        // line with an empty key from matching the block rows.
        if (*k.key && k.kind != KIND_GATES && k.kind != KIND_HISTORY && strcmp(k.key, key) == 0) {
            read_table_key(k, value);
            return;
        }
    }
    // These keys are read but have no table row: "use_fbo" is translated,
    // "ground_texture_distance" is dropped on purpose.
    if (strcmp(key, "use_fbo") == 0)
        read_use_fbo(value);
    else if (strcmp(key, "ground_texture_distance") != 0 && !read_binding_key(key, value))
        read_numbered_key(key, value);
}

void write_bindings(Stream *stream)
{
    char form[BINDING_NAME_CHARS + 64];
    for (int i = 0; i < BINDING_COUNT; i++)
        if (binding_stored_form(&g_settings.bindings[i], form, sizeof form))
            key_line_write(stream, g_binding_info[i].config_key, form);
}

void write_table_key(Stream *stream, const ConfigKey &k)
{
    char key[32];
    switch (k.kind) {
    case KIND_INT:
    case KIND_MESSAGE_LINES:
        stream_printf(stream, "%s=%d\n", k.key, *(const int *)k.record);
        break;
    case KIND_SLIDER:
        stream_printf(stream, "%s=%f\n", k.key, ((const SliderWidget *)k.record)->value);
        break;
    case KIND_CYCLER:
        // The option's text is stored rather than its index, so a saved choice does not depend on
        // the order of the options.
        key_line_write(stream, k.key, ui_cycler_text((const CyclerWidget *)k.record));
        break;
    case KIND_TRACK:
        key_line_write(stream, k.key, track_folder_to_write());
        break;
    case KIND_GATES:
        for (int n = 0; n < GATE_CYCLERS; n++) {
            // Two digits are required, since numbered_key accepts nothing else: 7 must be written
            // as "slot07".
            snprintf(key, sizeof key, "slot%02d", n);
            key_line_write(stream, key, ui_cycler_text(&g_settings.gates[n]));
        }
        break;
    case KIND_SETUP:
        write_setup(stream);
        break;
    case KIND_SERVER:
        key_line_write(stream, k.key, ((const TextFieldWidget *)k.record)->text);
        break;
    case KIND_HISTORY:
        for (int n = 0; n < SERVER_HISTORY_ENTRIES; n++) {
            snprintf(key, sizeof key, "server_name_hist%02d", n);
            key_line_write(stream, key, g_server_history[n]);
        }
        break;
    case KIND_BINDINGS:
        write_bindings(stream);
        break;
    }
}

} // namespace

void config_read_stream(Stream *stream, const char *label)
{
    key_lines_read(stream, label, take_config_line, nullptr);
}

void config_write_stream(Stream *stream)
{
    for (const ConfigKey &k : k_keys)
        write_table_key(stream, k);
}

int config_read_file(const char *name)
{
    Stream *stream = stream_open(name, "rb");
    if (!stream)
        return 0;
    config_read_stream(stream, name);
    stream_close(stream);
    // 1 means the file opened, not that every line in it was understood.
    return 1;
}

void read_config()
{
    config_read_file("@config");
}

int write_config()
{
    StreamSave save;
    if (!stream_save_open(&save, "@config"))
        return 0;
    config_write_stream(save.stream);
    // The commit decides the result: lines already written to the save stream do not count until
    // it succeeds.
    return stream_save_commit(&save);
}
