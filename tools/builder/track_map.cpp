// A track's "map.png": the ground seen from above, x to the right and z downwards as the race display
// draws it, in the colours of its tiles under the shading; the riding surface opaque and the ground
// round it see-through, the starting gate in yellow and the finish line in white.
#include "tools/builder/pictures.h"
#include "tools/builder/track_build_internal.h"

#include "track/terrain.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstdio>

namespace {

const int k_supersample = 3;

void tile_colour(const Terrain *t, int tile, float out[3])
{
    static const float k_colours[3][3] = {{150, 108, 72}, {84, 136, 62}, {84, 64, 46}}; // dirt, grass, mud
    int types[4];
    tile_word_corners(t->tile_words[tile], types);
    for (int c = 0; c < 3; c++) {
        out[c] = 0.0f;
        for (int k = 0; k < 4; k++)
            out[c] += 0.25f * k_colours[types[k] >= 0 && types[k] <= 2 ? types[k] : 1][c];
    }
}

void mark(std::vector<unsigned char> *rgba, int side, float x, float z, float world, const unsigned char colour[3], int r)
{
    const int cx = (int)(x / world * (float)side), cz = (int)(z / world * (float)side);
    for (int dz = -r; dz <= r; dz++)
        for (int dx = -r; dx <= r; dx++) {
            const int px = cx + dx, pz = cz + dz;
            if (px < 0 || pz < 0 || px >= side || pz >= side || dx * dx + dz * dz > r * r)
                continue;
            unsigned char *p = &(*rgba)[((size_t)pz * (size_t)side + (size_t)px) * 4];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 255;
        }
}

} // namespace

std::vector<unsigned char> track_map_pixels(const TrackPlan &plan, const Terrain *t, int side)
{
    const TrackDesign &d = *plan.design;
    const float world = t->world_size;
    std::vector<unsigned char> rgba((size_t)side * (size_t)side * 4);
    const int n = k_supersample;
    for (int py = 0; py < side; py++)
        for (int px = 0; px < side; px++) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < n; sy++)
                for (int sx = 0; sx < n; sx++) {
                    const float x = ((float)px + ((float)sx + 0.5f) / (float)n) / (float)side * world;
                    const float z = ((float)py + ((float)sy + 0.5f) / (float)n) / (float)side * world;
                    const int tile = terrain_tile_at(t, x, z);
                    float colour[3];
                    tile_colour(t, tile, colour);
                    const int i = (int)track_clamp(x / t->spacing + 0.5f, 0.0f, (float)(t->size - 1));
                    const int k = (int)track_clamp(z / t->spacing + 0.5f, 0.0f, (float)(t->size - 1));
                    const uint8_t *shade = t->shading + 3 * ((size_t)i + (size_t)t->size * (size_t)k);
                    for (int c = 0; c < 3; c++)
                        sum[c] += colour[c] * (float)shade[c] * (1.0f / 128.0f);
                    sum[3] += tile == TILE_GRASS ? 150.0f : 255.0f;
                }
            unsigned char *p = &rgba[((size_t)py * (size_t)side + (size_t)px) * 4];
            for (int c = 0; c < 4; c++) {
                const float v = sum[c] / (float)(n * n);
                p[c] = (unsigned char)(v > 255.0f ? 255.0f : v);
            }
        }
    // The finish line across the track and the places of the starting gate.
    const unsigned char white[3] = {255, 255, 255}, yellow[3] = {255, 220, 40};
    const CentreSample f = track_plan_at(plan, d.finish_s);
    const float across = track_half_width_at(d, plan, d.finish_s);
    for (float l = -across; l <= across; l += 1.0f)
        mark(&rgba, side, f.x + f.tz * l, f.z - f.tx * l, world, white, 0);
    for (int g = 0; g < d.gate_places; g++) {
        float x, z, angle;
        track_start_place(plan, g, &x, &z, &angle);
        mark(&rgba, side, x, z, world, yellow, 0);
    }
    return rgba;
}

bool track_write_map(const BuilderContext &ctx, const TrackPlan &plan, const Terrain *t)
{
    // A texel for every 2 ft of the small track, every 8 ft of the large one.
    const int side = t->size - 1 < 512 ? t->size - 1 : 512;
    const std::string png = builder_png_bytes(side, side, 4, track_map_pixels(plan, t, side));
    return !png.empty() && builder_write_file(ctx, std::string(plan.design->folder) + "/map.png", png.data(), png.size());
}
