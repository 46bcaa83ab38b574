// One tick of the frame loop: the input events stamped up to the tick's moment, the axes and the nine
// control channels, the local rider's controls, the network client and the race tick.
#include "app/app_internal.h"

#include "bike/body_set.h"
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/crash.h"
#include "bike/packed_state.h"
#include "bike/physics.h"
#include "core/globals.h"
#include "editor/editor.h"
#include "game/race_start.h"
#include "game/race_tick.h"
#include "game/settings.h"
#include "game/shell.h"
#include "platform/wexl_window.h"
#include "render/broadcast.h"
#include "render/chase_camera.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/track_load.h"
#include "ui/console.h"
#include "ui/menu.h"
#include "ui/net_client.h"

#include <cmath>

namespace {

enum { TAB_CODE = 9 };
// Leaving the editor lifts a bike a quarter foot a try while it touches the ground, as far as this
// above the terrain's highest point at most.
constexpr float LIFT_CLEARANCE = 16.0f;

int binding_code(int which)
{
    return g_settings.bindings[which].button_code;
}

int is_binding(int code, int which)
{
    // Code 0 stands for no key. Without this test an event with code 0 would match every binding
    // whose code is 0.
    return code != 0 && code == binding_code(which);
}

int track_loaded()
{
    return g_track_path != nullptr;
}

// The rider one place ahead (step -1) or behind (+1) of the viewed one in the running order, when the
// viewer may change riders; an empty running order changes nothing.
void choose_rider(int step)
{
    int count = g_race.running_order_count;
    if (count <= 0)
        return;
    // While the local rider is viewed, the view may move to another rider only in warm-up or when
    // spying.
    if (g_app.viewed_local && !net_link_warm_up() && !g_spy)
        return;
    // Starting at count marks a viewed slot that is not in the running order; after the step and
    // the clamps, either direction then gives the last rider.
    int p = count;
    for (int i = 0; i < count; i++)
        if (g_race.running_order[i].slot == g_view_slot) {
            p = i;
            break;
        }
    p += step;
    if (p < 0)
        p = 0;
    if (p > count - 1)
        p = count - 1;
    g_view_slot = g_race.running_order[p].slot;
}

// The keys the loop acts on itself, on presses.
void act_on_key(int code)
{
    // The bindings are compared in this order and the first match wins, so a digit bound to one of
    // these actions no longer picks a camera.
    if (is_binding(code, BINDING_PAUSE)) {
        if (!g_connect_address)
            g_paused = !g_paused;
    } else if (is_binding(code, BINDING_STEP)) {
        if (g_paused && track_loaded())
            race_step();
    } else if (code == TAB_CODE) {
        // Tab goes round 0, 3, 4 and back to 0, with 2 between 0 and 3 in editor mode. Mode 5 has
        // no case and stays.
        switch (g_view_mode) {
        case 0:
            g_view_mode = g_editor_mode ? 2 : 3;
            break;
        case 2:
            leave_editor();
            g_view_mode = 3;
            break;
        case 3:
            g_view_mode = 4;
            break;
        case 4:
            g_view_mode = 0;
            break;
        }
    } else if (is_binding(code, BINDING_PREVIOUS_BIKE)) {
        choose_rider(-1);
    } else if (is_binding(code, BINDING_NEXT_BIKE)) {
        choose_rider(+1);
    } else if (is_binding(code, BINDING_SCREENSHOT)) {
        if (g_view_mode != 2)
            g_app.screenshot_requested = 1;
    } else if (code >= '0' && code <= '9') {
        // A trackside camera by its number, "0" the free camera.
        int n = code - '0';
        // Numbers past the last camera pick the last one: with 4 cameras, "9" becomes 4 and
        // selects index 3, while "0" gives -1.
        if (n > g_track_cameras.count)
            n = g_track_cameras.count;
        g_broadcast.current_camera = n - 1;
    }
}

void take_events(double t, double now)
{
    int code, pressed;
    // No simulated time is left after this tick, so the queue is emptied; anything left would wait
    // for the next frame.
    if (t >= now) {
        while (wexl_next_event(g_window, &code, &pressed))
            dispatch_event(code, pressed);
        return;
    }
    double whole = std::floor(t);
    int seconds = (int)whole, microseconds = (int)((t - whole) * 1000000);
    while (wexl_next_event_until(g_window, &code, &pressed, seconds, microseconds))
        dispatch_event(code, pressed);
}

void read_axes_into_channels()
{
    // Channels are sums, so they start from 0 each tick. Several mappings may feed one channel:
    // two held keys with weights 1 and -1 cancel out.
    for (int c = 0; c < CONTROL_CHANNELS; c++)
        g_control_channels[c] = 0;
    for (ControlMapping *m = g_app.mapping; m->binding; m++) {
        // Only axes are read afresh. A button keeps the value dispatch_event stored at its last
        // press or release.
        if (m->binding->axis)
            m->value = binding_axis_value(m->binding, wexl_read_axis(m->binding->axis));
        g_control_channels[m->channel] += m->value * m->weight;
    }
}

} // namespace

