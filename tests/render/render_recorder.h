// A recording fake of the presentation's GL seam for the headless tests: it keeps the GL state the
// calls would leave (switches per texture unit, blend function, depth, the bound textures, the
// program, the material, the modelview matrix and its stack depth), every model draw with the state it
// was made in, and every vertex with its colour and texture coordinate transformed by the modelview
// matrix. Readbacks answer what the test puts in.
#pragma once
#include "gfx/scene_gl.h"
#include "gfx/shader.h"
#include "render/render_gl_internal.h"

#include <array>
#include <cstring>
#include <set>
#include <vector>

// Stands in for the GL operations table so that tests can inspect what drawing code asked for.
// State calls overwrite fields of one current record, while draw and vertex calls append
// snapshots, so a later state change doesn't alter entries already made. The operations find their
// record through a shared pointer, which is null unless a RenderRecording is alive; one must
// therefore exist before any of them is called. Matrix calls build up the modelview matrix, which
// is applied to a vertex as it is recorded.
enum RecordedDrawKind { DRAW_MODEL, DRAW_SKINNED, DRAW_REFLECTION, DRAW_REFLECTION_SKINNED };

struct RecordedDraw {
    RecordedDrawKind kind;
    Mesh *model;
    float position[3];
    float rotation[9];
    // Filled only when translations are given and the count is exactly 9; otherwise both bone
    // arrays stay zero, whatever the bones field says.
    float bone_positions[9][3]; // skinned draws
    float bone_rotations[9][9];
    int bones;
    int shader;
    float material[4];
    bool lighting;
    bool blending;
    int blend_func;
    unsigned units[3];   // bound on units 0..2
    bool texturing[3];   // 2-D texturing on units 0..2
    float matrix[16];    // the modelview matrix
};

struct RecordedVertex {
    float x, y, z;       // after the modelview matrix
    float s, t;
    float colour[4];
    unsigned texture;    // bound on unit 0
    // The value passed to begin, or -1 for a vertex sent outside a begin/end pair.
    int primitive;
};

struct RenderRecord {
    std::vector<RecordedDraw> draws;
    std::vector<RecordedVertex> vertices;
    std::vector<unsigned> binds;       // every bind, on whatever unit
    std::vector<int> shader_switches;  // every use_shader
    std::set<const Mesh *> reflective; // models that answer has_reflection
    // The 2-D texture switch isn't kept here: enable sends it to the texturing array, under the
    // active unit.
    bool caps[GL_SCENE_CAPS] = {};
    bool texturing[4] = {};
    unsigned bound[4] = {};
    // Index into texturing and bound for the next enable or bind; active_unit keeps it within
    // 0..3.
    int unit = 0;
    int blend_func = GL_SCENE_BLEND_ALPHA;
    int depth_func = GL_SCENE_DEPTH_ALWAYS;
    bool depth_mask = true;
    int shader = SHADER_FIXED;
    float material[4] = {0.8f, 0.8f, 0.8f, 1};
    float colour[4] = {1, 1, 1, 1};
    float texcoord[2] = {0, 0};
    int primitive = -1;
    int begins = 0;
    // Column-major, with the translation in elements 12 to 14. It has no initializer of its own,
    // so the constructor has to call identity.
    float matrix[16];
    std::vector<std::array<float, 16>> stack;
    // The most matrices saved at one time; the current matrix isn't counted.
    int max_depth = 0;
    // Left, right, bottom, top, near, far, as passed. Kept apart from the modelview matrix, so
    // recorded vertices are not projected.
    double frustum[6] = {};
    int viewport[4] = {};
    int clears = 0;
    // Readback answers.
    uint8_t pixel[3] = {0, 0, 0};
    float depth = 1.0f;
    int pixel_reads = 0, depth_reads = 0;

