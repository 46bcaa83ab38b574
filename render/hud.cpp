// The HUD: tachometer and gear, pit board, lapping warning, the remote rider's name, lean indicator,
// track map and start title.
#include "render/hud.h"
#include "render/hud_draw_internal.h"
#include "render/hud_internal.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/series.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/font.h"
#include "gfx/gl_caps.h"
#include "gfx/scene_gl.h"
#include "gfx/texture.h"
#include "render/broadcast.h"
#include "render/overlay.h"
#include "render/projection.h"
#include "render/render_gl_internal.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <cmath>
#include <cstdio>

// Draws the viewed rider's instruments as textured quads, flat shapes and text through
// g_render_gl. draw_hud is the entry: it sets the 2-D state once and then runs the parts in turn.
// What they show comes largely from separate calculations such as hud_needle_degrees and
// hud_pit_board_texts, so the code here mainly places and scales. The tachometer, pit board,
// lapping warning and title each reload the identity matrix and start from a corner or the centre
// at z = -1, so a matrix left by one part does not shift the next. The texture handles are shared
// state: hud_startup fills them, and a zero handle leaves its picture out.
unsigned g_hud_tach_texture, g_hud_shifter_texture, g_hud_pitboard_texture;

void hud_startup()
{
    // Without a GL version nothing is loaded, and handles that are still zero make hud_picture
    // return early.
    if (g_gl_caps.major_version <= 0)
        return;
    g_hud_tach_texture = texture_load("!@tach.png");
    g_hud_shifter_texture = texture_load("!@shifter.png");
    g_hud_pitboard_texture = texture_load("!@pitboard.png");
}

void hud_shutdown()
{
    overlay_text_free();
    g_hud_tach_texture = g_hud_shifter_texture = g_hud_pitboard_texture = 0;
}

void hud_rotate(float degrees, float x, float y, float z)
{
    // The axis is one of the unit axes or its opposite: a turn about -z is a turn the other way about z.
    const double a = (double)degrees * (3.14159265358979323846 / 180.0) * (double)(x + y + z);
    const float c = (float)cos(a), s = (float)sin(a);
    // Both matrices are written column by column. The branch looks at x alone, so an axis along y
    // would be turned about z instead.
    if (x != 0.0f) {
        const float m[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        g_render_gl.mult(m);
    } else {
        const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        g_render_gl.mult(m);
    }
}

void hud_picture(unsigned texture, float x0, float y_top, float x1, float y_bottom, const HudCell &cell)
{
    if (!texture)
        return;
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_MODULATE);
    g_render_gl.bind(texture);
    // Modulation multiplies the picture by the current colour, so white has to be set here;
    // otherwise the needle's red would tint the gear cell drawn after it.
    g_render_gl.colour(1, 1, 1, 1);
    g_render_gl.begin(GL_SCENE_QUADS);
    g_render_gl.texcoord(cell.s0, cell.t1);
    g_render_gl.vertex(x0, y_bottom, 0);
    g_render_gl.texcoord(cell.s1, cell.t1);
    g_render_gl.vertex(x1, y_bottom, 0);
    g_render_gl.texcoord(cell.s1, cell.t0);
    g_render_gl.vertex(x1, y_top, 0);
    g_render_gl.texcoord(cell.s0, cell.t0);
    g_render_gl.vertex(x0, y_top, 0);
    g_render_gl.end();
    // Texturing ends switched off because flat shapes follow, such as the needle after the dial,
    // and they need their plain colour.
    g_render_gl.bind(0);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
}

void hud_begin_2d()
{
    g_render_gl.enable(GL_SCENE_DEPTH_TEST, 0);
    g_render_gl.enable(GL_SCENE_LIGHTING, 0);
    g_render_gl.enable(GL_SCENE_FOG, 0);
    g_render_gl.enable(GL_SCENE_CULL_FACE, 0);
    g_render_gl.enable(GL_SCENE_ALPHA_TEST, 0);
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
}

void draw_rider_caption(int slot)
{
    const char *name = g_broadcast_rider_name ? g_broadcast_rider_name(slot) : nullptr;
    if (!name || !name[0])
        return;
    ui_begin_overlay(30);
    // The caption is centred over 30 * half_width / half_height units, the width that goes with 30
    // lines of height: about 53.3 in a 16:9 view.
    g_render_gl.translate(0, -28, 0);
    // The name is the server's text: drawn as it is, never used as a format.
    text_draw_centered_shadowed(1, 1, 1, 1, 0, 30.0f * g_view_extents.half_width / g_view_extents.half_height, name);
    ui_end_page();
}

