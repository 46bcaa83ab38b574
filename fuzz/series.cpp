// The ".series" reader over arbitrary bytes, with the two sample tracks known: a series it takes must
// be sound (its counts within bounds, every moto on a known track, its texts within their length),
// and its rounds must rank over every moto it holds.
#include "core/core.h"
#include "core/stream.h"
#include "fuzz/fuzz_support.h"
#include "game/series.h"
#include "track/track_load.h"

#include <cstdlib>
#include <cstring>

namespace {

const char *k_tracks[] = {"practice", "valley"};

void check(PointsSeries *s)
{
    if (s->opponent_count < 0 || s->opponent_count >= SERIES_COLUMNS || s->robot_skill < 0 || s->robot_skill > 2)
        abort();
    if (s->event_count < 0 || s->event_count > SERIES_MAX_EVENTS || !s->title ||
        strlen(s->title) > SERIES_TEXT_CHARS)
        abort();
    for (int i = 0; i < s->event_count; i++) {
        const SeriesEvent &e = s->events[i];
        if (e.track < 0 || e.track >= g_track_count || !e.name || strlen(e.name) > SERIES_TEXT_CHARS)
            abort();
        for (int k = 0; k <= s->opponent_count; k++)
            s->events[i].positions[k] = (k * 7 + i) % (s->opponent_count + 1);
    }
    // Every moto run: each closing moto ranks every column once.
    s->completed = s->event_count;
    series_rank_rounds(s);
    for (int i = 0; i < s->event_count; i++) {
        if (!s->events[i].round_points[0])
            continue;
        bool seen[SERIES_COLUMNS] = {};
        for (int k = 0; k <= s->opponent_count; k++) {
            int r = s->events[i].round_ranks[k];
            if (r < 0 || r > s->opponent_count || seen[r])
                abort();
            seen[r] = true;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_make_folder("series");
    g_track_folders = k_tracks;
    g_track_count = 2;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_input_path(data, size);
    Stream *stream = path ? stream_open(path, "rb") : nullptr;
    if (!stream)
        return 0;
    PointsSeries series;
    int ok = series_read(stream, "fuzz.series", &series);
    stream_close(stream);
    if (ok)
        check(&series);
    series_free(&series);
    return 0;
}
