// The text header of a demo: read line by line into fixed buffers (a stranger's header costs what its
// lines hold and never more than 322 lines of 1024 bytes), and written so that it reads back.
#include "game/demo.h"

#include "core/core.h"
#include "core/stream.h"
#include "game/race.h"
#include "track/track_load.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

enum { DESCRIPTION_FIELDS = 5 };

// One line into buffer (without its line feed). 1 when a line feed ended it within the buffer; bytes
// gets the line's length, line feed included.
int read_line(Stream *s, char buffer[DEMO_LINE_BYTES], int *bytes)
{
    int n = 0, c;
    while (n < DEMO_LINE_BYTES - 1) {
        c = stream_getc(s);
        if (c < 0)
            break;
        if (c == '\n') {
            buffer[n] = 0;
            *bytes = n + 1;
            return 1;
        }
        buffer[n++] = (char)c;
    }
    buffer[n] = 0;
    return 0;
}

// The next int of text (blanks skipped); 0 when none is there or it does not fit an int.
int next_int(const char **text, int *out)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(*text, &end, 10);
    if (end == *text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    *out = (int)v;
    *text = end;
    return 1;
}

int refuse(const char *label, const char *why)
{
    print_messagef("Demo '%.512s' refused: %s\n", label, why);
    return 0;
}

// "KV%d %d %d %d %d": version, riders, timed length, laps, gate drop tick.
int read_first_line(const char *line, const char *label, DemoInfo *info)
{
    if (strncmp(line, "KV", 2) != 0)
        return refuse(label, "not a demo");
    int v[5] = {0, 0, 0, 0, DEMO_DEFAULT_GATE_DROP};
    const char *p = line + 2;
    int read = 0;
    while (read < 5 && next_int(&p, &v[read]))
        read++;
    if (read < 3)
        return refuse(label, "its first line lacks the version, rider count and length");
    if (v[0] != 4 && v[0] != 5)
        return refuse(label, "unknown version");
    if (v[1] < 0 || v[1] > RIDER_SLOTS)
        return refuse(label, "rider count out of range");
    if (v[2] < 0 || v[3] < 0 || v[3] > NOT_FIXED || v[4] < 0)
        return refuse(label, "length, laps or gate drop out of range");
    info->version = v[0];
    info->rider_count = v[1];
    info->timed_length = v[2];
    info->laps = v[3];
    info->gate_drop_tick = v[4];
    return 1;
}

// Splits a description line at "|" into the rider's model and skins; missing and empty fields are none.
void read_description(char *line, RiderDescription *d)
{
    const char **fields[DESCRIPTION_FIELDS] = {&d->model, &d->rider_body_skin, &d->bike_skin, &d->wheels_skin,
                                               &d->head_skin};
    char *p = line;
    for (int f = 0; f < DESCRIPTION_FIELDS; f++) {
        *fields[f] = nullptr;
        if (!p)
            continue;
        char *bar = strchr(p, '|');
        if (bar)
            *bar = 0;
        if (*p)
            *fields[f] = p;
        p = bar ? bar + 1 : nullptr;
    }
}

// A text fit for a header field: none for null; "" with a message when it holds a line break (or
// "|" when bar_matters).
const char *field_text(const char *text, bool bar_matters)
{
    if (!text)
        return "";
    if (strpbrk(text, bar_matters ? "|\r\n" : "\r\n")) {
        print_messagef("The rider text '%.100s' holds %s: written empty in the demo\n", text,
                       bar_matters ? "\"|\" or a line break" : "a line break");
        return "";
    }
    return text;
}

} // namespace

int demo_read_header(Stream *s, const char *label, DemoInfo *info, DemoHeader *header)
{
    memset(info, 0, sizeof *info);
    char line[DEMO_LINE_BYTES];
    int bytes = 0, total = 0;
    if (!read_line(s, line, &bytes))
        return refuse(label, "its first line does not end within 1023 bytes");
    total += bytes;
    if (!read_first_line(line, label, info))
        return 0;
    if (!read_line(s, line, &bytes))
        return refuse(label, "its track line does not end within 1023 bytes");
    total += bytes;
    int track = track_folder_index(line);
    if (track < 0) {
        print_messagef("Demo '%.512s' refused: the track '%.100s' is not installed\n", label, line);
        return 0;
    }
    info->track = g_track_folders[track];
    for (int k = 0; k < info->rider_count; k++) {
        if (!read_line(s, header->lines[k], &bytes))
            return refuse(label, "a rider line does not end within 1023 bytes");
        total += bytes;
        read_description(header->lines[k], &header->riders[k]);
        if (!read_line(s, line, &bytes))
            return refuse(label, "a number line does not end within 1023 bytes");
        total += bytes;
        snprintf(header->numbers[k], sizeof header->numbers[k], "%.3s", line);
        header->riders[k].number = header->numbers[k];
    }
    info->header_length = total;
    return 1;
}

int demo_write_header(Stream *s, const DemoInfo *info, const RiderDescription *riders, int count)
{
    if (!info->track || strpbrk(info->track, "\r\n"))
        return 0;
    stream_printf(s, "KV%02d %d %d %d %d\n", DEMO_VERSION, count, info->timed_length, info->laps,
                  info->gate_drop_tick);
    stream_printf(s, "%s\n", info->track);
    for (int k = 0; k < count; k++) {
        const RiderDescription &d = riders[k];
        const char *f[DESCRIPTION_FIELDS] = {field_text(d.model, true), field_text(d.rider_body_skin, true),
                                             field_text(d.bike_skin, true), field_text(d.wheels_skin, true),
                                             field_text(d.head_skin, true)};
        size_t length = DESCRIPTION_FIELDS - 1;
        for (const char *text : f)
            length += strlen(text);
        if (length > DEMO_LINE_BYTES - 2) {
            print_messagef("The skins of rider %d do not fit a demo line: written without them\n", k);
            for (int i = 1; i < DESCRIPTION_FIELDS; i++)
                f[i] = "";
            if (strlen(f[0]) > DEMO_LINE_BYTES - 2 - (DESCRIPTION_FIELDS - 1))
                f[0] = "";
        }
        stream_printf(s, "%s|%s|%s|%s|%s\n", f[0], f[1], f[2], f[3], f[4]);
        stream_printf(s, "%.1000s\n", field_text(d.number, false));
    }
    return 1;
}
