// Sample ".qm" models for the data folder and the seeds of the model reader's fuzz target, written by
// a ".qm" writer of the builder's own:
//   models/sample_rigid.qm   a lit box with a glowing lamp (version 1)
//   models/sample_skinned.qm a limb of three bones with blended weights (version 2)
//   models/sample_lod.qm     a sphere, with coarser levels sample_lod_lod4.qm and sample_lod_lod6.qm
//   models/sample_chrome.qm  a lit base under an environment-mapped dome (version 1)
#include "tools/builder/builder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct QmVertex {
    float position[3];
    float normal[3];
    float uv[2];
    std::vector<float> weights; // one per bone of the model (version 2)
};

struct QmMesh {
    float shininess = 32.0f; // -1 environment-mapped, -2 glowing
    float alpha = 1.0f;
    float colour[3] = {1, 1, 1};
    std::vector<QmVertex> vertices;
    std::vector<int> triangles; // 3 indices each
};

// Numbers in the C locale's shortest faithful form.
void put_number(std::string *out, float v)
{
    char text[32];
    snprintf(text, sizeof text, "%.6g", (double)v);
    *out += text;
}

void put_numbers(std::string *out, const float *v, int n)
{
    for (int i = 0; i < n; i++) {
        if (!out->empty() && out->back() != '\n')
            *out += ' ';
        put_number(out, v[i]);
    }
}

void write_mesh(std::string *out, const QmMesh &m)
{
    const float material[5] = {m.shininess, m.alpha, m.colour[0], m.colour[1], m.colour[2]};
    put_numbers(out, material, 5);
    *out += ' ' + std::to_string(m.vertices.size()) + ' ' + std::to_string(m.triangles.size() / 3) + '\n';
    for (const QmVertex &v : m.vertices) {
        put_numbers(out, v.position, 3);
        put_numbers(out, v.normal, 3);
        put_numbers(out, v.uv, 2);
        if (!v.weights.empty())
            put_numbers(out, v.weights.data(), (int)v.weights.size());
        *out += '\n';
    }
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3)
        *out += std::to_string(m.triangles[t]) + ' ' + std::to_string(m.triangles[t + 1]) + ' ' +
                std::to_string(m.triangles[t + 2]) + '\n';
}

// A whole file: version 1 without bones, version 2 with.
std::string qm_text(const std::vector<QmMesh> &meshes, int bones, const char *rig)
{
    std::string out = bones > 0 ? "QM2 " + std::to_string(bones) + ' ' + rig + '\n' : "QM1\n";
    for (const QmMesh &m : meshes)
        write_mesh(&out, m);
    return out;
}

// A box centred at c with half sizes h: one flat face of 4 vertices per side, wound outwards.
void add_box(QmMesh *m, const float c[3], const float h[3])
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int n = 0; n < 3; n++) {
        const int u = (n + 1) % 3, v = (n + 2) % 3; // u x v = n
        for (int side = 0; side < 2; side++) {
            const float s = side == 0 ? 1.0f : -1.0f;
            const int base = (int)m->vertices.size();
            for (const auto &k : corners) {
                QmVertex vx{};
                vx.position[n] = c[n] + s * h[n];
                vx.position[u] = c[u] + k[0] * h[u];
                vx.position[v] = c[v] + k[1] * h[v];
                vx.normal[n] = s;
                vx.uv[0] = (s * k[0] + 1) * 0.5f;
                vx.uv[1] = (k[1] + 1) * 0.5f;
                m->vertices.push_back(vx);
            }
            const int front[6] = {0, 1, 2, 0, 2, 3}, back[6] = {0, 2, 1, 0, 3, 2};
            for (int i : side == 0 ? front : back)
                m->triangles.push_back(base + i);
        }
    }
}

// A sphere of rings x segments from the top down to the polar angle angle_end (pi: whole).
void add_sphere(QmMesh *m, const float c[3], float radius, int rings, int segments, float angle_end)
{
    const float pi = 3.14159265358979f;
    const int base = (int)m->vertices.size();
    for (int r = 0; r <= rings; r++) {
        const float theta = angle_end * r / rings;
        for (int s = 0; s <= segments; s++) {
            const float phi = 2 * pi * s / segments;
            QmVertex v{};
            v.normal[0] = std::sin(theta) * std::cos(phi);
            v.normal[1] = std::cos(theta);
            v.normal[2] = -std::sin(theta) * std::sin(phi);
            for (int k = 0; k < 3; k++)
                v.position[k] = c[k] + radius * v.normal[k];
            v.uv[0] = (float)s / segments;
            v.uv[1] = 1.0f - (float)r / rings;
            m->vertices.push_back(v);
        }
    }
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++) {
            const int a = base + r * (segments + 1) + s, b = a + segments + 1;
            const int quad[6] = {a, b, a + 1, a + 1, b, b + 1};
            m->triangles.insert(m->triangles.end(), quad, quad + 6);
        }
}

