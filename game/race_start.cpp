// restart_race, step by step: tear the old race down, load the track when it changed, turn the lineup
// into riders on the starting gate, prepare the racing lines, and set the race clock and lap targets.
#include "game/race_start.h"
#include "game/race_start_internal.h"

#include "bike/assembly.h"
#include "bike/bike_setup.h"
#include "bike/body_set.h"
#include "bike/packed_state.h"
#include "bike/physics.h"
#include "bike/race_link.h"
#include "bike/roost.h"
#include "core/digest.h"
#include "core/globals.h"
#include "game/autopilot.h"
#include "game/demo.h"
#include "game/lap_timing.h"
#include "game/race_hooks.h"
#include "game/race_tick_internal.h"
#include "game/racing_lines.h"
#include "game/roster.h"
#include "game/route_planning.h"
#include "game/series.h"
#include "game/settings.h"
#include "game/standings.h"
#include "gfx/model.h"
#include "gfx/texture.h"
#include "platform/wexl_base.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <cmath>
#include <cstring>

// Rebuilds the race in place: restart_race runs its helpers in a fixed order and hands a RaceStart
// between them, while the riders, track, lines and clock they set live in globals. The old race is
// torn down before the new track is chosen, so a start that finds no track returns with the riders
// already freed. Riders are made only after the track is loaded, because their places and drop
// heights come from it. reset_local_rider ends a time-trial start and can also begin a new attempt
// on the loaded track.
float start_spot[3];
int false_start_hold;
int best_lap_ticks, last_lap_ticks;
int g_lines_skill = -1;
int g_force_reload;

// Numbered codes have no upper limit here: 4 and 1012 pass unchanged, while -1 and 999 become
// LINEUP_EMPTY.
int lineup_code(int code)
{
    return (code >= LINEUP_EMPTY && code <= LINEUP_SERVER) || code >= LINEUP_NUMBERED ? code : LINEUP_EMPTY;
}

// Also called for slots without a rider, so the sound hook and bike_free must both accept an empty
// slot. Pointer and kind are reset together because the race tick reads both.
void race_free_rider(int slot)
{
    race_engine_sound_free(slot);
    bike_free(g_riders[slot]);
    g_riders[slot] = nullptr;
    g_race.kinds[slot] = RIDER_REPLAYED;
}

void race_free_riders()
{
    wexl_log("Deallocating bikes\n");
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        race_free_rider(slot);
    // The running order names slots whose riders are now gone; settle_view would otherwise pick
    // its viewed slot from stale entries.
    g_race.running_order_count = 0;
    wexl_log("Finished deallocating bikes\n");
}

// Overwrites the slot's pointer, null included, so a rider already there must be freed first. The
// kind is left to the caller, which sets it once the bike exists.
Bike *race_make_rider(int slot, const RiderDescription &d)
{
    Bike *bike = bike_create(race_model_alias(d.model), slot, d.number, d.rider_body_skin, d.head_skin,
                             d.bike_skin, d.wheels_skin);
    g_riders[slot] = bike;
    if (bike)
        race_engine_sound_setup(slot, bike, d.bike_skin);
    return bike;
}

