// The pieces of the shape contacts shared by their files.
#pragma once
#include "bike/shape.h"

// Writes the world positions of the source's body-frame points into the copy's points: rotation (row
// by row) times the point plus position; radius and surface values stay as they are.
void shape_transform(CollisionShape *shape, const float position[3], const float rotation[9]);

// The contact of two overlapping points: mode 0x3018, the smaller friction, and the soft parameters
// of the smaller spring and damping; 0 (and no contact) when those are both 0, a constraint without
// any stiffness.
int shape_contact_setup(const ShapePoint *a, const ShapePoint *b, const float point[3], const float normal[3],
                        float depth, dContact *c);
