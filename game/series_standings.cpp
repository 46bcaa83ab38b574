// The standings of a series: the "_standings" lines read and written, and the rounds ranked from the
// points of their motos.
#include "game/series.h"

#include "core/stream.h"

#include <cstring>

namespace {

enum { STANDINGS_LINE_BYTES = 4096 }; // 160 positions of "%d " need at most 640

// One line without its line feed into out; 0 at the end of the data or for a line that does not fit.
int read_line(Stream *s, char *out, int size)
{
    int n = 0, c;
    while ((c = stream_getc(s)) >= 0 && c != '\n') {
        if (n == size - 1)
            return 0;
        out[n++] = (char)c;
    }
    out[n] = 0;
    return c >= 0 || n > 0;
}

// The next decimal number of the text (blanks before it skipped, an optional sign); 0 when there is
// none or it is longer than nine digits.
int next_number(const char **text, int *out)
{
    const char *p = *text;
    while (*p == ' ' || *p == '\t' || *p == '\r')
        p++;
    int sign = 1;
    if (*p == '-' || *p == '+')
        sign = *p++ == '-' ? -1 : 1;
    int value = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 9)
            return 0;
        value = value * 10 + (*p++ - '0');
    }
    if (!digits)
        return 0;
    *out = sign * value;
    *text = p;
    return 1;
}

// The positions of one line: 1 when it gives a position 1 .. n + 1 for every column.
int parse_positions(const char *line, int columns, int *positions)
{
    for (int k = 0; k < columns; k++) {
        int v;
        if (!next_number(&line, &v) || v < 1 || v > columns)
            return 0;
        positions[k] = v - 1;
    }
    return 1;
}

// The columns of this moto's round ranked by their totals, which end at SERIES_RANKED.
void rank_round(SeriesEvent *e, int columns, int *totals)
{
    bool ranked[SERIES_COLUMNS] = {};
    for (int rank = 0; rank < columns; rank++) {
        int best = -1;
        for (int k = 0; k < columns; k++) {
            if (ranked[k])
                continue;
            if (best < 0 || totals[k] > totals[best] ||
                (totals[k] == totals[best] && e->positions[k] < e->positions[best]))
                best = k;
        }
        e->round_ranks[best] = rank;
        ranked[best] = true;
        totals[best] = SERIES_RANKED;
    }
}

} // namespace

void series_read_standings(Stream *stream, PointsSeries *series)
{
    int columns = series->opponent_count + 1;
    series->completed = 0;
    char line[STANDINGS_LINE_BYTES];
    while (series->completed < series->event_count && read_line(stream, line, sizeof line)) {
        SeriesEvent *e = &series->events[series->completed];
        if (!parse_positions(line, columns, e->positions))
            break;
        series->completed++;
    }
}

void series_write_standings(Stream *stream, const PointsSeries *series)
{
    int columns = series->opponent_count + 1;
    for (int i = 0; i < series->completed; i++) {
        for (int k = 0; k < columns; k++)
            stream_printf(stream, "%d ", series->events[i].positions[k] + 1);
        stream_puts(stream, "\n");
    }
}

void series_rank_rounds(PointsSeries *series)
{
    int columns = series->opponent_count + 1;
    int totals[SERIES_COLUMNS] = {};
    for (int i = 0; i < series->completed; i++) {
        SeriesEvent *e = &series->events[i];
        memset(e->round_ranks, 0, sizeof e->round_ranks);
        for (int k = 0; k < columns; k++)
            totals[k] += e->moto_points[e->positions[k]];
        if (e->round_points[0] != 0)
            rank_round(e, columns, totals);
    }
}