namespace {

// What one call of restart_race carries between its steps. The counters start at zero and only go
// up while make_riders walks the slots in order.
struct RaceStart {
    bool server;                // the race server's race
    int codes[RIDER_SLOTS];     // the working copy of the lineup
    RosterDraw roster;
    int demo_riders_used;
    int server_riders_placed;
};

// Steps 3 to 5: the old lines saved and forgotten, the demos closed, the riders freed.
void tear_down()
{
    race_loading_screen("Remembering lines...");
    if (g_track_path) {
        // The lines are written while g_track_path still names the old track and before the store
        // is cleared. A skill of -1 means no file's lines were loaded, so nothing is written.
        if (g_lines_skill >= 0 && g_lines_skill < LINE_SKILLS)
            write_lines_file(g_lines_file_names[g_lines_skill]);
        line_store_clear();
    }
    // Closed also when no track is loaded: a start whose track failed may have left it open.
    close_demo_playback();
    stop_demo_recording();
    demo_rider_count = 0;
    race_loading_screen("Cleaning up...");
    race_free_riders();
}

// The gate drop 13 to 15 s after the start, from the random numbers the roster shuffle left.
int random_gate_drop_tick()
{
    // The mask and the division by 2 to the 31st give u from 0 up to, but not including, 1. So u =
    // 0 gives 13 s, u = 0.5 gives 14 s, and 15 s is never reached.
    double u = (double)(mt_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
    return (int)((13.0 + 2.0 * u) * TICKS_PER_SECOND);
}

// A track folder from outside must be one of the tracks found; else null with a message.
const char *listed_track(const char *folder, const char *from)
{
    if (folder && track_folder_index(folder) >= 0)
        return folder;
    print_messagef("The %s names the track '%.100s', which is not installed", from, folder ? folder : "");
    return nullptr;
}

// Step 7: the track of this race, null when there is none.
const char *choose_track(int playback, bool server)
{
    // A demo that opens decides the track, even over the race server. When it does not open, the
    // choice falls through to the server or the setting.
    if (playback && open_demo_playback())
        return listed_track(g_demo_track, "demo");
    if (server)
        return listed_track(g_net_link.track, "race server");
    int i = g_settings.track.index;
    if (!g_track_folders || i < 0 || i >= g_track_count) {
        print_message("No track is chosen");
        return nullptr;
    }
    return g_track_folders[i];
}

// Step 8: 1 when the chosen track is the loaded one, loaded again when it must be.
int load_track(const char *folder, bool server)
{
    // The null test comes first because strcmp needs a loaded path. A server race also reloads the
    // same track when its ground was modified.
    bool reload = !g_track_path || strcmp(folder, g_track_path) != 0 || (server && g_terrain->ground_modified) ||
                  g_force_reload;
    // Cleared before the early return, so a forced reload counts for one start only.
    g_force_reload = 0;
    if (!reload)
        return 1;
    if (g_track_path)
        track_free();
    // Both generations go up before anything new is loaded; the old textures and models are
    // collected in reset_race_records, after the new track and bikes have been loaded.
    g_texture_memory.generation++;
    g_model_generation++;
    g_texture_memory.bytes = 0;
    g_track_path = pool_string(folder);
    return track_load();
}

// Steps 10 and 11: the working copy of the lineup, and the rider the cameras follow.
void prepare_lineup(RaceStart *rs, const int *lineup)
{
    // Without a lineup, slot 0 is the player and the others are empty. Codes from a lineup pass
    // through lineup_code, so the default case of rider_for_code meets computer-rider codes only.
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        rs->codes[slot] = lineup ? lineup_code(lineup[slot]) : slot == 0 ? LINEUP_HUMAN : LINEUP_EMPTY;
    // Replaces the zero restart_race has just put in g_tick. The gate drop was drawn before this
    // and does not move with it.
    if (!lineup) {
        best_lap_ticks = last_lap_ticks = 0;
        g_tick = TIME_TRIAL_START_TICK;
    }
    if (g_view_slot < 0 || g_view_slot >= RIDER_SLOTS)
        g_view_slot = 0;
    int first = 0;
    while (first < RIDER_SLOTS && rs->codes[first] == LINEUP_EMPTY)
        first++;
    // Demo riders fill empty slots, so an all-empty lineup is valid with them. Without them slot 0
    // becomes a robot, so that somebody rides.
    if (demo_rider_count > 0) {
        g_view_slot = first == RIDER_SLOTS ? 0 : first;
    } else if (first == RIDER_SLOTS) {
        rs->codes[0] = LINEUP_ROBOT;
    } else {
        g_view_slot = first;
    }
    bool human = false;
    // The first human takes the view from the first filled slot, and later humans become empty
    // slots. Codes 2, 1, 1 turn into 2, 1, 0 with the view on slot 1.
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        if (rs->codes[slot] != LINEUP_HUMAN)
            continue;
        if (human)
            rs->codes[slot] = LINEUP_EMPTY;
        else
            g_view_slot = slot;
        human = true;
    }
}

// Step 14.1: the start place of a slot.
int start_place_of(RaceStart *rs, int slot, int code)
{
    // Offline the slot number is the place: with 40 gate places, slot 45 stands behind place 5 in
    // the second row.
    if (!rs->server)
        return slot;
    int local = g_net_link.start_place;
    // A player without a place from the server stands at place 0.
    if (code == LINEUP_HUMAN)
        return local == NO_RIDER ? 0 : local;
    int count = g_track_timing.start_gate_count;
    int p = count + rs->server_riders_placed++;
    if (p == local && local >= count)
        p++;
    return p;
}

// A rider of the lineup: its description, kind and (for a computer rider) personality.
struct NewRider {
    RiderDescription d;
    int kind;
    const char *personality;
    char number[ROSTER_NUMBER_BYTES];
};

// The player's rider from the bike setup.
void setup_rider(NewRider *r)
{
    const CyclerWidget &bike = g_settings.setup.bike;
    // An index outside the list gives a null model, which race_make_rider hands to
    // race_model_alias.
    r->d.model = bike.index >= 0 && bike.index < bike.count ? bike.options[bike.index] : nullptr;
    r->d.number = g_settings.setup.number_text;
    r->d.rider_body_skin = setup_skin_path(&g_settings.setup.rider_texture);
    r->d.head_skin = setup_skin_path(&g_settings.setup.head_texture);
    r->d.bike_skin = setup_skin_path(&g_settings.setup.bike_texture);
    r->d.wheels_skin = setup_skin_path(&g_settings.setup.wheel_texture);
}

// Step 14.2: who rides in the slot; false for an empty slot.
bool rider_for_code(RaceStart *rs, int slot, int code, NewRider *r)
{
    *r = NewRider{};
    r->kind = RIDER_REPLAYED;
    switch (code) {
    case LINEUP_EMPTY:
        // Demo riders are dealt in header order to the empty slots, lowest slot first; once they
        // run out the slot stays empty.
        if (rs->demo_riders_used >= demo_rider_count)
            return false;
        r->d = g_demo_header.riders[rs->demo_riders_used++];
        return true;
    case LINEUP_HUMAN:
        r->kind = RIDER_LOCAL;
        // In a server race even the local rider comes from the server's description, not from the
        // bike setup.
        if (rs->server)
            r->d = g_net_link.riders[slot];
        else
            setup_rider(r);
        return true;
    case LINEUP_SERVER:
        r->d = g_net_link.riders[slot];
        return true;
    default: {
        const RobotRider *row = roster_take(&rs->roster, code, r->number);
        r->d = RiderDescription{row->model,           r->number,      row->rider_body_skin,
                                row->head_skin,       row->bike_skin, row->wheels_skin};
        r->kind = RIDER_COMPUTER;
        r->personality = g_run_options.practice ? "tester" : row->personality;
        return true;
    }
    }
}

// Step 14: every slot's rider made and placed on the start.
void make_riders(RaceStart *rs)
{
    race_loading_screen("Loading bikes...");
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        int code = rs->codes[slot];
        // Set before anything can fail, so a slot left empty or whose bike cannot be made reads as
        // replayed.
        g_race.kinds[slot] = RIDER_REPLAYED;
        NewRider r;
        if (!rider_for_code(rs, slot, code, &r))
            continue;
        float x, z, heading;
        race_start_place(start_place_of(rs, slot, code), &x, &z, &heading);
        Bike *bike = race_make_rider(slot, r.d);
        if (!bike)
            continue;
        g_race.kinds[slot] = r.kind;
        race_drop_onto_ground(bike, x, z, heading);
        // Taken after the drop, since race_false_start_rule measures how far the frame has moved
        // from this spot, height included. A penalty left from the last race ends here.
        if (r.kind == RIDER_LOCAL) {
            const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
            for (int k = 0; k < 3; k++)
                start_spot[k] = (float)p[k];
            false_start_hold = 0;
        }
        // Replayed riders get their motion from demo frames or network states, so their bodies
        // start disabled.
        if (r.kind == RIDER_REPLAYED)
            bike_disable(bike);
        else
            bike_enable(bike);
        if (r.kind == RIDER_COMPUTER)
            select_personality(bike, r.personality);
    }
}

