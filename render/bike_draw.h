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

// Draw modes.
enum BikeDrawMode {
    BIKE_DRAW_NORMAL = 0,        // every rider not seen from inside
    BIKE_DRAW_FIRST_HIDDEN = 1,  // the first-person rider with "Hide 1st Person Rider" "Yes"
    BIKE_DRAW_FIRST_PERSON = 2,  // the first-person rider otherwise
};

void draw_bike(Bike *bike, int mode, const float camera[3]);
