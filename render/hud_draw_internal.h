// Inside the presentation: the drawing steps the HUD's files share, and the rider's name caption that
// the HUD and the broadcast view both show. Main thread only, inside a frame.
#pragma once
#include "render/hud_internal.h"

// Multiplies the modelview matrix by a turn of degrees about a unit axis (+-x or +-z).
void hud_rotate(float degrees, float x, float y, float z);
// A picture (or a cell of it) in white, modulated, on the rectangle x0 .. x1, y_top .. y_bottom, the
// cell's t0 at the top; nothing for texture 0.
void hud_picture(unsigned texture, float x0, float y_top, float x1, float y_bottom, const HudCell &cell);
// The 2-D drawing state: no depth test, lighting, fog, culling or alpha test; blending source alpha
// over one minus source alpha; texturing off.
void hud_begin_2d();
// The rider's name from the race server (g_broadcast_rider_name), centred in white with the shadow
// in an overlay of 30 lines, 28 lines from the top; nothing without a name.
void draw_rider_caption(int slot);
// Frees the overlay's text batch.
void overlay_text_free();
// The track map with the riders' markers at the top right, when the track has a map picture.
void hud_draw_track_map(int slot);
