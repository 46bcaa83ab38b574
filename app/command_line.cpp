// The command-line grammar and the option table.
#include "app/command_line.h"

#include "core/globals.h"
#include "core/stream.h"
#include "game/shell.h"
#include "game/widget_values.h"
#include "gfx/render_stats.h"
#include "track/track_load.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

int match_option(ArgCursor *cursor, const char *name, const char **value)
{
    if (cursor->left <= 0 || cursor->ended)
        return 0;
    const char *arg = cursor->next[0];
    if (!value) {
        if (strcmp(arg, name) != 0)
            return 0;
        cursor->next++;
        cursor->left--;
        return 1;
    }
    if (strcmp(arg, "--") == 0) {
        cursor->ended = 1;
        cursor->next++;
        cursor->left--;
        return 0;
    }
    size_t n = strlen(name);
    if (strcmp(arg, name) == 0) {
        *value = cursor->left > 1 ? cursor->next[1] : nullptr;
        int taken = cursor->left > 1 ? 2 : 1;
        cursor->next += taken;
        cursor->left -= taken;
        return 1;
    }
    if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        cursor->next++;
        cursor->left--;
        return 1;
    }
    return 0;
}

LoopSwitches loop_switches_defaults()
{
    LoopSwitches s{};
    s.pause_text_shown = 1;
    s.hud_shown = 1;
    s.color_bits = 16;
    s.depth_bits = 16;
    s.chase_target[0] = 0.0f;
    s.chase_target[1] = 2.52f;
    s.chase_target[2] = 0.52f;
    return s;
}