void dispatch_event(int code, int pressed)
{
    // A page change made since the last event, or since the start of the tick, is noticed here,
    // before this event acts on the new page.
    if (g_menu_screen != g_app.remembered_screen) {
        g_app.remembered_screen = g_menu_screen;
        g_menu_screen_changed = 1;
    }
    // Button values are updated ahead of every early return below, so a key released while a menu
    // or the editor has the input does not stay held.
    for (ControlMapping *m = g_app.mapping; m->binding; m++)
        if (code != 0 && m->binding->button_code == code)
            m->value = pressed ? 1.0f : 0.0f;
    if (code != 0 && code == g_key_codes[MENU_KEY_CURSOR_LEFT])
        g_app.left_held = pressed;
    // The window's close button ends the loop through the normal shutdown.
    if (code == WEXL_CLOSE) {
        if (pressed)
            g_quit = 1;
        return;
    }
    // The capture comes before the menu keys, so that a press, Esc included, can be taken as a
    // binding without also working the menu. Releases pass on.
    if (g_binding_capture && pressed) {
        binding_capture_key(code, pressed);
        return;
    }
    if (pressed && code != 0 && code == g_key_codes[MENU_KEY_ESC]) {
        g_menu_screen = g_menu_screen < 0 ? MENU_MAIN : MENU_NONE;
        g_menu_item = 0;
    }
    if (g_menu_screen >= 0) {
        if (!pressed)
            return;
        menu_handle_key(code);
        // The menu's action may have changed the riders or the track, so the viewed bike is taken
        // again and the view mode falls to 5 when no track is loaded.
        loop_take_viewed();
        if (!track_loaded())
            g_view_mode = 5;
        return;
    }
    if (pressed && is_binding(code, BINDING_CHAT) && g_view_mode != 2)
        console_open();
    if (g_view_mode == 5)
        return;
    // The editor has first claim on the event; what it does not use goes on to the loop's own
    // keys.
    if (g_view_mode == 2 && editor_handle_event(code, pressed))
        return;
    if (pressed)
        act_on_key(code);
}

void apply_local_controls(Bike *bike)
{
    const float *ch = g_control_channels;
    const SetupRecords &setup = g_settings.setup;
    bike_set_steering(bike, setup.reverse_steering.index == 1 ? -ch[0] : ch[0]);
    bike_set_front_brake(bike, ch[2]);
    bike_set_rear_brake(bike, ch[3]);
    bike_set_throttle(bike, ch[1]);
    if (setup.sticky_dab.index == 1) {
        // Only a rise through 0.5 toggles the dab: 0.2 then 0.7 switches it, and staying at 0.7
        // does nothing more.
        if (g_app.previous_dab < 0.5f && ch[6] >= 0.5f)
            g_app.sticky_dab = !g_app.sticky_dab;
        bike_set_dab(bike, g_app.sticky_dab ? 1.0f : 0.0f);
    } else {
        bike_set_dab(bike, ch[6]);
    }
    // Stored with sticky dab off as well, so turning the setting on while the control is held does
    // not count as a new press.
    g_app.previous_dab = ch[6];
    bike_set_back_up(bike, ch[7]);
    bike_set_lean(bike, ch[8]);
    // The clutch is fully released from the drive at 7/8 of the control's travel: 0.4375 gives
    // 0.5, and 0.875 or more gives 0.
    float engage = 1 - ch[5] * (8.0f / 7.0f);
    engage = engage < 0 ? 0 : engage > 1 ? 1 : engage;
    float current = bike_get_clutch(bike);
    // Pulling the clutch in acts at once, while letting it out adds 4/128, or 1/32, a tick, so the
    // drive does not come back in one jump.
    bike_set_clutch(bike, engage > current ? current + 4 * (float)RACE_TICK_SECONDS : engage);
    bike_shift_gear(bike, ch[4] > 0.5f ? 1 : ch[4] < -0.5f ? -1 : 0);
}