// Steps 16 to 19: particles, line picks, textures, lap targets and gates.
void reset_race_records()
{
    roost_pool_rebuild();
    int segments = track_timed_segment_count();
    for (int g = 0; g < segments; g++) {
        RacingLine *slots = line_store_slots(g);
        // The clock starts again with each race, so a pick tick kept from the last one could lie
        // in the new race's future.
        for (int k = 0; k < RACING_LINE_SLOTS && slots; k++)
            slots[k].last_picked_tick = NEVER_TICK;
    }
    print_messagef("%d MB texture memory used\n", (int)(g_texture_memory.bytes >> 20));
    texture_collect_old();
    model_collect_old();
    // In a race of laps only, 5 laps give halfway lap 3 and 4 laps give 2. With a timed part the
    // lap count is not known yet, so both stay NOT_FIXED.
    if (g_race.timed_length == 0) {
        g_race.halfway_lap = (g_race.laps + 1) / 2;
        g_race.final_lap = g_race.laps;
    } else {
        g_race.halfway_lap = NOT_FIXED;
        g_race.final_lap = NOT_FIXED;
    }
    race_raise_start_gates();
}

// Steps 23 to 26: standings, the viewed rider's setup and the free camera.
void settle_view()
{
    results_final = 0;
    update_standings();
    // Needs the standings just updated: when the viewed slot has no rider, the view moves to the
    // first in the running order.
    if (!g_riders[g_view_slot] && g_race.running_order_count > 0)
        g_view_slot = g_race.running_order[0].slot;
    dJointGroupEmpty(g_physics.contacts);
    Bike *viewed = g_riders[g_view_slot];
    if (viewed && g_race.kinds[g_view_slot] == RIDER_LOCAL) {
        setup_sync();
        bike_apply_setup(viewed);
    }
    if (viewed && g_race_hooks.free_camera_reset) {
        const dReal *p = dBodyGetPosition(viewed->bodies[BIKE_FRAME]);
        const float camera[3] = {(float)p[0], (float)p[1] + 5.0f, (float)p[2]};
        g_race_hooks.free_camera_reset(camera);
    }
}

} // namespace

