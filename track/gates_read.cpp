// The "timing_gates" reader: the starting gate with its statues, the checkpoints, the two lap lists,
// and the racing-line store and route table of the timed segments.
#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_base.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/track_files_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

enum { GATE_LINE_BYTES = 1024, KEYWORD_BYTES = 81 };

// 1 when text begins, after white space, with keyword followed by white space or its end.
static bool is_keyword(const char *text, const char *keyword)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    size_t n = strlen(keyword);
    if (strncmp(text, keyword, n) != 0)
        return false;
    char c = text[n];
    return c == 0 || c == ' ' || (c >= '\t' && c <= '\r');
}

// An angle outside [-pi, pi] brought into [-pi, pi). The test takes pi as the writer prints it
// (3.141593, a little above pi in float), so an angle near -pi that was saved reads back unchanged
// instead of turning into +pi.
static float wrap_angle(float a)
{
    const float pi = 3.14159265358979f, printed_pi = 3.141593f;
    if (a >= -printed_pi && a <= printed_pi)
        return a;
    float v = (a + pi) / (2.0f * pi);
    return (v - floorf(v)) * (2.0f * pi) - pi;
}

// One gate line; false when it holds fewer than four values (it then ends the gate list).
static bool read_gate_line(const char *line, const char *file, int number)
{
    float x, y, z, a;
    char model[TRACK_OBJECT_NAME_BYTES] = START_GATE_MODEL;
    char texture[TRACK_OBJECT_NAME_BYTES] = START_GATE_TEXTURE;
    char shape[TRACK_OBJECT_NAME_BYTES] = START_GATE_SHAPE;
    int n = sscanf(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &x, &y, &z, &a, model, texture, shape);
    if (n < 4)
        return false;
    if (!objects_number_ok(x) || !objects_number_ok(y) || !objects_number_ok(z) || !objects_number_ok(a)) {
        print_messagef("Bad number in start gate %d of '%.900s': gate skipped\n", number, file);
        return true;
    }
    TrackTiming &t = g_track_timing;
    int g = t.start_gate_count;
    a = wrap_angle(a);
    t.start_gate_position[g][0] = x;
    t.start_gate_position[g][1] = y;
    t.start_gate_position[g][2] = z;
    t.start_gate_angle[g] = a;
    // The statue stands 3 ft from the rider's place; "null" (what the writer writes for a missing
    // name) means none.
    t.start_gate_statue[g] = statue_create(x - 3.0f * sinf(a), y, z - 3.0f * cosf(a), a,
                                           vfs_held_name(objects_file_name(model), file),
                                           vfs_held_name(objects_file_name(texture), file),
                                           vfs_held_name(objects_file_name(shape), file));
    t.start_gate_count = g + 1;
    return true;
}

// The gate lines after "startinggate:". Returns the line that ended the list (in line), or null when
// the file ended first.
static const char *read_start_gates(Stream *s, char *line, const char *file)
{
    for (int number = 1;; number++) {
        if (!stream_gets(s, line, GATE_LINE_BYTES))
            return nullptr;
        if (is_keyword(line, "checkpoints:"))
            return line;
        if (g_track_timing.start_gate_count == TRACK_MAX_START_GATES) {
            print_messagef("More than %d start gates in '%.900s': the timing is not read\n", TRACK_MAX_START_GATES, file);
            return line;
        }
        if (!read_gate_line(line, file, number))
            return line;
    }
}

// Up to TRACK_MAX_LAP_ENTRIES "%d" values into list; counts the timed ones (below TRACK_LAP_UNTIMED).
static int read_lap_list(Stream *s, int32_t *list, int *timed)
{
    int n = 0, e;
    while (n < TRACK_MAX_LAP_ENTRIES && stream_scanf(s, "%d", &e) == 1) {
        if (e < TRACK_LAP_UNTIMED)
            (*timed)++;
        list[n++] = e;
    }
    return n;
}

// A lap entry made to name an existing checkpoint, keeping its untimed flag.
static int32_t normalise_entry(int32_t e, int checkpoint_count)
{
    if (e < 0)
        e = 0;
    int32_t flag = e >= TRACK_LAP_UNTIMED ? TRACK_LAP_UNTIMED : 0;
    int32_t i = e % TRACK_LAP_UNTIMED;
    if (i > checkpoint_count - 1)
        i = checkpoint_count - 1;
    return flag + i;
}

