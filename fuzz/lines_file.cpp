// The race start's reading of a racing-lines file over arbitrary bytes, into the store of a track with
// two timed segments in each of its lap lists (a whole store of 4 x 45 slots), as "@" + track + "/"
// + "lines_novice" from the data folder. Whatever it reads is freed again with the store.
#include "fuzz/fuzz_support.h"
#include "game/race_start_internal.h"
#include "game/racing_lines.h"
#include "track/objects.h"

#include <sys/stat.h>

namespace {

void make_store()
{
    TrackTiming &t = g_track_timing;
    t.first_lap_timed = t.normal_lap_timed = 2;
    int slots = track_timed_segment_count() * RACING_LINE_SLOTS;
    t.racing_lines = (RacingLine *)calloc((size_t)slots, sizeof(RacingLine));
    line_store_clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string folder = fuzz_make_folder("lines") + "/fz";
    static bool ready = (mkdir(folder.c_str(), 0755), make_store(), true);
    (void)ready;
    fuzz_write_file(folder + "/lines_novice", data, size);
    g_track_path = "fz";
    race_load_lines(0);
    const RacingLine *slots = g_track_timing.racing_lines;
    for (int i = 0; i < track_timed_segment_count() * RACING_LINE_SLOTS; i++)
        if (slots[i].point_count < 0 || (slots[i].point_count > 0 && !slots[i].points))
            abort();
    line_store_clear();
    return 0;
}
