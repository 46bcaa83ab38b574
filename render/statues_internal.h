// Inside the statue pass: one statue's draw, its culling by distance and its facing turn, for the
// pass itself and its tests. Main thread only; drawing inside a frame.
#pragma once

struct Statue;

// One statue in pass 0 (lit) or 1 (reflection).
void draw_statue(Statue *statue, const float p[3], int pass);
// Whether a statue at squared distance d2 from the camera is culled at the "Model Geometric Detail"
// value detail: only at 10 and below, beyond 20 x detail^2 feet.
int statue_culled(float d2, float detail);
// The facing turn of a statue for a camera at p, written into its orientation when the camera is
// farther than its facing distance (through the level-of-detail bias and scale). A camera straight
// above it keeps the last facing.
void statue_face_camera(Statue *statue, const float p[3]);
