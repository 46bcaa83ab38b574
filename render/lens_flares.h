// The lens flares, drawn last in every scene: for each flare of the track's lighting, where its source
// lies on the screen, whether it is really seen there (the frame buffer's pixel very bright and at a
// far enough depth), a fade over the outermost 1/32 of the view at the edges, and its elements drawn
// additively along the line through the screen centre.
//
// Main thread only, at the end of render_scene: the modelview matrix at identity, the scene's
// projection, the depth function "always" and the finished scene in the frame buffer. Blending is left
// on.
#pragma once

struct LensFlare;

// The visibility pass and the drawing, when the track has flares and "Enable Lens Flares" is "Yes".
void draw_lens_flares(const float p[3], const float orientation[9]);
// One flare's screen position and intensity for a camera at p with orientation R, reading the frame
// buffer (through the GL seam) at the view size of the last set_projection.
void lens_flare_visibility(LensFlare *flare, const float p[3], const float orientation[9]);
// The eye distance of a depth-buffer value, mapped to 0..1 between the lighting's near and far planes.
float linear_depth(float depth);
// The centre of an element with offsets [a, b] for a source at screen position (sx, sy): b along the
// line from the centre through the source (1 at the source, -1 mirrored), a across it.
void lens_flare_element_centre(float a, float b, float sx, float sy, float out[2]);
