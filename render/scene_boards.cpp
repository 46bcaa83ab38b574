// The trackside boards and flaggers as the race stands: the starter's board sliding away after the
// gate drop with its five pictures, the lap board counting one position ahead of the leader, and the
// flaggers that show their alert picture while a rider is stopped before one of their gates.
#include "render/scene.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/race.h"
#include "game/shell.h"
#include "gfx/texture.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>

namespace {

// Picks the picture, and for the starter's board the place, of each board and flagger from the
// race state. An update looks up its billboard by index, skips it when the index is out of range,
// and writes the result into it. The starter's and lap boards change pictures through show, while
// flaggers get theirs assigned directly. Laps and gates both rest on g_track_timing, where a first
// lap of its own length is followed by a repeated normal lap. The checkpoint marks are working
// state of update_flaggers: cleared, set from stopped riders, then read by the flaggers.
Billboard *board_billboard(int index)
{
    if (index < 0 || index >= g_billboards.count)
        return nullptr;
    return (Billboard *)grow_array_at(&g_billboards, index);
}

// A board shows a new picture: the old one's animation paused, the new one's started at this tick.
void show(Billboard *b, unsigned texture)
{
    // Without this return, a board holding one picture would restart its animation at every
    // update.
    if (b->texture == texture)
        return;
    texture_pause_animation(b->texture);
    texture_restart_animation(texture, g_tick);
    b->texture = texture;
}

float ground_at(float x, float z)
{
    return g_terrain && g_terrain->heights ? terrain_height_at(g_terrain, x, z) : 0.0f;
}

// The lap-sequence position i folded into one lap.
int fold_position(int i)
{
    const int f = g_track_timing.first_lap_count, n = g_track_timing.normal_lap_count;
    if (i < f)
        return i;
    // With a first lap of 10 and a normal lap of 8, position 18 folds to 10 + 8 % 8 = 10. Without
    // a normal lap, later positions stay on the last entry.
    return n > 0 ? f + (i - f) % n : f - 1;
}

} // namespace

void update_starter_board()
{
    const StarterBoard &board = g_starter_board;
    Billboard *b = board_billboard(board.billboard);
    if (!b)
        return;
    const double now = g_tick * g_sim_step;
    // The start is cut to a whole second and the slide begins one second later: a start at 3.4 s
    // gives s = 3 and a slide from 4 s.
    const double s = std::floor(g_race.start_procedure_tick * g_sim_step);
    const double d = board.travel_time;
    // A zero travel time would divide by zero, so the board then jumps to its end at s + 1.
    double k = d > 0 ? (now - (s + 1)) / d : (now >= s + 1 ? 1.0 : 0.0);
    k = std::min(1.0, std::max(0.0, k));
    const float kf = (float)k;
    b->x = board.start[0] + kf * (board.end[0] - board.start[0]);
    b->z = board.start[2] + kf * (board.end[2] - board.start[2]);
    // The heights are offsets above the ground under the current place, so the board follows the
    // terrain as it slides.
    b->y = ground_at(b->x, b->z) + board.start[1] + kf * (board.end[1] - board.start[1]);
    int t = 4;
    if (now < s + 0.1)
        t = 0;
    else if (now < s + 0.4)
        t = 1;
    else if (now < s + 1)
        t = 2;
    else if (now < s + 1 + d)
        t = 3;
    show(b, board.textures[t]);
}

int lap_board_laps(int passed)
{
    const int f = g_track_timing.first_lap_count, n = g_track_timing.normal_lap_count;
    if (passed + 1 < f)
        return 0;
    // With lengths 10 and 8, 9 passed gives 0 / 8 + 1 = 1 and 17 passed gives 8 / 8 + 1 = 2.
    return n > 0 ? (passed + 1 - f) / n + 1 : 1;
}

void update_lap_board()
{
    Billboard *b = board_billboard(g_lap_board.billboard);
    if (!b)
        return;
    const int passed = g_race.running_order_count > 0 ? g_race.running_order[0].passed : 0;
    const int laps = lap_board_laps(passed);
    int t = 0;
    // The final laps are tested first, so in a short race they win over a halfway lap of the same
    // number.
    if (laps >= g_race.final_lap)
        t = 3;
    else if (laps == g_race.final_lap - 1)
        t = 2;
    else if (laps == g_race.halfway_lap)
        t = 1;
    show(b, g_lap_board.textures[t]);
}

void update_flaggers()
{
    TrackTiming &timing = g_track_timing;
    for (int g = 0; g < timing.checkpoint_count; g++)
        timing.checkpoints[g].marked = 0;
    // An empty sequence would fold to index -1, so it marks nothing.
    if (timing.lap_sequence && timing.first_lap_count + timing.normal_lap_count > 0)
        for (int e = 0; e < g_race.running_order_count; e++) {
            const RunningOrderEntry &entry = g_race.running_order[e];
            if (entry.slot < 0 || entry.slot >= RIDER_SLOTS)
                continue;
            const Bike *bike = g_riders[entry.slot];
            if (!bike)
                continue;
            // Stale state of a remote rider must not raise an alert.
            if (g_net_link.connected && g_race.kinds[entry.slot] == RIDER_REPLAYED &&
                entry.slot != g_net_link.local_slot && net_link_state_stale(entry.slot))
                continue;
            if (!bike_is_stopped(bike))
                continue;
            // The count of passed positions, used as an index, names the gate still ahead.
            int g = timing.lap_sequence[fold_position(std::max(0, entry.passed))];
            if (g > 99999)
                g -= TRACK_LAP_UNTIMED;
            if (g >= 0 && g < timing.checkpoint_count)
                timing.checkpoints[g].marked = 1;
        }
    for (int i = 0; i < g_flaggers.count; i++) {
        const Flagger *f = (const Flagger *)grow_array_at(&g_flaggers, i);
        Billboard *b = board_billboard(f->billboard);
        if (!b)
            continue;
        // Resetting the picture first ends the alert once no gate of this flagger is marked.
        b->texture = f->texture;
        for (int gate : f->checkpoints)
            if (gate >= 0 && gate < timing.checkpoint_count && timing.checkpoints[gate].marked)
                b->texture = f->alert_texture;
    }
}
