// The ".qm" reader: version 1 (rigid), version 2 (skinned, per-vertex bone weights) and the older
// headerless form. Every count is bounded before anything is allocated, every index is checked against
// the vertex count and every number must be finite.
#include "core/core.h"
#include "core/stream.h"
#include "gfx/model.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// stream_scanf of one record of the file within bytes (blanks before its numbers cannot run on through
// the file).
int scan_record(Stream *s, long long bytes, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Keeps the bound that was in force before; it goes back on the stream after the read whether
    // or not the record matched, so one record's limit does not carry over to the next.
    const int32_t limit = stream_bound_next(s, bytes);
    int got = stream_vscanf(s, format, args);
    stream_bound_restore(s, limit);
    va_end(args);
    return got;
}

// Bytes one mesh takes: the header, the arrays and the name.
size_t mesh_bytes(int vertices, int triangles, int skinned, size_t name_length)
{
    // Must equal the sum of the arrays mesh_allocate carves. Rigid: three float triples and one
    // float pair, 36 + 8 = 44 bytes. Skinned: the triples are stored twice, and four weights and
    // four indices are added, 72 + 8 + 16 + 16 = 112.
    size_t per_vertex = skinned ? 112 : 44;
    return sizeof(Mesh) + (size_t)vertices * per_vertex + (size_t)triangles * 12 + name_length + 1;
}

// Puts the header, the arrays and a copy of the name into one block, so a single free of the mesh
// releases the lot. The header is zeroed but the arrays are not: read_mesh_body has to fill them.
Mesh *mesh_allocate(const char *name, int vertices, int triangles, int bones)
{
    const int skinned = bones > 0;
    const size_t name_length = strlen(name);
    char *block = (char *)alloc_or_exit(mesh_bytes(vertices, triangles, skinned, name_length));
    Mesh *m = (Mesh *)block;
    memset(m, 0, sizeof *m);
    // A skinned mesh has two runs of vertices in its position, normal and tangent arrays: entries
    // 0 to n - 1 and a second set from n to 2n - 1.
    const int copies = skinned ? 2 : 1;
    char *p = block + sizeof(Mesh);
    // Hands out consecutive pieces of the block without checking its end; the sizes asked for
    // below have to add up to mesh_bytes, so a new array needs a change in both places.
    auto take = [&p](size_t bytes) {
        char *at = p;
        p += bytes;
        return at;
    };
    m->positions = (float *)take((size_t)vertices * 3 * copies * sizeof(float));
    m->normals = (float *)take((size_t)vertices * 3 * copies * sizeof(float));
    m->tangents = (float *)take((size_t)vertices * 3 * copies * sizeof(float));
    m->texcoords = (float *)take((size_t)vertices * 2 * sizeof(float));
    if (skinned) {
        m->weights = (float *)take((size_t)vertices * 4 * sizeof(float));
        m->bone_indices = (int32_t *)take((size_t)vertices * 4 * sizeof(int32_t));
    }
    m->triangles = (int32_t *)take((size_t)triangles * 3 * sizeof(int32_t));
    // The name comes last because its length is arbitrary: the pieces before it are whole numbers
    // of 4-byte elements, and an array placed after the text could be misaligned.
    char *text = take(name_length + 1);
    memcpy(text, name, name_length + 1);
    m->name = text;
    m->vertex_count = vertices;
    m->triangle_count = triangles;
    m->bone_count = bones;
    return m;
}