static void make_racing_line_tables(TrackTiming *t)
{
    int segments = t->first_lap_timed + t->normal_lap_timed;
    int slots = segments * RACING_LINE_SLOTS;
    t->racing_lines = (RacingLine *)alloc_or_exit((size_t)slots * sizeof(RacingLine));
    for (int i = 0; i < slots; i++) {
        RacingLine empty = {};
        empty.own_time = RACING_LINE_EMPTY_TIME;
        empty.two_segment_time = RACING_LINE_EMPTY_TIME;
        empty.best_own_time = RACING_LINE_EMPTY_TIME;
        empty.best_two_segment_time = RACING_LINE_EMPTY_TIME;
        t->racing_lines[i] = empty;
    }
    size_t route_bytes = (size_t)segments * ROUTE_TABLE_ROWS * sizeof(int32_t);
    t->route_table = (int32_t *)alloc_or_exit(route_bytes);
    memset(t->route_table, 0, route_bytes);
    t->line_id_counter = 0;
}

// The checkpoints and lap lists after "checkpoints:"; published only when they make a usable lap.
static void read_timing(Stream *s, const char *file)
{
    static Checkpoint checkpoints[TRACK_MAX_CHECKPOINTS];
    static int32_t laps[2 * TRACK_MAX_LAP_ENTRIES];
    int count = 0;
    bool bad = false;
    while (count < TRACK_MAX_CHECKPOINTS) {
        Checkpoint c = {};
        if (stream_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &c.radius, &c.centre[0], &c.centre[1], &c.centre[2],
                         &c.direction[0], &c.direction[1], &c.direction[2]) != 7)
            break;
        bool ok = objects_number_ok(c.radius);
        for (int k = 0; k < 3; k++)
            ok = ok && objects_number_ok(c.centre[k]) && objects_number_ok(c.direction[k]);
        bad = bad || !ok;
        checkpoints[count++] = c;
    }
    char token[KEYWORD_BYTES] = "";
    int first = 0, normal = 0, first_timed = 0, normal_timed = 0;
    if (stream_scanf(s, " %80s ", token) == 1 && strcmp(token, "firstlap:") == 0) {
        first = read_lap_list(s, laps, &first_timed);
        if (stream_scanf(s, " %80s ", token) != 1)
            token[0] = 0;
    }
    if (strcmp(token, "normallap:") == 0)
        normal = read_lap_list(s, laps + first, &normal_timed);

    if (bad) {
        print_messagef("Bad number in the checkpoints of '%.900s': no timing\n", file);
        return;
    }
    if (count < 1 || first < 1 || normal < 1 || first_timed < 1 || normal_timed < 1)
        return;
    TrackTiming &t = g_track_timing;
    t.checkpoints = (Checkpoint *)alloc_or_exit((size_t)count * sizeof(Checkpoint));
    memcpy(t.checkpoints, checkpoints, (size_t)count * sizeof(Checkpoint));
    t.checkpoint_count = count;
    t.lap_sequence = (int32_t *)alloc_or_exit((size_t)(first + normal) * sizeof(int32_t));
    for (int i = 0; i < first + normal; i++)
        t.lap_sequence[i] = normalise_entry(laps[i], count);
    t.first_lap_count = first;
    t.normal_lap_count = normal;
    t.first_lap_timed = first_timed;
    t.normal_lap_timed = normal_timed;
    make_racing_line_tables(&t);
}

void track_read_timing_gates(const char *name)
{
    track_timing_free();
    Stream *s = track_open_bounded(name, TRACK_TEXT_BYTES);
    if (!s)
        return;
    char token[KEYWORD_BYTES];
    static char line[GATE_LINE_BYTES];
    if (stream_scanf(s, " %80s ", token) == 1) {
        const char *ending = token;
        if (strcmp(token, "startinggate:") == 0)
            ending = read_start_gates(s, line, name);
        if (ending && is_keyword(ending, "checkpoints:"))
            read_timing(s, name);
    }
    track_close_bounded(s);
    if (g_run_options.verbose > 0)
        wexl_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", g_track_timing.checkpoint_count,
                 g_track_timing.first_lap_count, g_track_timing.normal_lap_count);
}
