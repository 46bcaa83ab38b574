// Engine description files (".braap"): text lines of at most 1023 characters, "#" to the line's end a
// comment, lines that match nothing ignored. Per line, the first that matches:
//   pipe <length> [<spread> [<gain> [<first tap> [<last tap>]]]]  (defaults 5.0 0.918207 -0.85 0 15)
//   minrpm <rpm>
//   lowtorque <torque>, hightorque <torque>   the torques of load 0 and load 1
//   bias <value> ...,  scale <value> ...      up to 100 values each, used cycle after cycle
//   soundtable <name>                         the sound table, an "@" game-file name
// A number that is not finite leaves its line unused; low and high torque that end up equal are
// refused and the ones before the file kept.
#include "render/engine_sound_internal.h"

#include "bike/bike_controls.h"
#include "core/core.h"
#include "core/stream.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// The text after a leading word followed by a blank (or the line's end when end_ok), else null.
const char *after_word(const char *line, const char *word, bool end_ok)
{
    const char *p = skip_blanks(line);
    size_t n = strlen(word);
    if (strncmp(p, word, n) != 0)
        return nullptr;
    p += n;
    if (*p == ' ' || *p == '\t' || (end_ok && (*p == 0 || *p == '\n' || *p == '\r')))
        return p;
    return nullptr;
}

// Up to ENGINE_RPM_VALUES finite numbers separated by blanks; the count read.
int read_values(const char *p, float *out)
{
    int count = 0;
    while (count < ENGINE_RPM_VALUES) {
        float v;
        int used = 0;
        if (sscanf(p, "%f%n", &v, &used) != 1 || !std::isfinite(v))
            break;
        out[count++] = v;
        p += used;
    }
    return count;
}

// True when the line is a "pipe" line whose first number reads (used when its numbers are finite).
bool read_pipe(EngineParams *params, const char *line)
{
    double length = 5.0, spread = 0.918207, gain = -0.85;
    int first = 0, last = 15;
    if (sscanf(line, "pipe %lf %lf %lf %d %d", &length, &spread, &gain, &first, &last) < 1)
        return false;
    if (std::isfinite(length) && std::isfinite(spread) && std::isfinite(gain))
        set_pipe_taps(params, length, spread, gain, first, last);
    return true;
}

bool read_number(const char *line, const char *format, float *out)
{
    float v;
    if (sscanf(line, format, &v) != 1 || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

void read_table(EngineParams *params, const char *name)
{
    char buffer[ENGINE_LINE_BYTES];
    snprintf(buffer, sizeof buffer, "%s", skip_blanks(name));
    size_t n = strlen(buffer);
    while (n > 0 && isspace((unsigned char)buffer[n - 1]))
        buffer[--n] = 0;
    SoundTable *t = sound_table_find_or_load(buffer);
    if (t)
        params->table = t;
}

void read_line(EngineParams *params, char *line)
{
    char *hash = strchr(line, '#');
    if (hash)
        *hash = 0;
    const char *rest;
    if (read_pipe(params, line) || read_number(line, "minrpm %f", &params->min_rpm) ||
        read_number(line, "lowtorque %f", &params->low_torque) ||
        read_number(line, "hightorque %f", &params->high_torque))
        return;
    if ((rest = after_word(line, "bias", true))) {
        params->bias_count = read_values(rest, params->bias);
    } else if ((rest = after_word(line, "scale", true))) {
        params->scale_count = read_values(rest, params->scale);
    } else if ((rest = after_word(line, "soundtable", false))) {
        read_table(params, rest);
    }
}

} // namespace

int engine_file_name_allowed(const char *name)
{
    return name && name[0] == '@' && name[1] && vfs_name_allowed(name + 1);
}

void engine_read_braap(EngineParams *params, Stream *file, const char *label)
{
    float low = params->low_torque, high = params->high_torque;
    char line[ENGINE_LINE_BYTES];
    while (stream_gets(file, line, (int)sizeof line))
        read_line(params, line);
    if (params->low_torque == params->high_torque) {
        print_messagef("'%.512s': equal lowtorque and hightorque refused", label);
        params->low_torque = low;
        params->high_torque = high;
    }
}

Stream *engine_open_braap(const char *graphics_name)
{
    char name[VFS_NAME_BYTES];
    size_t n = strlen(graphics_name);
    if (n + 7 > sizeof name)
        return nullptr;
    memcpy(name, graphics_name, n + 1);
    char *slash = strrchr(name, '/');
    char *base = slash ? slash + 1 : name;
    char *cut = strrchr(base, '.');
    while (cut) {
        strcpy(cut, ".braap");
        Stream *s = stream_open(name, "rb");
        if (s)
            return s;
        *cut = 0;
        cut = strrchr(base, '-');
    }
    return nullptr;
}

Stream *default_engine_file(const Bike *bike)
{
    static const char *const k_classes[][2] = {
        {"50", "@default50.braap"},   {"125", "@default125.braap"},   {"250f", "@default250f.braap"},
        {"250", "@default250.braap"}, {"450f", "@default450f.braap"},
    };
    const char *c = bike ? bike_get_class(bike) : nullptr;
    if (!c)
        return nullptr;
    for (const auto &k : k_classes)
        if (strcmp(c, k[0]) == 0)
            return stream_open(k[1], "rb");
    return nullptr;
}