bool all_finite(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Puts one positive weight of bone b into the four influences: it takes the slot holding the
// smallest weight (the first of equal ones). True when that slot already held a weight.
bool add_influence(float *w, int32_t *index, float weight, int b)
{
    // Relies on the caller having zeroed the four weights and passing positive ones, so that 0
    // means a free slot. The strict comparison fills free slots in order: with {0.6, 0, 0, 0} the
    // next weight goes to slot 1.
    int slot = 0;
    for (int i = 1; i < MODEL_MAX_INFLUENCES; i++)
        if (w[i] < w[slot])
            slot = i;
    bool displaced = w[slot] != 0.0f;
    w[slot] = weight;
    index[slot] = b;
    return displaced;
}

// Scales the four weights to a sum of 1: {0.6, 0.2, 0, 0} becomes {0.75, 0.25, 0, 0}. A vertex
// without a positive weight gets four quarters of bone 0, so it follows that bone fully and
// nothing is divided by zero.
void normalise_influences(float *w, int32_t *index)
{
    float sum = w[0] + w[1] + w[2] + w[3];
    if (sum > 0.0f) {
        for (int i = 0; i < MODEL_MAX_INFLUENCES; i++)
            w[i] /= sum;
        return;
    }
    for (int i = 0; i < MODEL_MAX_INFLUENCES; i++) {
        w[i] = 0.25f;
        index[i] = 0;
    }
}

// "%f %f ... %f": the 8 values of a vertex and then one weight per bone, read in one call.
void vertex_format(char *format, int bones)
{
    char *p = format;
    for (int i = 0; i < 8 + bones; i++) {
        if (i > 0)
            *p++ = ' ';
        *p++ = '%';
        *p++ = 'f';
    }
    *p = 0;
}

// The body of one mesh after its sizes were read and checked.
Mesh *read_mesh_body(Stream *s, const char *name, int bones, int vertices, int triangles)
{
    Mesh *m = mesh_allocate(name, vertices, triangles, bones);
    const int n = vertices;
    bool warned = false;
    // A value takes two characters plus a blank or, after the last, the terminator: three bytes
    // each, 24 for a rigid vertex and 54 for ten bones.
    char format[3 * (8 + MODEL_MAX_BONES)];
    vertex_format(format, bones);
    for (int v = 0; v < n; v++) {
        float f[8 + MODEL_MAX_BONES];
        // The call passes 18 addresses whatever the bone count, and the format decides how many
        // are used: with 2 bones it has 10 conversions and the remaining addresses are ignored.
        // Raising MODEL_MAX_BONES means extending the argument list.
        static_assert(MODEL_MAX_BONES == 10, "the call below passes 8 + 10 values");
        if (scan_record(s, STREAM_RECORD_BYTES, format, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8],
                        &f[9], &f[10], &f[11], &f[12], &f[13], &f[14], &f[15], &f[16], &f[17]) != 8 + bones ||
            !all_finite(f, 8 + bones)) {
            free(m);
            return nullptr;
        }
        memcpy(m->positions + v * 3, f, 3 * sizeof(float));
        memcpy(m->normals + v * 3, f + 3, 3 * sizeof(float));
        m->texcoords[v * 2] = f[6];
        // Flips the vertical texture coordinate: 0.25 in the file is stored as 0.75.
        m->texcoords[v * 2 + 1] = 1.0f - f[7];
        if (bones > 0) {
            // The second run starts out equal to the first, n vertices further on.
            memcpy(m->positions + (n + v) * 3, f, 3 * sizeof(float));
            memcpy(m->normals + (n + v) * 3, f + 3, 3 * sizeof(float));
            float *w = m->weights + v * 4;
            int32_t *index = m->bone_indices + v * 4;
            // add_influence reads these slots before writing them, and the block came
            // uninitialised.
            for (int i = 0; i < MODEL_MAX_INFLUENCES; i++) {
                w[i] = 0.0f;
                index[i] = 0;
            }
            for (int b = 0; b < bones; b++) {
                float weight = f[8 + b];
                if (!(weight > 0.0f))
                    continue;
                // add_influence has to stand first in the condition: behind the flag it would no
                // longer run once the warning had been printed, and later weights would be lost.
                if (add_influence(w, index, weight, b) && !warned) {
                    print_messagef("Warning: vertex with more than 4 bone influences in '%.900s'", name);
                    warned = true;
                }
            }
            normalise_influences(w, index);
        }
    }
    for (int t = 0; t < triangles; t++) {
        int32_t *tri = m->triangles + t * 3;
        int i0, i1, i2;
        if (scan_record(s, STREAM_RECORD_BYTES, "%d %d %d", &i0, &i1, &i2) != 3) {
            free(m);
            return nullptr;
        }
        // Tested before storing, so a finished mesh holds only indices from 0 to n - 1. With no
        // vertices any triangle fails here.
        if (i0 < 0 || i0 >= n || i1 < 0 || i1 >= n || i2 < 0 || i2 >= n) {
            print_messagef("Warning: triangle index out of range in '%.900s'", name);
            free(m);
            return nullptr;
        }
        tri[0] = i0;
        tri[1] = i1;
        tri[2] = i2;
    }
    // Comes after the loops, when positions, texture coordinates and triangles are complete.
    mesh_compute_tangents(m);
    return m;
}

// Has to pass before mesh_allocate: a negative count would turn into a huge size_t in the size
// calculation.
bool sizes_allowed(const char *name, int vertices, int triangles)
{
    if (vertices < 0 || vertices > MODEL_MAX_VERTICES || triangles < 0 || triangles > MODEL_MAX_TRIANGLES) {
        print_messagef("Warning: mesh sizes %d, %d out of range in '%.900s'", vertices, triangles, name);
        return false;
    }
    return true;
}

} // namespace

