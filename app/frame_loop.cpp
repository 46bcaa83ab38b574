// One pass of the frame loop: the view mode, the frame drawn, the engine sounds, the clock, the menu
// pointer, the ticks the clock asks for, then the warp restart and the terrain's detail work.
#include "app/app_internal.h"
#include "app/program.h"

#include "bike/packed_state.h"
#include "core/core.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race_start.h"
#include "game/settings.h"
#include "game/shell.h"
#include "platform/wexl.h"
#include "render/engine_sound.h"
#include "track/objects.h"
#include "track/terrain_lod.h"
#include "ui/menu.h"

#include <cstring>

// Each pass draws before it simulates, so a picture shows the state that the previous pass's ticks
// left. The steps share g_app: loop_take_viewed fills in the viewed rider, which the mode choice,
// the drawing and the engine gain then read, and clock_advance updates the clock that
// loop_run_ticks works off. app_loop_reset has to come before the first pass, as it supplies the
// clock source and the switches.
AppLoop g_app;

void app_loop_reset()
{
    // This clears handles without closing them, so it belongs before anything is opened; the
    // defaults must follow it or they would be wiped.
    memset(&g_app, 0, sizeof g_app);
    g_app.switches = loop_switches_defaults();
    g_app.source = clock_source_wall();
    g_app.remembered_screen = MENU_NONE;
    control_mapping_init(g_app.mapping);
}

void loop_take_viewed()
{
    // An out-of-range slot falls back to 0 here only, g_view_slot itself staying as it was. An
    // empty slot leaves viewed null.
    int slot = g_view_slot >= 0 && g_view_slot < RIDER_SLOTS ? g_view_slot : 0;
    g_app.viewed = g_riders[slot];
    g_app.viewed_local = g_race.kinds[slot] == RIDER_LOCAL;
}

void loop_adjust_view_mode()
{
    // Later rules override earlier ones: with a track but no rider, mode 5 becomes 0 and then 4;
    // without a track the result is 5 whatever came before.
    int loaded = g_track_path != nullptr;
    if (loaded && g_view_mode == 5)
        g_view_mode = 0;
    if (g_app.viewed_local && g_view_mode != 2 && g_view_mode != 0 && g_view_mode != 3)
        g_view_mode = 0;
    if (!g_app.viewed)
        g_view_mode = 4;
    if (!loaded)
        g_view_mode = 5;
}

float engine_slot_gain(int slot, float gain)
{
    if (!g_net_link.connected)
        return gain;
    int local = g_net_link.local_slot;
    int local_valid = local >= 0 && local < RIDER_SLOTS;
    if (net_link_warm_up() && g_race.kinds[slot] == RIDER_LOCAL && slot != g_view_slot)
        return 0;
    if (g_race.kinds[slot] == RIDER_REPLAYED && local_valid && g_riders[local] && slot != local) {
        if (net_link_state_stale(slot))
            return 0;
        // The caller must pass an occupied slot, since both riders are dereferenced here and only
        // the local one is tested above.
        if (rider_is_ghost(g_riders[local], g_riders[slot]))
            return 0;
    }
    return gain;
}

float engine_gain()
{
    float factor = 1;
    if (g_paused || g_view_mode == 2)
        factor = 0;
    else if (g_menu_screen >= 0)
        factor = g_app.viewed_local ? 0.0f : 0.25f;
    // Volume 5 with a menu open over a rider that is not local gives 5 * 0.25 * 0.1 = 0.125.
    return (float)g_settings.volume.value * factor * 0.1f;
}

void loop_sound()
{
    if (!g_audio)
        return;
    float gain = engine_gain();
    for (int slot = 0; slot < RIDER_SLOTS; slot++)
        if (g_riders[slot] && g_engine_sounds[slot].sound)
            update_engine_sound(g_riders[slot], &g_engine_sounds[slot], slot, engine_slot_gain(slot, gain));
    wexl_audio_update(g_audio);
}

void loop_menu_pointer()
{
    for (int k = 0; k < 2; k++)
        g_mouse[k] = g_app.cursor_axes[k] ? wexl_read_axis(g_app.cursor_axes[k]) : 0;
    if (g_menu_screen < 0)
        return;
    // The hover position moves only when a hover is handled, so a resting pointer does not take
    // the selection back from the keys.
    int moved_since_hover = g_mouse[0] != g_app.hover_position[0] || g_mouse[1] != g_app.hover_position[1];
    int moved_since_frame = g_mouse[0] != g_app.drag_position[0] || g_mouse[1] != g_app.drag_position[1];
    if (!g_app.left_held && !g_binding_capture && moved_since_hover) {
        g_app.hover_position[0] = g_mouse[0];
        g_app.hover_position[1] = g_mouse[1];
        const UiRect *const *list = menu_item_list(g_menu_screen);
        if (list) {
            int item = ui_widget_under_mouse(list);
            if (item >= 0)
                g_menu_item = item;
        }
    }
    if (g_app.left_held && moved_since_frame)
        menu_handle_key(MENU_KEY_DRAG);
    // Refreshed with the button up as well, so a drag starts from the previous pass's position
    // rather than an old one.
    g_app.drag_position[0] = g_mouse[0];
    g_app.drag_position[1] = g_mouse[1];
}

void loop_run_ticks()
{
    g_menu_screen_changed = 0;
    // Only loop_tick can bring done up to target; with none due, the body is skipped.
    while (g_app.clock.done < g_app.clock.target)
        loop_tick(g_app.clock.previous_wall);
}

void loop_after_ticks()
{
    if (g_app.switches.warp && g_view_mode != 5 && g_race.running_order_count > 0) {
        Bike *leader = g_riders[g_race.running_order[0].slot];
        if (leader && laps_of_positions(bike_gates_passed(leader)) >= g_race.final_lap)
            warp_restart();
    }
    if (g_view_mode != 5 && g_terrain)
        terrain_step_lod(g_terrain);
    message_ring_expire();
}

void warp_restart()
{
    int turned[RIDER_SLOTS];
    // Each entry moves up one slot and the last wraps to slot 0; the copy keeps entries from being
    // overwritten before they are read.
    for (int i = 0; i < RIDER_SLOTS; i++)
        turned[(i + 1) % RIDER_SLOTS] = g_app.lineup[i];
    memcpy(g_app.lineup, turned, sizeof turned);
    const GameSettings &s = g_settings;
    restart_race(g_app.lineup, 0, s.record_demo.index, (int)(60 * s.minutes.value / RACE_TICK_SECONDS),
                 (int)s.laps.value, s.robot_skill.index);
}

int app_frame()
{
    if (app_signal_quit())
        g_quit = 1;
    // A first frame that failed in start-up sets swap_failed too, so the loop ends here before
    // drawing.
    if (g_quit || g_app.swap_failed)
        return 0;
    loop_take_viewed();
    loop_adjust_view_mode();
    // The result is ignored: without a frame to draw, sound, clock and ticks still run.
    loop_draw();
    if (g_app.swap_failed)
        return 0;
    loop_sound();
    clock_advance(&g_app.clock, g_app.source, g_app.switches.lock_fps, g_app.switches.warp);
    loop_menu_pointer();
    loop_run_ticks();
    loop_after_ticks();
    return 1;
}
