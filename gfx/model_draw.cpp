// Model drawing: display lists, vertex arrays and immediate mode; the lit pass with glowing meshes and
// the environment-mapped pass; bone uniforms for skinning on the graphics processor.
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/model.h"
#include "gfx/render_stats.h"
#include "gfx/shader.h"

#include <cmath>

// Sends meshes to GL in two passes over one chosen level of detail. The lit pass sets material
// state per mesh and ends at the first environment-mapped mesh; the reflection pass draws only
// environment-mapped ones. In both, bone uniforms are set once per model, then each mesh is
// skinned if it has bones to follow, counted and sent through its display list, immediate mode or
// vertex arrays. With shaders on and multitexturing present, tangents, weights and bone indices
// travel as extra texture coordinates.
static bool multitexture()
{
    return g_gl_caps.arb_multitexture && g_gl_procs.glClientActiveTextureARB && g_gl_procs.glMultiTexCoord3fvARB;
}

void mesh_compile(Mesh *mesh, int force)
{
    if (!gl_in_use() || mesh->display_list)
        return;
    // A list freezes the vertex data it was compiled from. Without shaders, skinning rewrites
    // positions and the reflection pass rewrites texture coordinates, so such meshes must be sent
    // from their arrays to show the changes. With shaders on neither rewrite happens, and any mesh
    // may keep a list.
    const bool keeps = force || g_run_options.shaders_on || (mesh->bone_count == 0 && mesh->shininess >= 0.0f);
    if (!keeps)
        return;
    GLuint list = glGenLists(1);
    // glGenLists returns 0 on failure; the mesh then has no list and is drawn from its arrays.
    if (!list)
        return;
    glNewList(list, GL_COMPILE);
    // GL reads the arrays while compiling, so the list holds copies of the vertices. Whether it
    // includes tangents and weights is settled by the shader setting at this moment.
    mesh_draw_arrays(mesh);
    glEndList();
    mesh->display_list = list;
}

void mesh_release_gl(Mesh *mesh)
{
    if (mesh->display_list && gl_in_use())
        glDeleteLists(mesh->display_list, 1);
    // The handle is cleared even without a context, so nobody calls a list that is gone and the
    // mesh can be compiled again.
    mesh->display_list = 0;
}