namespace {

const HudCell k_whole{0, 0, 1, 1};

void draw_tachometer(const Bike *bike)
{
    const float W = g_view_extents.half_width, H = g_view_extents.half_height;
    g_render_gl.load_identity();
    // The origin goes to the bottom right corner, and after scaling it moves one unit in and up,
    // so the dial, which spans -1 to 1, touches both screen edges. Its width is 2 * 0.2334 * H,
    // about 23% of the view's height.
    g_render_gl.translate(W, -H, -1);
    const float s = 0.233402512737f * H;
    g_render_gl.scale(s, s, s);
    g_render_gl.translate(-1, 1, 0);
    hud_picture(g_hud_tach_texture, -1, 1, 1, -1, k_whole);
    // The needle is modelled pointing straight up and turned about -z, so positive degrees run
    // clockwise. The push and pop keep that turn away from the gear cell.
    g_render_gl.push();
    hud_rotate(hud_needle_degrees(bike_engine_rpm(bike)), 0, 0, -1);
    g_render_gl.colour(0.75f, 0, 0, 1);
    g_render_gl.begin(GL_SCENE_TRIANGLES);
    g_render_gl.vertex(0, 0.75f, 0);
    g_render_gl.vertex(-0.1f, 0.25f, 0);
    g_render_gl.vertex(0.1f, 0.25f, 0);
    g_render_gl.end();
    g_render_gl.pop();
    const float third = 1.0f / 3.0f;
    hud_picture(g_hud_shifter_texture, -third, third, third, -third, hud_shifter_cell(bike_get_gear(bike)));
}

void draw_pit_board(const Bike *bike, int slot)
{
    const float W = g_view_extents.half_width, H = g_view_extents.half_height;
    PitBoardTexts t;
    hud_pit_board_texts(bike, slot, &t);
    g_render_gl.load_identity();
    g_render_gl.translate(-W, -H, -1);
    const float s = 0.622717903981f * H;
    g_render_gl.scale(s, s, s);
    // Only the used band of the square picture is drawn. The rectangle matches the cell because y
    // = 1 - t: t 0.1875 lies at y 0.8125, and t 0.875 at y 0.125.
    hud_picture(g_hud_pitboard_texture, 0, 0.8125f, 1, 0.125f, HudCell{0, 0.1875f, 1, 0.875f});
    g_render_gl.translate(0.371094f, 0.679688f, 0);
    // From here one unit is one text line. The moves add up, so each step is relative to the line
    // before, and the later scale by 1.25 also enlarges the steps that follow it.
    g_render_gl.scale(0.0703125f, 0.0703125f, 0.0703125f);
    text_draw(0, 0, 0, 1, t.number);
    g_render_gl.translate(0, -2, 0);
    g_render_gl.scale(1.25f, 1.25f, 1.25f);
    text_draw(0, 0, 0, 1, t.place);
    g_render_gl.translate(0, -1, 0);
    text_draw(0, 0, 0, 1, t.gap);
    g_render_gl.translate(-2, -1, 0);
    // The step down belongs to the last lap's line, so without that line the best lap moves up
    // into its place.
    if (t.last[0]) {
        text_draw(0, 0, 0, 1, t.last);
        g_render_gl.translate(0, -1, 0);
    }
    if (t.best[0])
        text_draw(0, 0, 0, 1, t.best);
}

void draw_lapping_warning(int slot)
{
    // The buffer is shared by successive calls, which relies on drawing from one thread;
    // hud_lapping_text empties it first, so no old warning stays.
    static char text[HUD_LAPPING_BYTES];
    hud_lapping_text(slot, text, sizeof text);
    if (!text[0])
        return;
    const float W = g_view_extents.half_width, H = g_view_extents.half_height;
    g_render_gl.load_identity();
    g_render_gl.translate(-W, -H, -1);
    // This scale makes the view 30 units high, so the strip along the bottom edge is one text line
    // high and 2 * W / s units wide.
    const float s = H / 15.0f;
    g_render_gl.scale(s, s, s);
    const float width = 2.0f * W / s;
    ui_fill_quad(0, 0.5f, 1, 0.5f, 0, 0, width, 1);
    text_draw_centered(1, 1, 1, 1, 0, width, text);
}

void start_title()
{
    const double t = g_tick * RACE_TICK_SECONDS;
    if (!(t < 3.0))
        return;
    // The title is fully opaque for two seconds and then fades in a straight line: at 2.25 s alpha
    // is 0.75.
    const float alpha = t > 3.0 ? 0.0f : t < 2.0 ? 1.0f : (float)(3.0 - t);
    const char *event = nullptr;
    // Both indices and both list pointers are checked before use, since the race may belong to no
    // series. An event without a name still counts as an event, so the track name and race length
    // stay hidden.
    if (g_entered_series >= 0 && g_entered_series < g_series_count && g_series_list) {
        const PointsSeries &s = g_series_list[g_entered_series];
        if (g_entered_event >= 0 && g_entered_event < s.event_count && s.events)
            event = s.events[g_entered_event].name ? s.events[g_entered_event].name : "";
    }
    g_render_gl.load_identity();
    g_render_gl.translate(0, 0, -1);
    g_render_gl.scale(0.1f, 0.1f, 0.1f);
    const char *title = event ? event : g_track_display_name;
    if (title)
        text_draw_centered_shadowed(1, 1, 1, alpha, -10, 10, title);
    if (event)
        return;
    char length[64];
    format_race_length(length, sizeof length);
    g_render_gl.translate(0, -1, 0);
    text_draw_centered_shadowed(1, 1, 1, alpha, -10, 10, length);
}

} // namespace

void draw_hud(int slot)
{
    // The range check comes before the array access; a bad slot is treated like an empty one.
    const Bike *bike = slot >= 0 && slot < RIDER_SLOTS ? g_riders[slot] : nullptr;
    // This must come before the parts, because the flat shapes and texts drawn below do not set up
    // blending or switch off the depth test themselves.
    hud_begin_2d();
    if (bike) {
        draw_tachometer(bike);
        draw_pit_board(bike, slot);
        draw_lapping_warning(slot);
        if (g_net_link.connected && slot != g_net_link.local_slot)
            draw_rider_caption(slot);
        if (g_settings.setup.lean_indicator.index == 1)
            draw_lean_indicator(bike);
        hud_draw_track_map(slot);
    }
    start_title();
    g_render_gl.load_identity();
}