namespace {

// How an option's value is read.
enum OptionValue {
    NO_VALUE,
    INT_VALUE,     // "%d"; a value that does not read is reported
    FLOAT_VALUE,   // "%f"; a value that does not read (or is not finite) is reported
    TEXT_VALUE,    // any text; an option given last without one does nothing
    QUIET_INT,     // "%d"; a value that does not read changes nothing and is not reported
    LEADING_INT,   // the leading digits; none gives 0
};

struct Parsed {
    const char *text;
    int i;
    float f;
};

// Applies an option: 0 when its value is refused ("Bad arg for ..."), -1 to end start-up with status
// 0, else 1.
typedef int (*OptionAction)(const Parsed &v, LoopSwitches *s);

struct OptionRow {
    const char *name;
    OptionValue kind;
    OptionAction act;
};

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

float clamp_float(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The value of the leading digits (after blanks and a sign), 0 when there are none, kept within int.
int leading_int(const char *text)
{
    if (!text)
        return 0;
    errno = 0;
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

// "%f,%f,%f": three numbers, each but the last followed at once by a comma.
int read_three_floats(const char *text, float out[3])
{
    const char *p = text;
    for (int k = 0; k < 3; k++) {
        const char *end;
        if (!text_read_float(p, &out[k], &end) || !std::isfinite(out[k]))
            return 0;
        p = end;
        if (k < 2) {
            if (*p != ',')
                return 0;
            p++;
        }
    }
    return 1;
}

RunOptions &ro()
{
    return g_run_options;
}

const char *without_scheme(const char *address)
{
    if (!address)
        return nullptr;
    const char *scheme = "kelvarro:";
    return strncmp(address, scheme, strlen(scheme)) == 0 ? address + strlen(scheme) : address;
}

const OptionRow k_options[] = {
    {"--fugly", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->fugly = 1; }},
    {"--nosound", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->no_sound = 1; }},
    {"--novertexarrays", NO_VALUE, [](const Parsed &, LoopSwitches *) { return ro().immediate_mode = 1; }},
    {"--learn", NO_VALUE, [](const Parsed &, LoopSwitches *) { return g_learn_lines = 1; }},
    {"--nolearn", NO_VALUE, [](const Parsed &, LoopSwitches *) { return g_learn_lines = 0, 1; }},
    {"--nommx", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->no_mmx = 1; }},
    {"--debug", NO_VALUE, [](const Parsed &, LoopSwitches *) { return ro().verbose = 1; }},
    {"--super-debug", NO_VALUE, [](const Parsed &, LoopSwitches *) { return ro().verbose = 2, 1; }},
    {"--practice", NO_VALUE, [](const Parsed &, LoopSwitches *) { return ro().practice = 1; }},
    {"--warp", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->warp = 1; }},
    {"--texture-detail", INT_VALUE,
     [](const Parsed &v, LoopSwitches *) {
         ro().texture_detail = ro().ground_texture_detail = clamp_int(v.i, 0, 4);
         return 1;
     }},
    {"--ground-texture-detail", INT_VALUE,
     [](const Parsed &v, LoopSwitches *) { return ro().ground_texture_detail = clamp_int(v.i, 0, 4), 1; }},
    {"--roostfrequency", INT_VALUE,
     [](const Parsed &v, LoopSwitches *) { return ro().roost_density = clamp_int(v.i, 0, 1000), 1; }},
    {"--erode", FLOAT_VALUE,
     [](const Parsed &v, LoopSwitches *) { return ro().erosion = clamp_float(v.f, 0, 100), 1; }},
    {"--detail", FLOAT_VALUE, [](const Parsed &v, LoopSwitches *) { return ro().detail_tolerance = v.f, 1; }},
    {"--max-detail-distance", FLOAT_VALUE, [](const Parsed &, LoopSwitches *) { return 1; }},
    {"--lod-scale", FLOAT_VALUE,
     [](const Parsed &v, LoopSwitches *) { return ro().lod_scale = clamp_float(v.f, 1e-06f, 1e+06f), 1; }},
    {"--lod-bias", FLOAT_VALUE, [](const Parsed &v, LoopSwitches *) { return ro().lod_bias = v.f, 1; }},
    // A rate below 1 would make one frame stand for more than a second of racing.
    {"--lock-fps", FLOAT_VALUE,
     [](const Parsed &v, LoopSwitches *s) { return s->lock_fps = v.f < 1 ? 1.0f : v.f, 1; }},
    {"--fake-lag", FLOAT_VALUE,
     [](const Parsed &v, LoopSwitches *) { return g_fake_lag = clamp_float(v.f * 0.001f, 0, 1), 1; }},
    {"--fake-loss", INT_VALUE, [](const Parsed &v, LoopSwitches *) { return g_fake_loss = clamp_int(v.i, 0, 100), 1; }},
    {"--record-audio", TEXT_VALUE,
     [](const Parsed &v, LoopSwitches *s) { return s->audio_record_name = v.text ? v.text : s->audio_record_name, 1; }},
    {"--record-video", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->video_record = 1; }},
    {"--rotate-lineup", QUIET_INT, [](const Parsed &v, LoopSwitches *) { return g_rotate_lineup = v.i, 1; }},
    {"--editor", NO_VALUE, [](const Parsed &, LoopSwitches *) { return g_editor_mode = 1; }},
    {"--hidden-pause", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->pause_text_shown = 0, 1; }},
    {"--hidden-hud", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->hud_shown = 0, 1; }},
    {"--bikes", TEXT_VALUE, [](const Parsed &, LoopSwitches *) { return 2; }},
    {"--width", QUIET_INT, [](const Parsed &v, LoopSwitches *) { return ro().xres = v.i, 1; }},
    {"--height", QUIET_INT, [](const Parsed &v, LoopSwitches *) { return ro().yres = v.i, 1; }},
    {"--depth", LEADING_INT, [](const Parsed &v, LoopSwitches *s) { return s->color_bits = v.i, 1; }},
    {"--zdepth", LEADING_INT, [](const Parsed &v, LoopSwitches *s) { return s->depth_bits = v.i, 1; }},
    {"--draw-fps", LEADING_INT, [](const Parsed &v, LoopSwitches *) { return g_draw_fps = v.i, 1; }},
    {"--draw-time", LEADING_INT, [](const Parsed &v, LoopSwitches *) { return g_draw_time = v.i, 1; }},
    {"--draw-ping", LEADING_INT, [](const Parsed &v, LoopSwitches *) { return g_draw_ping = v.i, 1; }},
    {"--draw-render-stats", LEADING_INT, [](const Parsed &v, LoopSwitches *s) { return s->render_stats = v.i, 1; }},
    {"--accurate-skip", NO_VALUE, [](const Parsed &, LoopSwitches *) { return g_accurate_skip = 1; }},
    {"--track", TEXT_VALUE, [](const Parsed &v, LoopSwitches *s) { return s->track = v.text ? v.text : s->track, 1; }},
    {"--connect", TEXT_VALUE,
     [](const Parsed &v, LoopSwitches *s) { return s->connect = v.text ? without_scheme(v.text) : s->connect, 1; }},
    {"--password", TEXT_VALUE,
     [](const Parsed &v, LoopSwitches *) { return g_server_password = v.text ? v.text : g_server_password, 1; }},
    {"--chase-center", TEXT_VALUE,
     [](const Parsed &v, LoopSwitches *s) {
         float t[3];
         if (!read_three_floats(v.text, t))
             return 0;
         memcpy(s->chase_target, t, sizeof t);
         return 1;
     }},
    {"--open-home", NO_VALUE, [](const Parsed &, LoopSwitches *) { return vfs_open_home_folder(), -1; }},
    {"--glfinish", NO_VALUE, [](const Parsed &, LoopSwitches *s) { return s->finish_before_swap = 1; }},
    {"--print-orientation", NO_VALUE, [](const Parsed &, LoopSwitches *) { return g_print_orientation = 1; }},
};