QmMesh make_mesh(float shininess, float alpha, float r, float g, float b)
{
    QmMesh m;
    m.shininess = shininess;
    m.alpha = alpha;
    m.colour[0] = r;
    m.colour[1] = g;
    m.colour[2] = b;
    return m;
}

std::string rigid_model()
{
    QmMesh body = make_mesh(24, 1, 0.6f, 0.6f, 0.6f);
    const float c[3] = {0, 0.5f, 0}, h[3] = {0.75f, 0.5f, 0.4f};
    add_box(&body, c, h);
    QmMesh lamp = make_mesh(-2, 1, 1.0f, 0.85f, 0.3f);
    const float lc[3] = {0, 1.1f, 0}, lh[3] = {0.1f, 0.1f, 0.1f};
    add_box(&lamp, lc, lh);
    return qm_text({body, lamp}, 0, "");
}

// A limb along +x from 0 to 3 (bones at 0, 1 and 2), a square tube of rings, each vertex weighted to
// the two nearest bones by distance.
std::string skinned_model()
{
    const int bones = 3, rings = 13, sides = 8;
    const float length = 3.0f, radius = 0.25f, pi = 3.14159265358979f;
    QmMesh limb = make_mesh(16, 1, 0.8f, 0.7f, 0.6f);
    for (int r = 0; r <= rings; r++) {
        const float x = length * r / rings;
        for (int s = 0; s <= sides; s++) {
            const float a = 2 * pi * s / sides;
            QmVertex v{};
            v.normal[1] = std::cos(a);
            v.normal[2] = std::sin(a);
            v.position[0] = x;
            v.position[1] = radius * v.normal[1];
            v.position[2] = radius * v.normal[2];
            v.uv[0] = (float)r / rings;
            v.uv[1] = (float)s / sides;
            v.weights.assign(bones, 0.0f);
            const float along = x - 0.5f; // bone b covers [b, b + 1); blend across the joints
            for (int b = 0; b < bones; b++) {
                float d = std::fabs(along - (float)b);
                v.weights[(size_t)b] = d < 1.0f ? 1.0f - d : 0.0f;
            }
            if (x < 0.5f)
                v.weights[0] = 1.0f;
            if (x > 2.5f)
                v.weights[2] = 1.0f;
            limb.vertices.push_back(v);
        }
    }
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < sides; s++) {
            const int a = r * (sides + 1) + s, b = a + sides + 1;
            const int quad[6] = {a, a + 1, b, b, a + 1, b + 1};
            limb.triangles.insert(limb.triangles.end(), quad, quad + 6);
        }
    return qm_text({limb}, bones, "limb");
}

std::string sphere_model(int rings, int segments)
{
    QmMesh ball = make_mesh(40, 1, 0.9f, 0.9f, 0.9f);
    const float c[3] = {0, 1, 0};
    add_sphere(&ball, c, 1.0f, rings, segments, 3.14159265358979f);
    return qm_text({ball}, 0, "");
}

std::string chrome_model()
{
    QmMesh base = make_mesh(8, 1, 0.3f, 0.3f, 0.3f);
    const float c[3] = {0, 0.1f, 0}, h[3] = {1.0f, 0.1f, 1.0f};
    add_box(&base, c, h);
    QmMesh dome = make_mesh(-1, 0.8f, 0.9f, 0.95f, 1.0f);
    const float dc[3] = {0, 0.2f, 0};
    add_sphere(&dome, dc, 0.8f, 8, 16, 3.14159265358979f * 0.5f);
    return qm_text({base, dome}, 0, "");
}

} // namespace

bool build_models(const BuilderContext &ctx)
{
    struct File {
        const char *name;
        std::string text;
    } files[] = {
        {"models/sample_rigid.qm", rigid_model()},
        {"models/sample_skinned.qm", skinned_model()},
        {"models/sample_lod.qm", sphere_model(16, 32)},
        {"models/sample_lod_lod4.qm", sphere_model(8, 16)},
        {"models/sample_lod_lod6.qm", sphere_model(4, 8)},
        {"models/sample_chrome.qm", chrome_model()},
    };
    for (const File &f : files) {
        if (!builder_write_text(ctx, f.name, f.text))
            return false;
        std::string seed = f.name + 7; // without "models/"
        if (!builder_write_seed(ctx, "qm", seed, f.text.data(), f.text.size()))
            return false;
    }
    // Seeds for the older headerless form, a small skinned file and a damaged one.
    const std::string older = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
    const std::string small = "QM2 2 rig\n-2 1 1 0 0 2 0\n0 0 0 0 1 0 0 0 0.5 0.5\n1 0 0 0 1 0 1 1 0 1\n";
    const std::string damaged = "QM1\n10 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 7\n";
    return builder_write_seed(ctx, "qm", "older.qm", older.data(), older.size()) &&
           builder_write_seed(ctx, "qm", "small_skinned.qm", small.data(), small.size()) &&
           builder_write_seed(ctx, "qm", "bad_index.qm", damaged.data(), damaged.size());
}