void leave_editor()
{
    if (g_terrain)
        terrain_finish_lod(g_terrain);
    // From the lowest ground to clear of the highest in quarter feet, and some: a bike that is still
    // touching then (one far below the ground, where a quarter foot no longer moves it) stays there.
    float span = g_terrain ? g_terrain->max_height - g_terrain->min_height : 0;
    // A span of 10 feet gives (10 + 32) * 4 + 64 = 232 tries. The limit on the span also keeps the
    // conversion to int in range.
    int tries = std::isfinite(span) && span >= 0 && span < 1e6f ? (int)((span + 2 * LIFT_CLEARANCE) * 4) + 64 : 64;
    for (Bike *bike : g_riders) {
        if (!bike)
            continue;
        // The ground is tested an eighth of a foot up and the same eighth is taken off at the end,
        // so a bike clear at the first test stays where it was and one that touched twice ends
        // half a foot higher.
        bike_move(bike, 0, 0.125f, 0);
        for (int k = 0; k < tries && bike_collide_ground(bike); k++) {
            // Contacts from a test are dropped before the next one; left in the group they would
            // pile up and could act in a later physics step.
            dJointGroupEmpty(g_physics.contacts);
            bike_move(bike, 0, 0.25f, 0);
        }
        bike_move(bike, 0, -0.125f, 0);
    }
    dJointGroupEmpty(g_physics.contacts);
}

void loop_tick(double now)
{
    // The tick is counted first because the event time depends on it. With two ticks due, the
    // first takes events up to now - 1/128 s and the second up to now.
    g_app.clock.done += RACE_TICK_SECONDS;
    g_app.remembered_screen = g_menu_screen;
    take_events(now - (g_app.clock.target - g_app.clock.done), now);
    if (g_binding_capture)
        binding_capture_tick();
    read_axes_into_channels();
    int menu_shown = g_menu_screen >= 0;
    // Offline, a menu over the local rider holds the race still. With another rider viewed, or
    // when connected, the tick goes on behind the menu.
    if (g_app.viewed_local && menu_shown && !g_connect_address)
        return;
    if (g_view_mode == 2) {
        editor_update();
        // When connected, the editor does not stop the tick: the network client and the race must
        // still be kept going.
        if (!g_connect_address)
            return;
    }
    if (!menu_shown && g_view_mode != 5) {
        if (g_app.viewed_local) {
            if (g_time_trial && g_control_channels[7] > 0.5f && g_settings.time_trial_abort.index == 1)
                reset_local_rider();
            // Looked up after the possible reset above and straight from g_riders, not from
            // g_app.viewed, which was taken earlier.
            Bike *bike = g_view_slot >= 0 && g_view_slot < RIDER_SLOTS ? g_riders[g_view_slot] : nullptr;
            if (bike && g_race.kinds[g_view_slot] == RIDER_LOCAL)
                apply_local_controls(bike);
        } else if (g_view_mode == 3) {
            chase_orbit_control(g_control_channels);
        } else if (g_view_mode == 4) {
            update_broadcast_camera(g_app.viewed, g_control_channels, g_paused);
        }
    }
    // A connected race cannot be paused. This clears a pause left from before, ahead of the test
    // that decides on the race step.
    if (g_connect_address)
        g_paused = 0;
    net_client_update();
    // The client's update may have changed the riders or the track, so both are checked again
    // before the race step relies on them.
    loop_take_viewed();
    if (!track_loaded())
        g_view_mode = 5;
    // When connected, the race waits for an estimate of the server's tick above 0. Audio is
    // recorded only with a step taken here, one fragment a tick, so the file follows simulated
    // time and not wall time.
    if (!g_paused && g_view_mode != 5 && (!g_connect_address || g_net_link.server_tick_estimate > 0)) {
        race_step();
        if (g_app.switches.audio_record_name)
            record_audio_tick();
    }
}