// Reads the value for its kind: 1 when it may be applied, 0 when it is bad (reported or not by kind).
int read_value(OptionValue kind, const char *text, Parsed *v)
{
    v->text = text;
    switch (kind) {
    case NO_VALUE:
        return 1;
    case INT_VALUE:
    case QUIET_INT:
        return text_read_int(text, &v->i);
    case FLOAT_VALUE:
        return text_read_float(text, &v->f, nullptr) && std::isfinite(v->f);
    case TEXT_VALUE: // given last, without a value: the option is null, which each one takes as absent
        return 1;
    case LEADING_INT:
        v->i = leading_int(text);
        return 1;
    }
    return 0;
}

// Tries every option on the next argument: 1 when one matched and was applied, 0 when none matched,
// else the exit status negated minus one (-1 - status).
int try_options(ArgCursor *cursor, LoopSwitches *s, FILE *err)
{
    for (const OptionRow &row : k_options) {
        const char *text = nullptr;
        if (!match_option(cursor, row.name, row.kind == NO_VALUE ? nullptr : &text))
            continue;
        Parsed v{};
        int readable = read_value(row.kind, text, &v);
        if (!readable) {
            if (row.kind == INT_VALUE || row.kind == FLOAT_VALUE) {
                fprintf(err, "Bad arg for %s\n", row.name);
                return -2;
            }
            return 1;
        }
        int done = row.act(v, s);
        if (done == 2)
            fprintf(err, "--bikes doesn't do anything anymore\n");
        if (done == 0) {
            fprintf(err, "Bad arg for %s\n", row.name);
            return -2;
        }
        if (done == -1)
            return -1;
        return 1;
    }
    return 0;
}

} // namespace

int parse_command_line(int argc, char **argv, LoopSwitches *switches, FILE *err)
{
    ArgCursor cursor{argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv, 0};
    int bare = 0;
    while (cursor.left > 0) {
        int r = try_options(&cursor, switches, err);
        if (r < 0)
            return -1 - r;
        if (r > 0 || cursor.left <= 0)
            continue;
        // A lone "--" taken by the first option with a value may have ended the options: the argument
        // after it is bare whatever it begins with.
        const char *arg = cursor.next[0];
        cursor.next++;
        cursor.left--;
        if (arg[0] == '-' && !cursor.ended) {
            fprintf(err, "bad option '%s'\n", arg);
            return 1;
        }
        if (bare++) {
            fprintf(err, "Too many files!\n");
            return 1;
        }
        g_demo_arg = arg;
    }
    return -1;
}