void mesh_draw_arrays(const Mesh *mesh)
{
    const bool extra = g_run_options.shaders_on && multitexture();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh->positions);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, mesh->normals);
    // glTexCoordPointer and the texture-coordinate client state act on the selected client unit,
    // so unit 0 is selected explicitly before its pointer is set.
    if (multitexture())
        g_gl_procs.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh->texcoords);
    if (extra) {
        g_gl_procs.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, mesh->tangents);
        // Rigid meshes have no weights or indices, so units 2 and 3 are left alone for them.
        if (mesh->bone_count > 0) {
            g_gl_procs.glClientActiveTextureARB(GL_TEXTURE2_ARB);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(4, GL_FLOAT, 0, mesh->weights);
            g_gl_procs.glClientActiveTextureARB(GL_TEXTURE3_ARB);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(4, GL_INT, 0, mesh->bone_indices);
        }
    }
    glDrawElements(GL_TRIANGLES, mesh->triangle_count * 3, GL_UNSIGNED_INT, mesh->triangles);
    // Every extra unit is switched off again and unit 0 selected last. An array left enabled would
    // make a later draw read this mesh's memory, perhaps after it was freed.
    if (extra) {
        if (mesh->bone_count > 0) {
            g_gl_procs.glClientActiveTextureARB(GL_TEXTURE3_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            g_gl_procs.glClientActiveTextureARB(GL_TEXTURE2_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        g_gl_procs.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (multitexture())
        g_gl_procs.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void mesh_draw_immediate(const Mesh *mesh)
{
    // This path needs the two four-component entry points as well, so it can drop the extra
    // attributes where the array path sends them.
    const bool extra = g_run_options.shaders_on && multitexture() && g_gl_procs.glMultiTexCoord4fvARB &&
                       g_gl_procs.glMultiTexCoord4ivARB;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < mesh->triangle_count * 3; i++) {
        const int v = mesh->triangles[i];
        if (extra) {
            g_gl_procs.glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, mesh->tangents + v * 3);
            if (mesh->bone_count > 0) {
                g_gl_procs.glMultiTexCoord4fvARB(GL_TEXTURE2_ARB, mesh->weights + v * 4);
                g_gl_procs.glMultiTexCoord4ivARB(GL_TEXTURE3_ARB, mesh->bone_indices + v * 4);
            }
        }
        glNormal3fv(mesh->normals + v * 3);
        glTexCoord2fv(mesh->texcoords + v * 2);
        // The position must come last: glVertex emits the vertex with the normal and texture
        // coordinates current at that time.
        glVertex3fv(mesh->positions + v * 3);
    }
    glEnd();
}

// The lit pass's way of sending a mesh: its list, else immediate mode when asked for, else arrays.
static void send(const Mesh *mesh)
{
    if (mesh->display_list)
        glCallList(mesh->display_list);
    else if (g_run_options.immediate_mode)
        mesh_draw_immediate(mesh);
    else
        mesh_draw_arrays(mesh);
}

static void count(const Mesh *mesh)
{
    // These are the vertices stored in the mesh, not the three per triangle that immediate mode
    // submits.
    g_render_stats.model_vertices += mesh->vertex_count;
    g_render_stats.model_triangles += mesh->triangle_count;
}

void mesh_draw(Mesh *mesh)
{
    count(mesh);
    send(mesh);
}

static Mesh *level_for(Mesh *model, const float *position)
{
    // Distance is measured from the listener, not from the eye passed to the draw functions, so
    // both passes pick the same level for the same position.
    const float *eye = g_listener.position;
    const float d[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return model_choose_level(model, distance, g_run_options.lod_bias, g_run_options.lod_scale);
}

static void set_rgba(GLfloat *out, float r, float g, float b, float a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

void model_draw_skinned(Mesh *model, const float *, const float *position, const float *, const float *centres,
                        const float *translations, const float *rotations, int bone_count)
{
    if (!model)
        return;
    Mesh *level = level_for(model, position);
    shader_set_bone_uniforms(bone_count, centres, translations, rotations);
    GLfloat v[4];
    for (Mesh *m = level; m; m = m->next) {
        // The mesh's own kind decides: on a file's first mesh the environment flag speaks for the
        // whole file.
        if (m->shininess == MESH_SHININESS_ENVIRONMENT)
            break;
        const bool glowing = m->shininess == MESH_SHININESS_GLOW;
        if (glowing) {
            // With global ambient, diffuse and specular all black, light 0's ambient term is left
            // to carry the glow colour.
            set_rgba(v, 0, 0, 0, 1);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
            glLightfv(GL_LIGHT0, GL_AMBIENT, m->colour);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, v);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);
        } else {
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->colour);
            // GL takes exponents of 0..128.
            const float e = m->shininess < 0.125f ? 0.125f : (m->shininess > 128.0f ? 128.0f : m->shininess);
            // An exponent of 0 is sent as 0.125 and one of 500 as 128. GL rejects values above 128
            // and would keep the previous mesh's exponent.
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, e);
        }
        // Skinning has to precede the send, which reads the arrays it rewrites.
        if (bone_count > 0)
            mesh_skin(m, centres, translations, rotations, bone_count);
        count(m);
        send(m);
        // Diffuse and both ambients must be put back because the lit branch does not set them.
        // Specular and shininess need no restoring, as each mesh sets its own.
        if (glowing) {
            const ModelLighting &l = g_model_lighting;
            set_rgba(v, l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
            set_rgba(v, l.ambient[0], l.ambient[1], l.ambient[2], 1);
            glLightfv(GL_LIGHT0, GL_AMBIENT, v);
            set_rgba(v, 1, 1, 1, 1);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, v);
        }
    }
}

void model_draw(Mesh *model, const float *eye, const float *position, const float *rotation)
{
    // A bone count of 0 keeps the skinning step from touching the null arrays.
    model_draw_skinned(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_reflection_skinned(Mesh *model, const float *eye, const float *position, const float *rotation,
                                   const float *centres, const float *translations, const float *rotations,
                                   int bone_count)
{
    if (!model)
        return;
    Mesh *level = level_for(model, position);
    shader_set_bone_uniforms(bone_count, centres, translations, rotations);
    for (Mesh *m = level; m; m = m->next) {
        if (m->shininess != MESH_SHININESS_ENVIRONMENT)
            continue;
        // The coordinates replace the mesh's texture coordinates and depend on the eye, so they
        // are computed anew for each draw. With shaders on the stored coordinates stay untouched.
        if (!g_run_options.shaders_on)
            mesh_environment_coords(m, eye, position, rotation);
        const float a = m->colour[3];
        // Strength scales the tint, while alpha stays 1: strength 0.5 with red 0.8 gives red 0.4.
        glColor4f(a * m->colour[0], a * m->colour[1], a * m->colour[2], 1.0f);
        if (bone_count > 0)
            mesh_skin(m, centres, translations, rotations, bone_count);
        count(m);
        send(m);
    }
}

void model_draw_reflection(Mesh *model, const float *eye, const float *position, const float *rotation)
{
    model_draw_reflection_skinned(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_outline(const Mesh *mesh)
{
    for (int t = 0; t < mesh->triangle_count; t++) {
        // A line loop closes on its own first vertex, so each triangle needs its own begin and
        // end. Edges shared by two triangles are drawn twice.
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; k++)
            glVertex3fv(mesh->positions + mesh->triangles[t * 3 + k] * 3);
        glEnd();
    }
}