// Reads one mesh record and leaves the stream behind it, ready for the next call. Null stands for
// the end of the file as well as for a malformed mesh; the caller owns a mesh that is returned.
Mesh *model_read_mesh(Stream *stream, const char *name, int bone_count)
{
    float shininess, alpha, red, green, blue;
    int vertices, triangles;
    if (scan_record(stream, STREAM_RECORD_BYTES, "%f %f %f %f %f %d %d", &shininess, &alpha, &red, &green, &blue,
                    &vertices, &triangles) != 7)
        return nullptr;
    const float material[5] = {shininess, alpha, red, green, blue};
    if (!all_finite(material, 5)) {
        print_messagef("Warning: bad material values in '%.900s'", name);
        return nullptr;
    }
    // The bone count sizes the format and the value array in read_mesh_body, so it has to be
    // within range before that call.
    if (bone_count < 0 || bone_count > MODEL_MAX_BONES || !sizes_allowed(name, vertices, triangles))
        return nullptr;
    Mesh *m = read_mesh_body(stream, name, bone_count, vertices, triangles);
    if (!m)
        return nullptr;
    m->shininess = shininess;
    m->colour[0] = red;
    m->colour[1] = green;
    m->colour[2] = blue;
    // The alpha from the file counts only with a negative shininess: alpha 0.5 gives 1 at
    // shininess 10 but 0.5 at shininess -1.
    m->colour[3] = shininess >= 0.0f ? 1.0f : alpha;
    m->environment = shininess == MESH_SHININESS_ENVIRONMENT;
    mesh_compile(m, 0);
    return m;
}

// Returns the meshes of the file as a list linked through next, in file order, or null when none
// could be read. Once the stream is open no path returns early, so it is closed in every case.
Mesh *model_read_file(const char *name)
{
    Stream *s = stream_open(name, "rb");
    if (!s)
        return nullptr;
    Mesh *first = nullptr;
    int version = 0;
    // Without the letters the same bytes are tried as the older form, so a failed match must leave
    // the stream at its first number.
    if (scan_record(s, STREAM_RECORD_BYTES, "QM%d", &version) == 1) {
        int bones = 0;
        // With another version number the loop below never runs and the result is null.
        bool readable = version == 1 || version == 2;
        if (version == 2) {
            static char word[1024];
            // The word after the bone count is read just to get past it. The width 1023 leaves
            // room for the terminator in the 1024-byte buffer.
            readable = scan_record(s, 2 * STREAM_RECORD_BYTES, "%d %1023s", &bones, word) == 2;
            if (readable && (bones < 0 || bones > MODEL_MAX_BONES)) {
                print_messagef("Warning: %d bones in '%.900s' (at most %d)", bones, name, MODEL_MAX_BONES);
                readable = false;
            }
        }
        Mesh *last = nullptr;
        for (int meshes = 0; readable; meshes++) {
            // Tested before the read, so the list never grows beyond MODEL_MAX_MESHES.
            if (meshes == MODEL_MAX_MESHES) {
                print_messagef("Warning: more than %d meshes in '%.900s': the rest are not read", MODEL_MAX_MESHES, name);
                break;
            }
            Mesh *m = model_read_mesh(s, name, bones);
            // A mesh that cannot be read ends the list; those before it are kept and returned.
            if (!m)
                break;
            if (!first)
                first = m;
            else
                last->next = m;
            last = m;
            // The head collects the flag of the whole list, so testing the first mesh tells
            // whether one of them is environment-mapped.
            first->environment |= m->environment;
        }
    } else {
        // The older form: one white rigid mesh without a header.
        int vertices, triangles;
        if (scan_record(s, STREAM_RECORD_BYTES, "%d %d", &vertices, &triangles) == 2 &&
            sizes_allowed(name, vertices, triangles)) {
            // Zero bones selects the rigid layout, with eight numbers per vertex and no weights.
            first = read_mesh_body(s, name, 0, vertices, triangles);
            if (first) {
                for (int i = 0; i < 4; i++)
                    first->colour[i] = 1.0f;
                first->shininess = 32.0f;
                mesh_compile(first, 1);
            }
        }
    }
    stream_close(s);
    return first;
}

// The text lies inside the mesh's own block, so the pointer is good only as long as the mesh is.
const char *model_name(const Mesh *model)
{
    return model ? model->name : nullptr;
}
