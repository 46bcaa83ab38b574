// The fans of the terrain drawing: a node's centre, then a run of its perimeter vertices (corners
// always, edge midpoints where the neighbour across the edge is refined or the grid ends), textured
// in the cell of the chosen ground texture. Sent in immediate mode or from one static vertex array.
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"
#include "track/terrain_draw_internal.h"

namespace {

// The static vertex arrays of one fan: the centre and up to nine perimeter vertices.
float s_positions[10 * 3];
float s_texcoords[10 * 2];
uint8_t s_colours[10 * 4];

const int k_offsets[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

struct Fan {
    int cx, cz, f;  // centre and half-size in height cells
    int ox, oz, h;  // texture cell origin and side in height cells
};

Fan fan_of(const Terrain *t, int level, int p, int q, int texture_level)
{
    Fan fan;
    fan.f = 1 << (t->detail_level - level);
    fan.cx = (2 * p + 1) * fan.f;
    fan.cz = (2 * q + 1) * fan.f;
    fan.h = 2 << texture_level;
    fan.ox = fan.cx - fan.cx % fan.h;
    fan.oz = fan.cz - fan.cz % fan.h;
    return fan;
}

// The vertex at height sample (x, z): texture coordinates (s, t) then position (x, y, z).
void vertex_at(const Terrain *t, const Fan &fan, int x, int z, float out[5])
{
    out[0] = (float)(x - fan.ox) / (float)fan.h;
    out[1] = (float)(z - fan.oz) / (float)fan.h;
    out[2] = (float)x * t->spacing;
    out[3] = t->heights[(size_t)x + (size_t)t->size * (size_t)z];
    out[4] = (float)z * t->spacing;
}

// Whether perimeter vertex e is emitted: corners always, a midpoint when the neighbour across its edge
// lies outside the level or is refined.
bool emitted(const Terrain *t, int level, int p, int q, int e)
{
    if (e & 1)
        return true;
    int np = p + k_offsets[e][0], nq = q + k_offsets[e][1], side = 1 << level;
    if (np < 0 || nq < 0 || np >= side || nq >= side)
        return true;
    return terrain_node_refined(t, level, np, nq) != 0;
}

void perimeter_point(const Fan &fan, int e, int *x, int *z)
{
    *x = fan.cx + k_offsets[e][0] * fan.f;
    *z = fan.cz + k_offsets[e][1] * fan.f;
}

} // namespace

void terrain_fans_arrays_begin()
{
    g_ground_gl.arrays_begin(s_positions, s_texcoords, s_colours);
}

void terrain_emit_fan_immediate(Terrain *t, int level, int p, int q, int first, int count, int texture_level)
{
    if (count < 1)
        return;
    Fan fan = fan_of(t, level, p, q, texture_level);
    float v[5];
    g_ground_gl.fan_begin();
    vertex_at(t, fan, fan.cx, fan.cz, v);
    g_ground_gl.fan_vertex(v[0], v[1], v[2], v[3], v[4]);
    for (int i = 0; i < count; i++) {
        int e = (first + i) & 7;
        if (!emitted(t, level, p, q, e))
            continue;
        int x, z;
        perimeter_point(fan, e, &x, &z);
        vertex_at(t, fan, x, z, v);
        g_ground_gl.fan_vertex(v[0], v[1], v[2], v[3], v[4]);
        t->triangles_drawn++;
    }
    g_ground_gl.fan_end();
}

void terrain_emit_fan_arrays(Terrain *t, int level, int p, int q, int first, int count, int texture_level)
{
    if (count < 1)
        return;
    Fan fan = fan_of(t, level, p, q, texture_level);
    int used = 0;
    auto put = [&](int x, int z) {
        float v[5];
        vertex_at(t, fan, x, z, v);
        s_texcoords[2 * used] = v[0];
        s_texcoords[2 * used + 1] = v[1];
        s_positions[3 * used] = v[2];
        s_positions[3 * used + 1] = v[3];
        s_positions[3 * used + 2] = v[4];
        used++;
    };
    put(fan.cx, fan.cz);
    for (int i = 0; i < count && used < 10; i++) {
        int e = (first + i) & 7;
        if (!emitted(t, level, p, q, e))
            continue;
        int x, z;
        perimeter_point(fan, e, &x, &z);
        put(x, z);
        t->triangles_drawn++;
    }
    g_ground_gl.draw_fan_arrays(used);
}
