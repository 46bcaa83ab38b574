// Drawing one bike with its rider: the rigid parts at their bodies' poses, the rider as a skinned model
// bent into its pose, the head looking where the bike goes, the number plates, first lit and then once
// more additively with the environment map for parts whose models reflect; a first-person mode for the
// rider the camera sits on; and, at the highest verbose level, the racing line a computer rider follows.
//
// Drawing reads the bodies once into snapshots and never writes ODE: the rider's lean onto the bars is
// drawn from a copy of the rider body's frame.
//
// draw_bike expects the camera's modelview matrix current, the scene's lighting set up and
// g_model_alpha set (render/scene.h); it leaves lighting off, additive blending on and texture unit 0
// active. Main thread only, inside a frame.
#pragma once

struct Bike;
struct BodyFrame;
struct BikeInfo;
struct LinePoint;

// Draw modes.
enum BikeDrawMode {
    BIKE_DRAW_NORMAL = 0,        // every rider not seen from inside
    BIKE_DRAW_FIRST_HIDDEN = 1,  // the first-person rider with "Hide 1st Person Rider" "Yes"
    BIKE_DRAW_FIRST_PERSON = 2,  // the first-person rider otherwise
};

void draw_bike(Bike *bike, int mode, const float camera[3]);

// Pushes the modelview matrix and multiplies it by the frame's translation and rotation (the frame's
// local axes map to world); gives back its position and rotation.
void push_body_transform(const BodyFrame *frame, float position[3], float orientation[9]);
// The colour texture on unit 0; with shader programs in use the normal map on unit 1 and the specular
// map (which counts only beside a normal map) on unit 2, each unit's texturing on when it holds a map
// and off when not, and the program "norm_spec_lit", "norm_lit" or "lit" by what is bound. Unit 0 is
// left active.
void bind_bike_textures(unsigned colour, unsigned normal_map, unsigned specular_map);
// With shader programs in use: the normal map on unit 1 (texturing there on or off), unit 0 active
// again, and "norm_env" with a map or "env" without. Nothing without shader programs.
void bind_reflection_textures(unsigned normal_map);
// Into the open quad batch: a black 3 x 3 ft square at the point's height (both windings) and two
// 2 x 2 ft squares in the colour at that height plus and minus offset.
void draw_line_marker(const LinePoint *point, const float colour[3], float offset);

// The rider leaning onto the bars, drawn turned back: when the shoulder centre comes within 1.25 ft
// of the grip centre, the rider's frame is turned back about its x axis by atan(0.375 k),
// k = 1.25 - that distance (at most 1), keeping its left hip point in place. Works on the copy in
// rider; 1 when it was turned.
int rider_lean_back(const BikeInfo *info, const BodyFrame *fork_upper, BodyFrame *rider);
