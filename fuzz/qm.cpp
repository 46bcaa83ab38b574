// The ".qm" model reader over arbitrary bytes: whatever reads as meshes is then skinned with
// identity bones, given environment coordinates and written out as a "mesh2" block.
#include "core/core.h"
#include "core/stream.h"
#include "fuzz/fuzz_support.h"
#include "gfx/model.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Each input overwrites one file in the private folder and is read back as a chain of meshes
// linked by next. Every mesh has its bone count and triangle indices checked before it is skinned,
// mapped and written to /dev/null, and the chain is freed at the end. A broken promise aborts.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_make_folder("qm");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_make_folder("qm") + "/m.qm";
    fuzz_write_file(path, data, size);
    message_ring_clear();
    Mesh *model = model_read_file(path.c_str());
    float centres[3 * MODEL_MAX_BONES] = {}, translations[3 * MODEL_MAX_BONES] = {};
    float rotations[9 * MODEL_MAX_BONES];
    // Entries 0, 4 and 8 of each nine are the diagonal, where k % 4 is 0, so every bone gets an
    // identity matrix.
    for (int b = 0; b < MODEL_MAX_BONES; b++)
        for (int k = 0; k < 9; k++)
            rotations[b * 9 + k] = k % 4 == 0 ? 1.0f : 0.0f;
    const float eye[3] = {0, 0, 0}, position[3] = {0, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Stream *out = stream_open("/dev/null", "wb");
    for (Mesh *m = model; m; m = m->next) {
        // Must precede skinning: the bone arrays above hold only MODEL_MAX_BONES entries.
        if (m->bone_count < 0 || m->bone_count > MODEL_MAX_BONES)
            abort();
        for (int i = 0; i < m->triangle_count * 3; i++)
            if (m->triangles[i] < 0 || m->triangles[i] >= m->vertex_count)
                abort();
        mesh_skin_cpu(m, centres, translations, rotations, m->bone_count);
        mesh_environment_coords(m, eye, position, rotation);
        // Two floats per vertex, checked once the environment coordinates are computed.
        for (int i = 0; i < m->vertex_count * 2; i++)
            if (!std::isfinite(m->texcoords[i]))
                abort();
        if (out)
            model_write_pov_mesh(m, out);
    }
    if (out)
        stream_close(out);
    mesh_free_chain(model);
    return 0;
}
