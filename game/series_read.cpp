// Reading a ".series" file: the title, the opponents and their skill, then the motos. Every count and
// number is checked before it is used, and the motos are allocated as they are read, so a file that
// promises many motos and holds few costs what it holds.
#include "game/series.h"

#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_base.h"
#include "track/track_load.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns the text of one series into a PointsSeries, or refuses it whole. Control runs from
// series_read down through the title, the opponents and each moto, and every reader takes the next
// token from the same stream, so the order of the calls is the file format. A failed read fills a
// Refusal and returns 0 through all the levels to series_read, which prints the message and frees
// what had been built by then.
const char *const k_skill_names[] = {"Novice", "Amateur", "Expert"};

void skip_blanks(Stream *s)
{
    int c;
    while ((c = stream_peek(s)) == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
        stream_getc(s);
}

// A text: everything between two double quotes, or a single word. 1 with out filled (at most
// SERIES_TEXT_CHARS characters), else 0.
int read_text(Stream *s, char out[SERIES_TEXT_CHARS + 1])
{
    // The peek below must meet the opening quote itself, so blanks go first.
    skip_blanks(s);
    if (stream_peek(s) != '"')
        return stream_scanf(s, "%1023s", out) == 1;
    stream_getc(s);
    int n = 0, c;
    while ((c = stream_getc(s)) != '"') {
        // The limit is tested before storing: 1023 characters and then the closing quote pass, a
        // 1024th character or the end of the data refuses the text. An empty pair of quotes gives
        // an empty text and counts as read.
        if (c < 0 || n == SERIES_TEXT_CHARS)
            return 0;
        out[n++] = (char)c;
    }
    out[n] = 0;
    return 1;
}

int read_int(Stream *s, int *out)
{
    return stream_scanf(s, "%d", out) == 1;
}

// Reads count values into out, each within +-SERIES_MAX_POINTS.
int read_points(Stream *s, int *out, int count)
{
    // With 1000 motos of at most 1000000 points each, a column's total stays within 1000000000,
    // which an int holds.
    for (int i = 0; i < count; i++)
        if (!read_int(s, &out[i]) || out[i] < -SERIES_MAX_POINTS || out[i] > SERIES_MAX_POINTS)
            return 0;
    return 1;
}

int skill_of(const char *name)
{
    // Only the first two names are compared, case included; "Expert" and words such as "novice"
    // fall through to 2.
    for (int i = 0; i < 2; i++)
        if (strcmp(name, k_skill_names[i]) == 0)
            return i;
    return 2;
}

// Why a file was refused, for its message.
struct Refusal {
    const char *why;
    // A copy, because the text it comes from is a local buffer of read_event, gone by the time
    // series_read prints. The reason above can stay a pointer since it is a string literal.
    char detail[SERIES_TEXT_CHARS + 1];
};

int refuse(Refusal *r, const char *why, const char *detail = "")
{
    r->why = why;
    snprintf(r->detail, sizeof r->detail, "%s", detail);
    return 0;
}

int read_event(Stream *s, SeriesEvent *e, Refusal *r)
{
    char text[SERIES_TEXT_CHARS + 1];
    if (!read_text(s, text))
        return refuse(r, "a moto has no name");
    // Copied at once, as the same buffer takes the track folder next.
    e->name = strdup_or_exit(text);
    if (!read_text(s, text))
        return refuse(r, "a moto has no track");
    e->track = track_folder_index(text);
    if (e->track < 0)
        return refuse(r, "unknown track", text);
    if (!read_int(s, &e->minutes) || !read_int(s, &e->laps))
        return refuse(r, "a moto has no minutes and laps");
    if (e->minutes < 0 || e->minutes > SERIES_MAX_MINUTES || e->laps < 0 || e->laps > SERIES_MAX_LAPS)
        return refuse(r, "minutes or laps out of range");
    if (!read_points(s, e->moto_points, SERIES_POINT_VALUES) ||
        !read_points(s, e->round_points, SERIES_POINT_VALUES))
        return refuse(r, "a moto does not give 40 moto and 40 round points");
    if (g_run_options.verbose > 0)
        wexl_log("  event %s (%s)\n", g_track_folders[e->track], e->name);
    return 1;
}

int read_events(Stream *s, PointsSeries *series, Refusal *r)
{
    int count;
    if (!read_int(s, &count))
        return refuse(r, "no moto count");
    if (count < 0 || count > SERIES_MAX_EVENTS)
        return refuse(r, "moto count out of range");
    int capacity = 0;
    for (int i = 0; i < count; i++) {
        if (i == capacity) {
            capacity = capacity ? capacity * 2 : 8;
            // The capacity doubles but stops at the promised count: 20 motos grow it 8, 16, 20.
            if (capacity > count)
                capacity = count;
            series->events = (SeriesEvent *)realloc_or_exit(series->events, sizeof(SeriesEvent) * (size_t)capacity);
        }
        SeriesEvent *e = &series->events[i];
        // Clears the name for series_free and leaves point entries 40 to 159 at 0, so finishing
        // positions beyond the 40 values read score nothing.
        memset(e, 0, sizeof *e);
        // Counted before it is read, so that a moto refused halfway still has its name freed by
        // series_free.
        series->event_count = i + 1;
        if (!read_event(s, e, r))
            return 0;
    }
    return 1;
}

int read_series(Stream *s, const char *label, PointsSeries *series, Refusal *r)
{
    char text[SERIES_TEXT_CHARS + 1];
    if (!read_text(s, text))
        return refuse(r, "no title");
    series->title = strdup_or_exit(text);
    if (g_run_options.verbose > 0)
        wexl_log("series %s (%s)\n", label, series->title);
    int n;
    if (!read_int(s, &n) || !read_text(s, text))
        return refuse(r, "no opponent count and skill");
    // One column stays free for the player, who takes column n: 159 opponents fill 160 columns.
    if (n < 0 || n >= SERIES_COLUMNS)
        return refuse(r, "opponent count out of range");
    series->opponent_count = n;
    series->robot_skill = skill_of(text);
    for (int i = 0; i < n; i++)
        if (!read_int(s, &series->opponents[i]))
            return refuse(r, "an opponent's number is missing");
    return read_events(s, series, r);
}

} // namespace

int series_read(Stream *stream, const char *label, PointsSeries *series)
{
    // Old contents are overwritten, not freed, so a record in use must go through series_free
    // first.
    memset(series, 0, sizeof *series);
    Refusal r{};
    if (read_series(stream, label, series, &r))
        return 1;
    if (r.detail[0])
        print_messagef("Skipped the series '%.512s': %s '%.100s'\n", label, r.why, r.detail);
    else
        print_messagef("Skipped the series '%.512s': %s\n", label, r.why);
    series_free(series);
    return 0;
}

void series_free(PointsSeries *series)
{
    for (int i = 0; i < series->event_count; i++)
        free(series->events[i].name);
    free(series->events);
    free(series->title);
    // Set by the loader after series_read, and still null when a refused file is freed.
    free(series->standings_path);
    memset(series, 0, sizeof *series);
}