void restart_race(const int *lineup, int playback, int record, int timed_length, int laps, int skill)
{
    RaceStart rs{};
    // The server's race is known by the address of its lineup, so a copy of the same codes would
    // start an offline race.
    rs.server = lineup && lineup == g_net_link.lineup;
    // 1, 2.
    wexl_log("\x13" "FLUSH");
    record_series_result();
    race_loading_screen("Resetting...");
    // The seed is the old race's tick, so this must run before g_tick is set to 0.
    roster_shuffle(&rs.roster, (uint32_t)g_tick);
    // 3 to 5.
    tear_down();
    // 6.
    g_tick = 0;
    g_race.timed_length = timed_length;
    g_race.laps = laps;
    g_race.start_procedure_tick = START_PROCEDURE_TICK;
    g_bike_race.gate_drop_tick = rs.server ? g_net_link.gate_drop_tick : random_gate_drop_tick();
    g_time_trial = lineup == nullptr;
    // 7 to 9.
    const char *track = choose_track(playback, rs.server);
    if (!track || !load_track(track, rs.server))
        return;
    if (rs.server)
        g_terrain->ground_locked = 1;
    packed_state_set_race_height(g_terrain->min_height);
    if (!rs.server)
        state_history_reset();
    // As with the line picks, a hit tick from the old race means nothing on the restarted clock.
    for (int i = 0; i < g_statues.count; i++)
        ((Statue *)grow_array_at(&g_statues, i))->last_hit_tick = NEVER_TICK;
    // 10, 11.
    prepare_lineup(&rs, lineup);
    // 12, 13.
    g_lines_skill = skill >= 0 && skill < LINE_SKILLS ? skill : -1;
    // A skill out of range has become -1, for which this loads nothing and the store stays empty.
    race_load_lines(g_lines_skill);
    race_loading_screen("Analyzing lines...");
    // Thinned before planning, so that the routes are planned from the lines that remain.
    race_prune_lines();
    plan_all_routes();
    // 14, 15.
    make_riders(&rs);
    if (record)
        start_demo_recording();
    // 16 to 22.
    reset_race_records();
    if (g_time_trial)
        reset_local_rider();
    // race_step writes a frame only after raising g_tick, so the starting tick's own frame is
    // written here.
    demo_write_frames();
    demo_read_frames();
    // 23 to 27.
    settle_view();
    tune_working_set();
    wexl_log("\x13" "NOFLUSH");
}

void reset_local_rider()
{
    close_demo_playback();
    stop_demo_recording();
    g_demo_play_stream = nullptr;
    demo_rider_count = 0;
    // Slot 0 is spared: the player keeps the same bike, which is only moved and rewound.
    for (int slot = 1; slot < RIDER_SLOTS; slot++)
        race_free_rider(slot);
    Bike *player = g_riders[0];
    const TrackTiming &t = g_track_timing;
    // Without a player or a lap sequence the attempt stops here, with the other riders already
    // freed.
    if (!player || t.checkpoint_count <= 0 || !t.lap_sequence)
        return;
    int F = t.first_lap_count, N = t.normal_lap_count;
    // With F = 10 this gives n = 8, and p = 8 lies in the first lap. With F = 0 it gives n = 0,
    // and p is the first entry of the normal lap if there is one.
    int n = F - 2 > 0 ? F - 2 : 0;
    int p = n < F ? n : N > 0 ? F + (n - F) % N : -1;
    if (p < 0 || p >= F + N)
        return;
    // The remainder strips the untimed mark from the entry and leaves the checkpoint's index.
    int gate = t.lap_sequence[p] % TRACK_LAP_UNTIMED;
    if (gate < 0 || gate >= t.checkpoint_count)
        return;
    const Checkpoint &c = t.checkpoints[gate];
    // Heading a faces (-sin a, -cos a), as race_start_place's step back along (+sin a, +cos a)
    // shows, so both parts are negated. A direction of x = -1, z = 0 gives a quarter turn.
    race_drop_onto_ground(player, c.centre[0], c.centre[2], atan2f(-c.direction[0], -c.direction[2]));
    dJointGroupEmpty(g_physics.contacts);
    bike_rewind_gates(player, n);
    // Only the last lap is cleared; the best lap stays for the next attempt.
    last_lap_ticks = 0;
    update_standings();
}
