// The models and collision shapes that stand on every track, in the program's ".qm" and ".shp" text
// forms: the starting gate's panel ("@startgate.qm"; its shape "@startgate.shp" is written with the
// other shapes), and the trackside hay bale, tyre stack and tent.
//
// Circles are made with the builder's own sine and cosine, so the files are the same everywhere.
#include "tools/builder/track_assets_internal.h"

#include "track/shape_file.h"

#include <cmath>
#include <cstdio>

namespace {

void put_number(std::string *out, float v)
{
    char text[32];
    snprintf(text, sizeof text, "%.6g", v == 0.0f ? 0.0 : (double)v); // -0 is written as 0
    if (!out->empty() && out->back() != '\n')
        *out += ' ';
    *out += text;
}

void put_mesh(std::string *out, const QmMesh &m)
{
    const float material[5] = {m.shininess, 1.0f, m.colour[0], m.colour[1], m.colour[2]};
    for (float v : material)
        put_number(out, v);
    *out += ' ' + std::to_string(m.vertices.size()) + ' ' + std::to_string(m.triangles.size() / 3) + '\n';
    for (const QmVertex &v : m.vertices) {
        for (float p : v.position)
            put_number(out, p);
        for (float n : v.normal)
            put_number(out, n);
        for (float t : v.uv)
            put_number(out, t);
        *out += '\n';
    }
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3)
        *out += std::to_string(m.triangles[t]) + ' ' + std::to_string(m.triangles[t + 1]) + ' ' +
                std::to_string(m.triangles[t + 2]) + '\n';
}

QmMesh mesh(float shininess, float r, float g, float b)
{
    QmMesh m;
    m.shininess = shininess;
    m.colour[0] = r;
    m.colour[1] = g;
    m.colour[2] = b;
    return m;
}

void add_quad(QmMesh *m, const float p[4][3], const float n[3], const float uv[4][2])
{
    const int base = (int)m->vertices.size();
    for (int k = 0; k < 4; k++) {
        QmVertex v{};
        for (int c = 0; c < 3; c++) {
            v.position[c] = p[k][c];
            v.normal[c] = n[c];
        }
        v.uv[0] = uv[k][0];
        v.uv[1] = uv[k][1];
        m->vertices.push_back(v);
    }
    const int order[6] = {0, 1, 2, 0, 2, 3}; // counter-clockwise seen from the normal's side
    for (int i : order)
        m->triangles.push_back(base + i);
}

// A box from lo to hi; each face's texture runs 0..1 over it.
void add_box(QmMesh *m, const float lo[3], const float hi[3])
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int n = 0; n < 3; n++) {
        const int u = (n + 1) % 3, v = (n + 2) % 3; // u x v = n
        for (int side = 0; side < 2; side++) {
            const float s = side == 0 ? 1.0f : -1.0f;
            float p[4][3], uv[4][2], normal[3] = {0, 0, 0};
            normal[n] = s;
            for (int k = 0; k < 4; k++) {
                // The far side runs its corners the other way round, to face outwards.
                const float *c = corners[side == 0 ? k : 3 - k];
                p[k][n] = side == 0 ? hi[n] : lo[n];
                p[k][u] = c[0] < 0 ? lo[u] : hi[u];
                p[k][v] = c[1] < 0 ? lo[v] : hi[v];
                uv[k][0] = (c[0] + 1) * 0.5f;
                uv[k][1] = (c[1] + 1) * 0.5f;
            }
            add_quad(m, p, normal, uv);
        }
    }
}

// An upright ring wall of radius r from y0 to y1 (outside facing out), with its top as a flat ring
// down to radius inner.
void add_ring(QmMesh *m, float r, float inner, float y0, float y1)
{
    const int segments = 16;
    for (int i = 0; i < segments; i++) {
        const float a0 = 2.0f * k_track_pi * (float)i / segments, a1 = 2.0f * k_track_pi * (float)(i + 1) / segments;
        const float c0 = track_cos(a0), s0 = track_sin(a0), c1 = track_cos(a1), s1 = track_sin(a1);
        const float u0 = (float)i / segments, u1 = (float)(i + 1) / segments;
        // Outside: seen from outside, going round from a0 to a1 with y up is counter-clockwise when
        // the angle turns from +x towards -z.
        const float wall[4][3] = {{r * c0, y0, -r * s0}, {r * c1, y0, -r * s1}, {r * c1, y1, -r * s1}, {r * c0, y1, -r * s0}};
        const float mid = 0.5f * (a0 + a1);
        const float normal[3] = {track_cos(mid), 0, -track_sin(mid)};
        const float wall_uv[4][2] = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}};
        add_quad(m, wall, normal, wall_uv);
        const float top[4][3] = {{r * c0, y1, -r * s0}, {r * c1, y1, -r * s1}, {inner * c1, y1, -inner * s1},
                                 {inner * c0, y1, -inner * s0}};
        const float up[3] = {0, 1, 0};
        const float top_uv[4][2] = {{u0, 1}, {u1, 1}, {u1, 0.8f}, {u0, 0.8f}};
        // Seen from above the angle turns counter-clockwise: outer edge forwards, inner edge back.
        add_quad(m, top, up, top_uv);
    }
}

void add_triangle(QmMesh *m, const float a[3], const float b[3], const float c[3], const float uv[3][2])
{
    // Normal (b - a) x (c - a), normalised.
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float &v : n)
        v /= len;
    const float *p[3] = {a, b, c};
    const int base = (int)m->vertices.size();
    for (int k = 0; k < 3; k++) {
        QmVertex v{};
        for (int i = 0; i < 3; i++) {
            v.position[i] = p[k][i];
            v.normal[i] = n[i];
        }
        v.uv[0] = uv[k][0];
        v.uv[1] = uv[k][1];
        m->vertices.push_back(v);
        m->triangles.push_back(base + k);
    }
}

