// Over the broadcast view: the rider's caption, the scrolling running-order banner and the lap box.
#include "render/broadcast.h"

#include "bike/bike.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/shell.h"
#include "game/standings.h"
#include "gfx/font.h"
#include "render/hud_draw_internal.h"
#include "render/overlay.h"
#include "render/projection.h"
#include "render/render_gl_internal.h"

#include <cmath>
#include <cstdio>

namespace {

// Draws the banner and the lap box on pages 40 lines high, from the race state of the moment. The
// banner first gathers pointers to the entries to show, then lays them side by side as a strip
// that moves left with g_now, so no scroll position is stored.
const float k_entry_width = 21.5f;

const char *rider_name(int slot)
{
    return g_broadcast_rider_name ? g_broadcast_rider_name(slot) : nullptr;
}

// Page width in the units of its lines: 40 lines on a 16:9 view give about 71.1.
float overlay_width(float lines)
{
    return lines * g_view_extents.half_width / g_view_extents.half_height;
}

// The entries the banner shows, in order: the classification once it is final, else the running
// order; in warm-up online the local rider is left out.
int banner_entries(const RunningOrderEntry *out[RIDER_SLOTS])
{
    const RunningOrderEntry *all = results_final ? results_order : g_race.running_order;
    const int count = results_final ? results_order_count : g_race.running_order_count;
    int n = 0;
    for (int i = 0; i < count && i < RIDER_SLOTS; i++) {
        const int slot = all[i].slot;
        if (net_link_warm_up() && slot >= 0 && slot < RIDER_SLOTS && g_race.kinds[slot] == RIDER_LOCAL)
            continue;
        // The kept entries close up, and draw_entry numbers them by their place in this array, so
        // riders behind a left-out one move up by one.
        out[n++] = &all[i];
    }
    return n;
}

const Bike *bike_of(int slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? g_riders[slot] : nullptr;
}

// Tiles of 3 for the place, 3 for the number, 0.5 of black and 15 for the name add up to
// k_entry_width; push and pop keep these moves out of the caller's strip.
void draw_entry(const RunningOrderEntry *const entries[], int n, int o)
{
    const RunningOrderEntry &e = *entries[o];
    const Bike *bike = bike_of(e.slot);
    char text[32];
    g_render_gl.push();
    ui_fill_quad(0, 0, 0, 1, 0, 2, k_entry_width, -1);
    snprintf(text, sizeof text, "%d", o + 1);
    text_draw_centered(1, 1, 1, 1, 0, 3, text);
    g_render_gl.translate(3, 0, 0);
    ui_fill_quad(1, 1, 1, 1, 0, 1, 3, 0);
    snprintf(text, sizeof text, "%3s", bike ? bike->number : "");
    text_draw_centered(0, 0, 0, 1, 0, 3, text);
    g_render_gl.translate(3, 0, 0);
    ui_fill_quad(0, 0, 0, 1, 0, 1, 0.5f, 0);
    g_render_gl.translate(0.5f, 0, 0);
    ui_fill_quad(1, 1, 1, 1, 0, 1, 15, 0);
    if (const char *name = rider_name(e.slot))
        text_draw(0, 0, 0, 1, name);
    g_render_gl.translate(0, -1, 0);
    if (o > 0 && n > 1) {
        // The gap counts ticks and is negative behind the leader: -250 at a step of 0.01 s prints
        // 2.500, while 0 or more prints nothing.
        const int gap = running_order_gap(e, *entries[0]);
        if (gap < 0) {
            snprintf(text, sizeof text, "%7.3f", -gap * g_sim_step);
            text_draw(1, 1, 1, 1, text);
        }
    }
    g_render_gl.pop();
}

} // namespace

void broadcast_caption()
{
    if (g_broadcast.follow && g_net_link.connected && g_view_slot != g_net_link.local_slot)
        draw_rider_caption(g_view_slot);
}

void draw_running_order_banner()
{
    const RunningOrderEntry *entries[RIDER_SLOTS];
    const int n = banner_entries(entries);
    const float w = overlay_width(40);
    // One tile passes per 2 units of g_now, and place n is a blank tile between the last entry and
    // the first. With n = 3 and g_now = 11, t is 5.5, so tile 5 % 4 = 1 starts half a tile left of
    // the edge, at -10.75.
    const double t = g_now * 0.5, whole = std::floor(t);
    int o = (int)std::fmod(whole, (double)(n + 1));
    float x = (float)((whole - t) * k_entry_width);
    ui_begin_overlay(40);
    g_render_gl.translate(x, -0.25f, 0);
    while (!(x > w)) {
        if (o < n)
            draw_entry(entries, n, o);
        else
            ui_fill_quad(0, 0, 0, 1, 0, 2, k_entry_width, -1);
        g_render_gl.translate(k_entry_width, 0, 0);
        x += k_entry_width;
        o = o + 1 > n ? 0 : o + 1;
    }
    ui_end_page();
}

void draw_lap_box()
{
    const float w = overlay_width(40);
    const int passed = g_race.running_order_count > 0 ? g_race.running_order[0].passed : 0;
    const int laps = laps_of_positions(passed);
    char text[32];
    ui_begin_overlay(40);
    g_render_gl.translate(w - 5, -1.25f, 0);
    // The lap shown is the one being ridden: with final_lap 5, 3 laps done give a green "Lap 4", 4
    // a white "Lap 5", and 5 the chequered box.
    if (laps < g_race.final_lap) {
        if (laps == g_race.final_lap - 1)
            ui_fill_quad(1, 1, 1, 1, 0, 1, 5, 0);
        else
            ui_fill_quad(0, 1, 0, 1, 0, 1, 5, 0);
        snprintf(text, sizeof text, "Lap %d", laps + 1);
        text_draw_centered(0, 0, 0, 1, 0, 5, text);
    } else {
        ui_fill_quad(1, 1, 1, 1, 0, 1, 5, 0);
        ui_fill_quad(0, 0, 0, 1, 0, 1, 1.25f, 0.5f);
        ui_fill_quad(0, 0, 0, 1, 1.25f, 0.5f, 2.5f, 0);
        ui_fill_quad(0, 0, 0, 1, 2.5f, 1, 3.75f, 0.5f);
        ui_fill_quad(0, 0, 0, 1, 3.75f, 0.5f, 5, 0);
    }
    ui_end_page();
}