    RenderRecord() { identity(); }
    void identity()
    {
        memset(matrix, 0, sizeof matrix);
        matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1;
    }
    // Sets matrix to matrix * m, so the transform given last acts on a vertex first. After
    // translate(1, 0, 0) and then scale(2, 2, 2), a vertex at x = 5 lands at 2 * 5 + 1 = 11.
    void multiply(const float m[16])
    {
        // The product needs a temporary: each element reads a whole row of the old matrix, which
        // writing in place would already have changed.
        float r[16];
        for (int c = 0; c < 4; c++)
            for (int row = 0; row < 4; row++) {
                float s = 0;
                for (int k = 0; k < 4; k++)
                    s += matrix[k * 4 + row] * m[c * 4 + k];
                r[c * 4 + row] = s;
            }
        memcpy(matrix, r, sizeof r);
    }
    // The models drawn by a kind, in order.
    std::vector<Mesh *> models(RecordedDrawKind kind) const
    {
        // A model drawn twice is listed twice, so tests can check repeats as well as order.
        std::vector<Mesh *> out;
        for (const RecordedDraw &d : draws)
            if (d.kind == kind)
                out.push_back(d.model);
        return out;
    }
};

// Returns a reference to the pointer, so RenderRecording can set and clear it through this same
// function.
inline RenderRecord *&render_record()
{
    static RenderRecord *r = nullptr;
    return r;
}

inline void render_record_draw(RecordedDrawKind kind, Mesh *model, const float *position, const float *rotation,
                               const float *translations, const float *rotations, int bones)
{
    RenderRecord *r = render_record();
    // Zeroed first, so the bone fields have defined values for draws without bones.
    RecordedDraw d{};
    d.kind = kind;
    d.model = model;
    memcpy(d.position, position, sizeof d.position);
    memcpy(d.rotation, rotation, sizeof d.rotation);
    d.bones = bones;
    // The arrays hold exactly nine bones, so copying for a smaller count would read past the
    // caller's data. The rotations aren't checked separately: they must be valid whenever
    // translations are given with nine bones.
    if (translations && bones == 9) {
        memcpy(d.bone_positions, translations, sizeof d.bone_positions);
        memcpy(d.bone_rotations, rotations, sizeof d.bone_rotations);
    }
    d.shader = r->shader;
    memcpy(d.material, r->material, sizeof d.material);
    d.lighting = r->caps[GL_SCENE_LIGHTING];
    d.blending = r->caps[GL_SCENE_BLEND];
    d.blend_func = r->blend_func;
    for (int u = 0; u < 3; u++) {
        d.units[u] = r->bound[u];
        d.texturing[u] = r->texturing[u];
    }
    memcpy(d.matrix, r->matrix, sizeof d.matrix);
    r->draws.push_back(d);
}