// The starting gate of one place: a panel 5.8 ft wide and 1.6 ft high on a bar, drawn where it stands
// before the drop and turned into the statue's frame (model -z is the direction of travel, the rider
// on the +z side). The race tick swings a gate by 33.75 degrees about its x axis, from that standing
// pose at fall 1 to the model's own pose at fall 0: there the panel lies below the ground, out of the
// riders' way.
std::string start_gate_model()
{
    QmMesh panel = mesh(24, 1, 1, 1);
    const float lo[3] = {-2.9f, 0.1f, 2.64f}, hi[3] = {2.9f, 1.7f, 2.76f};
    add_box(&panel, lo, hi);
    QmMesh bar = mesh(40, 0.45f, 0.45f, 0.5f);
    const float blo[3] = {-3.0f, 0.0f, 2.55f}, bhi[3] = {3.0f, 0.15f, 2.85f};
    add_box(&bar, blo, bhi);
    for (QmMesh *m : {&panel, &bar})
        for (QmVertex &v : m->vertices) {
            start_gate_fallen(&v.position[1], &v.position[2]);
            start_gate_fallen(&v.normal[1], &v.normal[2]);
        }
    return qm_file({panel, bar});
}

// A straw bale 4 ft long (along x), 2 ft deep and 1.8 ft high.
std::string hay_bale_model()
{
    QmMesh bale = mesh(4, 1, 1, 1);
    const float lo[3] = {-2.0f, 0.0f, -1.0f}, hi[3] = {2.0f, 1.8f, 1.0f};
    add_box(&bale, lo, hi);
    return qm_file({bale});
}

// Three tyres on top of each other.
std::string tyre_stack_model()
{
    QmMesh tyres = mesh(12, 1, 1, 1);
    for (int i = 0; i < 3; i++)
        add_ring(&tyres, 1.2f, 0.55f, 0.8f * (float)i, 0.8f * (float)(i + 1) - 0.05f);
    return qm_file({tyres});
}

// A canopy 13 ft square on four poles, its roof a low pyramid seen from above and below.
std::string tent_model()
{
    QmMesh poles = mesh(30, 0.6f, 0.6f, 0.62f);
    for (float x : {-6.0f, 6.0f})
        for (float z : {-6.0f, 6.0f}) {
            const float lo[3] = {x - 0.15f, 0.0f, z - 0.15f}, hi[3] = {x + 0.15f, 7.0f, z + 0.15f};
            add_box(&poles, lo, hi);
        }
    QmMesh roof = mesh(8, 1, 1, 1);
    const float apex[3] = {0, 10, 0};
    const float ring[4][3] = {{-6.5f, 7, -6.5f}, {-6.5f, 7, 6.5f}, {6.5f, 7, 6.5f}, {6.5f, 7, -6.5f}};
    const float uv[3][2] = {{0, 0}, {1, 0}, {0.5f, 1}};
    for (int i = 0; i < 4; i++) {
        const float *a = ring[i], *b = ring[(i + 1) % 4];
        add_triangle(&roof, a, b, apex, uv);    // the outside
        add_triangle(&roof, b, a, apex, uv);    // and the underside
    }
    return qm_file({poles, roof});
}

struct ShapeBall {
    float x, y, z, radius;
};

std::string shape_file(const std::vector<ShapeBall> &balls, float friction, float spring, float damping)
{
    std::string out = std::to_string(balls.size()) + "\n";
    for (const ShapeBall &b : balls) {
        std::string line;
        for (float v : {b.x, b.y, b.z, b.radius, friction, spring, damping})
            put_number(&line, v);
        out += line + "\n";
    }
    return out;
}

bool write_shape(const BuilderContext &ctx, const std::string &relative, const std::string &text)
{
    if (!builder_write_text(ctx, relative, text))
        return false;
    CollisionShape *back = shape_read((ctx.game_dir + "/" + relative).c_str());
    const bool ok = back != nullptr;
    shape_free_copy(back);
    if (!ok)
        fprintf(stderr, "kv_build_data: %s does not read back\n", relative.c_str());
    return ok;
}

} // namespace

std::string qm_file(const std::vector<QmMesh> &meshes)
{
    std::string out = "QM1\n";
    for (const QmMesh &m : meshes)
        put_mesh(&out, m);
    return out;
}

bool track_write_models(const BuilderContext &ctx)
{
    const std::string t = TRACKSIDE "/";
    // Straw gives a little; tyres bounce.
    const std::string bale = shape_file({{-1.1f, 0.9f, 0, 1.0f}, {1.1f, 0.9f, 0, 1.0f}}, 0.6f, 8000, 1500);
    const std::string tyres = shape_file({{0, 0.8f, 0, 1.25f}, {0, 1.8f, 0, 1.25f}}, 0.9f, 12000, 800);
    return builder_write_text(ctx, "startgate.qm", start_gate_model()) &&
           builder_write_text(ctx, t + "haybale.qm", hay_bale_model()) &&
           builder_write_text(ctx, t + "tyres.qm", tyre_stack_model()) &&
           builder_write_text(ctx, t + "tent.qm", tent_model()) && write_shape(ctx, t + "haybale.shp", bale) &&
           write_shape(ctx, t + "tyres.shp", tyres);
}
