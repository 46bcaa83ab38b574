// The loading and title screen: a full-screen picture with a status message and the program's build
// string, drawn while a track loads, while a race restarts and as the title screen.
//
// Main thread only, inside a frame that the caller began, after set_projection for the window; the
// loading hook begins and ends its own frame.
#pragma once

// The title picture "!@title.png" (2:1), loaded by render_startup; 0 until then.
extern unsigned g_title_texture;
// The program's version text, set by the build.
extern const char *const g_build_string;

// The screen: black, the title picture centred and cut to cover the window, the message (logged too)
// in white on the top line when not empty, the build string at the lower right.
void draw_loading_screen(const char *message);
// An axis-aligned textured quad at z = 0: blending off, texturing on with "decal", texture t, white,
// then texture 0 and texturing off.
void draw_textured_quad(unsigned texture, float x0, float y0, float x1, float y1);
// One whole status frame in the game window (frame begin, projection at 110 degrees, the screen,
// frame end): the track loader's loading-screen hook. Only logs the text without a window.
void render_loading_frame(const char *message);
