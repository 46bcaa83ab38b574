// Mesh geometry on the main processor: tangents, skinning, environment-map coordinates and the choice
// of the level of detail.
#include "core/globals.h"
#include "gfx/model.h"

#include <cmath>
#include <cstring>

namespace {

// Computes per-vertex data on the main processor and picks the level of detail. Skinned meshes
// keep two halves in their position, normal and tangent arrays: the bind pose in the second is the
// source, the drawn vertices in the first are the result. Tangents are built from positions and
// texture coordinates and copied into the bind half, which must happen before skinning can carry
// them along. Environment coordinates come from the drawn half and overwrite the texture
// coordinates.
const float k_tiny = 1.0f / 1048576.0f; // 2^-20

inline void sub(const float *a, const float *b, float *out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

inline void cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline float dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Normalises v; a zero vector becomes fallback.
inline void normalise_or(float *v, float fx, float fy, float fz)
{
    float len = std::sqrt(dot(v, v));
    // A length that is NaN or has overflowed to infinity takes the fallback too.
    if (len > 0.0f && std::isfinite(len)) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    } else {
        v[0] = fx;
        v[1] = fy;
        v[2] = fz;
    }
}

} // namespace

// Sums one tangent per triangle into its three corners, then normalises the sums. It reads the
// first half of the positions, so a skinned mesh must hold its bind pose there when this is
// called.
void mesh_compute_tangents(Mesh *mesh)
{
    const int n = mesh->vertex_count;
    float *tangents = mesh->tangents;
    memset(tangents, 0, (size_t)n * 3 * sizeof(float));
    const float *p = mesh->positions;
    const float *uv = mesh->texcoords;
    for (int t = 0; t < mesh->triangle_count; t++) {
        const int32_t *tri = mesh->triangles + t * 3;
        const int i0 = tri[0], i1 = tri[1], i2 = tri[2];
        float e1[3], e2[3];
        sub(p + i1 * 3, p + i0 * 3, e1);
        sub(p + i2 * 3, p + i0 * 3, e2);
        const float du1 = uv[i1 * 2] - uv[i0 * 2], dv1 = uv[i1 * 2 + 1] - uv[i0 * 2 + 1];
        const float du2 = uv[i2 * 2] - uv[i0 * 2], dv2 = uv[i2 * 2 + 1] - uv[i0 * 2 + 1];
        // This is twice the signed area of the triangle in texture space, negative where the
        // mapping is mirrored. Corners at (0,0), (1,0), (0,1) give 1, and the tangent is then
        // simply e1.
        const float det = du1 * dv2 - du2 * dv1;
        float tan[3];
        // Below the threshold the texture coordinates give no usable direction, and dividing by
        // det would blow up.
        if (std::fabs(det) >= k_tiny) {
            float bit[3];
            for (int k = 0; k < 3; k++) {
                // Solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B for T and B.
                tan[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
                bit[k] = (e2[k] * du1 - e1[k] * du2) / det;
            }
            float tb[3], face[3];
            cross(tan, bit, tb);
            cross(e1, e2, face);
            // The dot product has the sign of det, so a mirrored mapping gets its tangent
            // reversed. With corners at (0,0), (0,1), (1,0), det is -1, the solution is e2 and the
            // stored tangent -e2.
            if (!(dot(tb, face) > 0.0f))
                for (int k = 0; k < 3; k++)
                    tan[k] = -tan[k];
        } else {
            const float l1 = dot(e1, e1), l2 = dot(e2, e2);
            const float *longer = l2 >= l1 ? e2 : e1;
            const float len = std::sqrt(l2 >= l1 ? l2 : l1);
            if (len > 0.0f) {
                // The longer edge stands in for the tangent, scaled so small that it hardly
                // disturbs proper tangents at shared vertices but still gives a direction where
                // there are none.
                for (int k = 0; k < 3; k++)
                    tan[k] = longer[k] / len * k_tiny;
            } else {
                tan[0] = k_tiny;
                tan[1] = 0.0f;
                tan[2] = 0.0f;
            }
        }
        for (int k = 0; k < 3; k++) {
            tangents[i0 * 3 + k] += tan[k];
            tangents[i1 * 3 + k] += tan[k];
            tangents[i2 * 3 + k] += tan[k];
        }
    }
    // A vertex that no triangle uses has no direction of its own; it gets +x.
    for (int v = 0; v < n; v++)
        normalise_or(tangents + v * 3, 1.0f, 0.0f, 0.0f);
    // The skinning source is the bind half, so it needs the finished tangents.
    if (mesh->bone_count > 0)
        memcpy(tangents + (size_t)n * 3, tangents, (size_t)n * 3 * sizeof(float));
}

void mesh_skin_cpu(Mesh *mesh, const float *centres, const float *translations, const float *rotations,
                   int bone_count)
{
    // A mesh without bones has no second half to read, and a differing count means the pose
    // belongs to another skeleton.
    if (mesh->bone_count <= 0 || bone_count != mesh->bone_count)
        return;
    const int n = mesh->vertex_count;
    float *positions = mesh->positions, *normals = mesh->normals, *tangents = mesh->tangents;
    for (int v = 0; v < n; v++) {
        // With 100 vertices, vertex 7 is read from entry 107 and written to entry 7. The source is
        // never written here, so each call starts from the bind pose and errors do not build up.
        const float *bp = positions + (size_t)(n + v) * 3;
        const float *bn = normals + (size_t)(n + v) * 3;
        const float *bt = tangents + (size_t)(n + v) * 3;
        float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0, tx = 0, ty = 0, tz = 0;
        const float *w = mesh->weights + v * 4;
        const int32_t *index = mesh->bone_indices + v * 4;
        for (int i = 0; i < MODEL_MAX_INFLUENCES; i++) {
            const int b = index[i];
            const float wi = w[i];
            // Written as a negation so that a NaN weight is skipped along with zero and negative
            // ones; a bad bone index is skipped before it can read outside the arrays.
            if (!(wi > 0.0f) || b < 0 || b >= bone_count)
                continue;
            const float *r = rotations + b * 9; // column by column
            const float *c = centres + b * 3, *t = translations + b * 3;
            const float dx = bp[0] - c[0], dy = bp[1] - c[1], dz = bp[2] - c[2];
            // Weights are not rescaled, so they should sum to 1: weights 0.75 and 0.25 on bones
            // that put x at 4 and 8 give 5. A vertex with every influence skipped lands at the
            // origin.
            px += wi * (r[0] * dx + r[3] * dy + r[6] * dz + t[0]);
            py += wi * (r[1] * dx + r[4] * dy + r[7] * dz + t[1]);
            pz += wi * (r[2] * dx + r[5] * dy + r[8] * dz + t[2]);
            // Normals and tangents are directions, so they are only rotated, without centre or
            // translation.
            nx += wi * (r[0] * bn[0] + r[3] * bn[1] + r[6] * bn[2]);
            ny += wi * (r[1] * bn[0] + r[4] * bn[1] + r[7] * bn[2]);
            nz += wi * (r[2] * bn[0] + r[5] * bn[1] + r[8] * bn[2]);
            tx += wi * (r[0] * bt[0] + r[3] * bt[1] + r[6] * bt[2]);
            ty += wi * (r[1] * bt[0] + r[4] * bt[1] + r[7] * bt[2]);
            tz += wi * (r[2] * bt[0] + r[5] * bt[1] + r[8] * bt[2]);
        }
        float nor[3] = {nx, ny, nz}, tan[3] = {tx, ty, tz};
        // A blend of differently rotated unit vectors is shorter than 1, and opposite ones can
        // cancel, hence the fallback.
        normalise_or(nor, 0.0f, 1.0f, 0.0f);
        normalise_or(tan, 1.0f, 0.0f, 0.0f);
        float *dp = positions + v * 3, *dn = normals + v * 3, *dt = tangents + v * 3;
        dp[0] = px;
        dp[1] = py;
        dp[2] = pz;
        dn[0] = nor[0];
        dn[1] = nor[1];
        dn[2] = nor[2];
        dt[0] = tan[0];
        dt[1] = tan[1];
        dt[2] = tan[2];
    }
}

void mesh_skin(Mesh *mesh, const float *centres, const float *translations, const float *rotations,
               int bone_count)
{
    if (g_run_options.shaders_on)
        return;
    mesh_skin_cpu(mesh, centres, translations, rotations, bone_count);
}

void environment_coord(const float *w, float *st)
{
    float v[3] = {w[0], w[1], w[2]};
    normalise_or(v, 0.0f, 1.0f, 0.0f);
    // Rounding can push the component just past 1, where acos would return NaN.
    float y = v[1] < -1.0f ? -1.0f : (v[1] > 1.0f ? 1.0f : v[1]);
    // The angle from straight up, 0 to pi, becomes a radius of 0 to 0.5; a horizontal direction
    // gets 0.25.
    const float radius = std::acos(y) * 0.15915494309189535f; // 1 / (2 pi)
    const float h = std::sqrt(v[0] * v[0] + v[2] * v[2]);
    if (h > 0.0f) {
        // The direction (1, 0, 0) gives (0.75, 0.5).
        st[0] = v[0] / h * radius + 0.5f;
        st[1] = v[2] / h * radius + 0.5f;
    } else {
        // Dividing by h is impossible here: straight up gives (0.5, 0.5) and straight down (1,
        // 0.5).
        st[0] = radius + 0.5f;
        st[1] = 0.5f;
    }
}

void mesh_environment_coords(Mesh *mesh, const float *eye, const float *position, const float *rotation)
{
    const float *r = rotation;
    float d[3];
    sub(position, eye, d);
    // Rᵀ (position - eye): the eye offset in model coordinates.
    float offset[3];
    for (int j = 0; j < 3; j++)
        offset[j] = r[j] * d[0] + r[3 + j] * d[1] + r[6 + j] * d[2];
    for (int i = 0; i < mesh->vertex_count; i++) {
        const float *p = mesh->positions + i * 3;
        const float *n = mesh->normals + i * 3;
        // This is the vector from the eye to the vertex in model coordinates, which spares
        // rotating every position and normal into the world.
        float v[3] = {p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]};
        const float vn = 2.0f * dot(v, n);
        // The mirror formula needs unit normals, while v may have any length: v = (0, -2, 0) on n
        // = (0, 1, 0) gives (0, 2, 0).
        const float refl[3] = {v[0] - vn * n[0], v[1] - vn * n[1], v[2] - vn * n[2]};
        float w[3];
        // The reflected direction is turned back to world coordinates, so the reflection stays
        // fixed to the surroundings when the model turns.
        for (int k = 0; k < 3; k++)
            w[k] = r[k * 3] * refl[0] + r[k * 3 + 1] * refl[1] + r[k * 3 + 2] * refl[2];
        environment_coord(w, mesh->texcoords + i * 2);
    }
}

Mesh *model_choose_level(Mesh *model, float distance, float bias, float scale)
{
    Mesh *chosen = model;
    if (!model)
        return nullptr;
    const float reach = distance * scale;
    // Stopping early relies on levels being in ascending switch distance.
    for (Mesh *level = model->next_level; level; level = level->next_level) {
        const float at = level->switch_distance - bias;
        // With switches at 8 and 32, bias 0 and scale 1, distance 20 takes the first level and
        // stops at the second. A bias of 8 makes the first level apply at any distance.
        if (!(at <= 0.0f || reach * reach >= at * at))
            break;
        chosen = level;
    }
    return chosen;
}
