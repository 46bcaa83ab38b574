// The statue pass: every placed model of the track (the start gates among them) drawn lit and textured
// with its optional normal and specular maps, then once more additively with the environment map for
// models that reflect. Statues farther than the model detail allows are left out, and statues with a
// facing distance turn about the vertical to face a camera farther away than it.
//
// The facing turn is presentation state kept in the statue record; the collision of riders with a
// facing statue does not read it (bike/statue_collide.h). Texture binds are counted in
// g_render_stats.texture_binds and made only when the texture changes from one statue to the next.
//
// Main thread only, inside a frame; draw_statues leaves texture unit 0 active and the fixed-function
// program in use.
#pragma once

// Both passes over the statue list for a camera at p (render_scene; the editor's map view too).
void draw_statues(const float p[3]);
