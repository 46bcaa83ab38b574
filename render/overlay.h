// The overlay calls that every 2-D layer over the scene is drawn with: an overlay page whose unit is one
// text line of a window holding a given number of lines, the page's end, and a filled rectangle. The
// widget toolkit's pages (ui/) use the same end and rectangle.
//
// Units come from the view extents of the last set_projection (render/projection.h). Main thread only,
// inside a frame.
#pragma once

// Pushes the modelview matrix and replaces it by a transform in which the window's height holds lines
// text lines: one unit = window height / lines, the origin at the window's left edge one line below its
// top edge (text drawn at the origin is the top line of the window).
void ui_begin_overlay(float lines);
// Pops the matrix that ui_begin_overlay (or the toolkit's page) pushed.
void ui_end_page();
// With texturing off and blending on (source alpha, one minus source alpha) fills the axis-aligned
// rectangle with corners (x0, y0) and (x1, y1) at z = 0 of the current origin, then blending off again.
void ui_fill_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