inline RenderGlOps render_recording_ops()
{
    // Starts from the null table, so an operation not replaced below keeps its null version. The
    // lambdas capture nothing and look up the current record on each call.
    RenderGlOps ops = render_gl_null_ops();
    ops.viewport = [](int x, int y, int w, int h) {
        int *v = render_record()->viewport;
        v[0] = x, v[1] = y, v[2] = w, v[3] = h;
    };
    ops.frustum = [](double l, double r, double b, double t, double n, double f) {
        double *d = render_record()->frustum;
        d[0] = l, d[1] = r, d[2] = b, d[3] = t, d[4] = n, d[5] = f;
    };
    ops.load_identity = [] { render_record()->identity(); };
    ops.push = [] {
        RenderRecord *r = render_record();
        std::array<float, 16> m;
        memcpy(m.data(), r->matrix, sizeof r->matrix);
        r->stack.push_back(m);
        if ((int)r->stack.size() > r->max_depth)
            r->max_depth = (int)r->stack.size();
    };
    ops.pop = [] {
        RenderRecord *r = render_record();
        // With nothing saved, the matrix is left as it is; calling back() on an empty vector would
        // be undefined.
        if (r->stack.empty()) {
            r->max_depth = -1000; // a pop without its push
            return;
        }
        memcpy(r->matrix, r->stack.back().data(), sizeof r->matrix);
        r->stack.pop_back();
    };
    ops.translate = [](float x, float y, float z) {
        // Written column by column, so the last four values are the translation column, not a
        // bottom row.
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        render_record()->multiply(m);
    };
    ops.scale = [](float x, float y, float z) {
        const float m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
        render_record()->multiply(m);
    };
    ops.mult = [](const float m[16]) { render_record()->multiply(m); };
    ops.enable = [](int cap, int on) {
        RenderRecord *r = render_record();
        // Texturing is switched per unit, so it goes to the active one; other switches are global,
        // and an out-of-range number is ignored.
        if (cap == GL_SCENE_TEXTURE_2D)
            r->texturing[r->unit] = on != 0;
        else if (cap >= 0 && cap < GL_SCENE_CAPS)
            r->caps[cap] = on != 0;
    };
    ops.depth_func = [](int f) { render_record()->depth_func = f; };
    ops.depth_mask = [](int on) { render_record()->depth_mask = on != 0; };
    ops.blend_func = [](int f) { render_record()->blend_func = f; };
    ops.clear = [](int) { render_record()->clears++; };
    ops.material = [](float r, float g, float b, float a) {
        float *m = render_record()->material;
        m[0] = r, m[1] = g, m[2] = b, m[3] = a;
    };
    ops.colour = [](float r, float g, float b, float a) {
        float *c = render_record()->colour;
        c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    };
    ops.bind = [](unsigned t) {
        RenderRecord *r = render_record();
        r->bound[r->unit] = t;
        r->binds.push_back(t);
    };
    ops.active_unit = [](int u) {
        // An out-of-range unit leaves the previous one active, which keeps the array indexing in
        // bind and enable within bounds.
        if (u >= 0 && u < 4)
            render_record()->unit = u;
    };
    ops.begin = [](int p) {
        render_record()->primitive = p;
        render_record()->begins++;
    };
    ops.end = [] { render_record()->primitive = -1; };
    ops.texcoord = [](float s, float t) {
        render_record()->texcoord[0] = s;
        render_record()->texcoord[1] = t;
    };
    ops.vertex = [](float x, float y, float z) {
        RenderRecord *r = render_record();
        const float *m = r->matrix;
        RecordedVertex v;
        // Only the upper three rows are used, with w taken as 1. After translate(0, 0, -1), a
        // vertex at z = 0 is recorded at z = -1.
        v.x = m[0] * x + m[4] * y + m[8] * z + m[12];
        v.y = m[1] * x + m[5] * y + m[9] * z + m[13];
        v.z = m[2] * x + m[6] * y + m[10] * z + m[14];
        v.s = r->texcoord[0];
        v.t = r->texcoord[1];
        memcpy(v.colour, r->colour, sizeof v.colour);
        // Taken from unit 0 even when another unit is active at the time.
        v.texture = r->bound[0];
        v.primitive = r->primitive;
        r->vertices.push_back(v);
    };
    // The coordinates are ignored: every read returns the same preset pixel and is counted.
    ops.read_rgb = [](int, int, uint8_t rgb[3]) {
        RenderRecord *r = render_record();
        r->pixel_reads++;
        memcpy(rgb, r->pixel, 3);
        return 1;
    };
    ops.read_depth = [](int, int, float *d) {
        RenderRecord *r = render_record();
        r->depth_reads++;
        *d = r->depth;
        return 1;
    };
    ops.use_shader = [](int slot) {
        RenderRecord *r = render_record();
        r->shader = slot;
        r->shader_switches.push_back(slot);
    };
    ops.model = [](Mesh *m, const float *, const float *p, const float *rot) {
        render_record_draw(DRAW_MODEL, m, p, rot, nullptr, nullptr, 0);
    };
    ops.reflection = [](Mesh *m, const float *, const float *p, const float *rot) {
        render_record_draw(DRAW_REFLECTION, m, p, rot, nullptr, nullptr, 0);
    };
    ops.model_skinned = [](Mesh *m, const float *, const float *p, const float *rot, const float *, const float *t,
                           const float *r, int n) { render_record_draw(DRAW_SKINNED, m, p, rot, t, r, n); };
    ops.reflection_skinned = [](Mesh *m, const float *, const float *p, const float *rot, const float *,
                                const float *t, const float *r,
                                int n) { render_record_draw(DRAW_REFLECTION_SKINNED, m, p, rot, t, r, n); };
    // The set starts empty, so a model answers 0 until the test adds it to reflective.
    ops.has_reflection = [](const Mesh *m) { return render_record()->reflective.count(m) ? 1 : 0; };
    return ops;
}

// Installs the recorder for the life of the record.
struct RenderRecording {
    RenderRecord record;
    // Initialized before the constructor body runs, so it holds the table that was in place before
    // the recorder replaced it.
    RenderGlOps saved = g_render_gl;
    RenderRecording()
    {
        render_record() = &record;
        g_render_gl = render_recording_ops();
    }
    // Puts the old table back before the record member is destroyed. The pointer goes to null, not
    // to an earlier record, so recordings must not overlap.
    ~RenderRecording()
    {
        g_render_gl = saved;
        render_record() = nullptr;
    }
};
