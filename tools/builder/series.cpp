// The sample points series over both sample tracks (two rounds of two motos against seven computer
// riders), and the seeds of the series and standings fuzz targets: series files of every shape the
// reader takes, and standings written by the program's own writer.
#include "tools/builder/builder.h"

#include "game/series.h"
#include "tests/support/memory_stream.h"

#include <cstring>
#include <string>

namespace {

// Points of the first twenty places, then none.
const int k_moto_points[] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
// Points of the round ranks, shown in the standings.
const int k_round_points[] = {50, 44, 40, 36, 32, 30, 28, 26};

std::string values(const int *v, int n)
{
    std::string s;
    for (int i = 0; i < SERIES_POINT_VALUES; i++)
        s += std::to_string(i < n ? v[i] : 0) + (i % 20 == 19 ? "\n" : " ");
    return s;
}

std::string moto(const char *name, const char *track, bool closes_round)
{
    std::string s = std::string("\"") + name + "\" " + track + " 0 3\n";
    s += values(k_moto_points, 20);
    s += closes_round ? values(k_round_points, 8) : values(k_round_points, 0);
    return s;
}

std::string sample_series()
{
    return "\"Two Track Cup\"\n7 Amateur\n20 25 30 41 47 55 62\n4\n" + moto("Practice Loop 1", "practice", false) +
           moto("Practice Loop 2", "practice", true) + moto("Valley Run 1", "valley", false) +
           moto("Valley Run 2", "valley", true);
}

// Standings of the sample's seven opponents and the player after the given motos.
std::string standings(const int (*positions)[8], int motos)
{
    PointsSeries series;
    memset(&series, 0, sizeof series);
    SeriesEvent events[4];
    memset(events, 0, sizeof events);
    series.opponent_count = 7;
    series.event_count = 4;
    series.events = events;
    series.completed = motos;
    for (int i = 0; i < motos; i++)
        for (int k = 0; k < 8; k++)
            events[i].positions[k] = positions[i][k];
    return stream_capture([&](Stream *out) { series_write_standings(out, &series); });
}

bool seed(const BuilderContext &ctx, const char *target, const char *name, const std::string &bytes)
{
    return builder_write_seed(ctx, target, name, bytes.data(), bytes.size());
}

bool series_seeds(const BuilderContext &ctx, const std::string &sample)
{
    std::string opponents;
    for (int i = 0; i < 159; i++)
        opponents += std::to_string(20 + i % 80) + " ";
    std::string wide = "Field 159 Unknown " + opponents + "1\n" + moto("All in", "valley", true);
    std::string words = "Words 0 Novice 2\n" + moto("a", "practice", true) + moto("b", "valley", false);
    return seed(ctx, "series", "sample", sample) && seed(ctx, "series", "wide", wide) &&
           seed(ctx, "series", "words", words) && seed(ctx, "series", "no_motos", "\"Empty\" 0 Expert 0\n");
}

bool standings_seeds(const BuilderContext &ctx)
{
    const int runs[4][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7},
        {7, 6, 5, 4, 3, 2, 1, 0},
        {2, 0, 1, 7, 3, 4, 6, 5},
        {1, 1, 0, 7, 7, 7, 7, 2},
    };
    std::string all = standings(runs, 4);
    std::string crlf;
    for (char c : all)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return seed(ctx, "series_standings", "one", standings(runs, 1)) &&
           seed(ctx, "series_standings", "all", all) && seed(ctx, "series_standings", "crlf", crlf) &&
           seed(ctx, "series_standings", "short_last", standings(runs, 2) + "1 2 3\n");
}

} // namespace

bool build_series(const BuilderContext &ctx)
{
    std::string sample = sample_series();
    return builder_write_text(ctx, "series/two_tracks.series", sample) && series_seeds(ctx, sample) &&
           standings_seeds(ctx);
}
