// The "_standings" reader over arbitrary bytes, for a series shaped like the sample one (seven
// opponents and the player) with eight motos: every position it takes lies among the columns, the
// rounds rank, and the standings written from it read back into the same bytes.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "game/series.h"
#include "tests/support/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum { OPPONENTS = 7, MOTOS = 8 };

SeriesEvent g_events[MOTOS];

PointsSeries fresh_series()
{
    PointsSeries s;
    memset(&s, 0, sizeof s);
    memset(g_events, 0, sizeof g_events);
    s.opponent_count = OPPONENTS;
    s.event_count = MOTOS;
    s.events = g_events;
    for (int i = 0; i < MOTOS; i++) {
        for (int p = 0; p < SERIES_POINT_VALUES; p++)
            g_events[i].moto_points[p] = p < 20 ? 25 - p : 0;
        g_events[i].round_points[0] = i % 2;
    }
    return s;
}

int read(const std::string &bytes, PointsSeries *s)
{
    const char *path = fuzz_input_path((const uint8_t *)bytes.data(), bytes.size());
    Stream *stream = path ? stream_open(path, "rb") : nullptr;
    if (!stream)
        return 0;
    series_read_standings(stream, s);
    stream_close(stream);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_make_folder("series_standings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PointsSeries s = fresh_series();
    if (!read(std::string((const char *)data, size), &s))
        return 0;
    if (s.completed < 0 || s.completed > MOTOS)
        abort();
    for (int i = 0; i < s.completed; i++)
        for (int k = 0; k <= OPPONENTS; k++)
            if (s.events[i].positions[k] < 0 || s.events[i].positions[k] > OPPONENTS)
                abort();
    series_rank_rounds(&s);
    std::string written = stream_capture([&](Stream *out) { series_write_standings(out, &s); });
    int completed = s.completed;
    PointsSeries again = fresh_series();
    if (!read(written, &again) || again.completed != completed)
        abort();
    if (stream_capture([&](Stream *out) { series_write_standings(out, &again); }) != written)
        abort();
    return 0;
}
