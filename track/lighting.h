// The track's lighting: the sun direction and colour and the ambient light that the terrain shading
// is computed from, the global ambient, the near and far planes and the dynamic-lighting switch.
// The track loader fills g_track_lighting from the track's "lighting" file; until then, and for a
// track without one, it holds the defaults with the sun vector already of unit length.
// Threads: main thread only.
#pragma once

struct TrackLighting {
    float sun_vector[3];     // towards the sun, unit length once normalised
    float sun_colour[3];
    float ambient[3];
    float global_ambient[3];
    float near_plane;
    float far_plane;
    int dynamic_lighting;    // 0 or 1
};

// The defaults copied before each read of a lighting file: sun vector (1, 1, 1) (as written, before
// normalising), sun colour (1, 1, 1), ambient (0.5, 0.5, 0.5), global ambient (0.2, 0.2, 0.2), near
// plane 0.25, far plane 5000, no dynamic lighting.
extern const TrackLighting g_lighting_defaults;
// The lighting of the loaded track.
extern TrackLighting g_track_lighting;

// Scales the sun vector to unit length. A vector that has no direction (zero, too small to scale, or
// not finite) is replaced by the default direction normalised. 1 when the vector was kept, 0 when the
// default was put in its place.
int track_lighting_normalise_sun(TrackLighting *lighting);
