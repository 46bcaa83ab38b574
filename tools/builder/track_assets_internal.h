// The assets every track shares, written by the track asset step: the models and shapes of
// track_models.cpp and the pictures of track_pictures.cpp and track_sky.cpp.
#pragma once
#include "tools/builder/track_build_internal.h"

#include <string>
#include <vector>

struct QmVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

struct QmMesh {
    float shininess = 32.0f;
    float colour[3] = {1, 1, 1};
    std::vector<QmVertex> vertices;
    std::vector<int> triangles; // 3 indices each
};

// A version-1 ".qm" file of the meshes.
std::string qm_file(const std::vector<QmMesh> &meshes);

// "startgate.qm" and the trackside models and shapes.
bool track_write_models(const BuilderContext &ctx);
// "startgate.ppm", "roost.png" and the trackside pictures.
bool track_write_pictures(const BuilderContext &ctx);
// The six sky pictures "sky-n.ppm" ... "sky-env.ppm".
bool track_write_sky(const BuilderContext &ctx);
// The colour of the sky in a direction (need not be unit length), as the sky pictures draw it.
void track_sky_colour(const float direction[3], unsigned char rgb[3]);
