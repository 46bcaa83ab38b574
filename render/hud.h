// The heads-up display of the viewed rider and the overlay text drawn over every finished 3-D picture.
//
// The HUD (first-person and chase views): the tachometer with its needle and the gear cell, the pit
// board (number, lap and place, the gap, the last and best laps), the lapping warning, online the
// viewed rider's name, the lean indicator, the track map with every rider's marker, and during the
// first 3 s of a race the start title. The overlay (whenever the HUD is shown): the results board once
// the leader has finished, then in a column beside it the frame rate, the race time, the ping, the
// render statistics and the message lines.
//
// Both draw in the units of g_view_extents (set_projection first) and read the race, the riders, the
// message ring and the render statistics; they change nothing but the statistics maxima and the two
// frame-time figures. Main thread only, inside a frame.
#pragma once
#include <cstddef>

struct Bike;

// The tachometer dial, the gear cells and the pit board: textures of "!@tach.png", "!@shifter.png"
// and "!@pitboard.png", loaded by hud_startup (with a GL context; 0 = none, the picture is then left
// out). hud_shutdown forgets them and frees the overlay's text storage. render_startup and
// render_shutdown call them.
extern unsigned g_hud_tach_texture, g_hud_shifter_texture, g_hud_pitboard_texture;
void hud_startup();
void hud_shutdown();

// The HUD of the rider in slot, then the start title (also when the slot holds no rider).
void draw_hud(int slot);
// The overlay lines, in an overlay of 50 lines; slot is the viewed one (its results row is white).
void draw_overlay_text(int slot);
// The lean arcs of the bike: a band from the horizontal on the side it leans to, as wide as the angle
// between its up axis and the ground's normal, red past 36 degrees.
void draw_lean_indicator(const Bike *bike);
// A filled ring sector as one quad strip: angles in radians from +y towards +x, radii r0 (inner,
// in colour inner) and r1 (outer, in colour outer); about 62 segments a turn.
void draw_arc_band(float a0, float a1, float r0, float r1, const float inner[4], const float outer[4]);
// The race length of g_race: "%d minutes + %d laps", "%d minutes" or "%d laps" (the start title and
// the race server client's first clock message).
void format_race_length(char *buffer, size_t size);
