// Models: ".qm" files read into mesh lists, a case-tolerant cache with generations, "_lod" levels of
// detail chosen by distance, lit, glowing and environment-mapped drawing through display lists,
// vertex arrays or immediate mode, skinning on the graphics processor or here, tangents, and the
// "mesh2" text export.
//
// Matrices: a model rotation is 9 floats row by row (model to world). Bone rotations are 3 x 3
// matrices stored column by column (row m, column n at index 3n + m); a vertex bound to bone b moves to
// R_b (v - centre_b) + translation_b. Main thread only; drawing and loading need the GL context when
// one is in use (without one, meshes simply get no display lists).
#pragma once
#include <cstdint>

struct Stream;

enum {
    MODEL_MAX_BONES = 10,           // what the skinning programs hold
    MODEL_MAX_INFLUENCES = 4,       // bone influences per vertex
    MODEL_MAX_VERTICES = 1 << 18,   // per mesh; larger counts in a file are refused
    MODEL_MAX_TRIANGLES = 1 << 19,  // per mesh
    MODEL_MAX_MESHES = 256,         // per file; the rest of a longer file is not read
};

// Shininess values that mark the two special kinds of mesh.
#define MESH_SHININESS_ENVIRONMENT (-1.0f)
#define MESH_SHININESS_GLOW (-2.0f)

// One mesh: a single allocation holding this header, the arrays and the name. A model is its first
// mesh; further meshes of the same level follow through next; the levels of detail hang off the first
// mesh through next_level in ascending switch distance.
struct Mesh {
    const char *name;   // the file name the model was loaded under
    Mesh *next;         // next mesh of the same level
    int generation;     // model generation when loaded or last looked up (first mesh)
    int environment;    // environment-mapped; on a file's first mesh: any mesh of the file is
    unsigned display_list;
    int vertex_count;
    int triangle_count;
    int bone_count;     // 0 = rigid
    float colour[4];    // lit: specular (a = 1); glowing: glow colour; environment: tint, a = strength
    float shininess;    // -1 environment-mapped, -2 glowing, else the specular exponent
    // 3 floats per vertex; a skinned mesh holds the drawn vertices first and the bind pose after them.
    float *positions;
    float *normals;
    float *tangents;
    float *texcoords;      // 2 floats per vertex, v already flipped (1 - the file's v)
    float *weights;        // 4 per vertex, skinned meshes only
    int32_t *bone_indices; // 4 per vertex, skinned meshes only
    int32_t *triangles;    // 3 vertex indices each
    float switch_distance; // where this level takes over (0 on the base level)
    Mesh *next_level;
};

// The current model generation; the race start advances it when the track changes. Generation 0
// marks models kept for the whole run.
extern int g_model_generation;

// The track lighting that drawing restores after a glowing mesh (global ambient, light 0 ambient);
// set by the track loader. Starts at (0.2, 0.2, 0.2) and (0, 0, 0).
struct ModelLighting {
    float global_ambient[3];
    float ambient[3];
};
extern ModelLighting g_model_lighting;

// --- Loading and the cache ---

// The cached model of that name (exact name, else ignoring case with a warning), else read and cached
// with its levels of detail ("@" names). Null when the file is missing or unreadable (no message).
Mesh *model_load(const char *name);
// One file into a mesh list, without the cache. Null when it does not read.
Mesh *model_read_file(const char *name);
// One mesh from the stream; null when it does not read (the stream is left where reading stopped).
Mesh *model_read_mesh(Stream *stream, const char *name, int bone_count);
const char *model_name(const Mesh *model);
// 1 when the reflections setting is on and the model has environment-mapped meshes.
int model_has_reflection(const Mesh *model);
// Frees every cached model whose generation is neither 0 nor the current one.
void model_collect_old();
// Frees a chain of levels (each level with its meshes), or a mesh and the meshes after it, deleting
// their display lists.
void model_free_lods(Mesh *level);
void mesh_free_chain(Mesh *mesh);
// The number of cached models, and the i-th (null outside).
int model_cache_count();
Mesh *model_cache_at(int i);
// Frees every cached model and empties the cache (tests and shutdown).
void model_cache_clear();

// --- Levels of detail ---

// The level drawn for a camera at distance d: the last level after the base whose switch distance,
// less bias, is 0 or less or is reached by d x scale; the walk stops at the first level not taken.
Mesh *model_choose_level(Mesh *model, float distance, float bias, float scale);

// --- Geometry on the main processor ---

// Moves the drawn half of a skinned mesh to the pose given by the bones. Does nothing when shaders
// are on or the bone count differs from the mesh's.
void mesh_skin(Mesh *mesh, const float *centres, const float *translations, const float *rotations,
               int bone_count);
// The same without the shader check (the CPU path itself).
void mesh_skin_cpu(Mesh *mesh, const float *centres, const float *translations, const float *rotations,
                   int bone_count);
// Per-vertex tangents from the texture coordinates; a skinned mesh copies them into its bind pose.
void mesh_compute_tangents(Mesh *mesh);
// The angular environment-map coordinates of every vertex into the texture-coordinate array, for a
// model at position with rotation (row by row) seen from eye.
void mesh_environment_coords(Mesh *mesh, const float *eye, const float *position, const float *rotation);
// One reflected direction w (unit length or not) to its angular-map coordinate: straight up is the
// centre, straight down the rim. A direction without horizontal part maps along +s.
void environment_coord(const float *w, float *st);

// Writes the mesh's current arrays as a "mesh2" block.
void model_write_pov_mesh(const Mesh *mesh, Stream *stream);

// --- Drawing (needs the GL context) ---

// The caller has set the model-view matrix to the model's place; position (3 floats) serves the
// level choice, eye and rotation the reflections. Bone arrays as described above.
void model_draw_skinned(Mesh *model, const float *eye, const float *position, const float *rotation,
                        const float *centres, const float *translations, const float *rotations, int bone_count);
void model_draw(Mesh *model, const float *eye, const float *position, const float *rotation);
void model_draw_reflection_skinned(Mesh *model, const float *eye, const float *position,
                                   const float *rotation, const float *centres, const float *translations,
                                   const float *rotations, int bone_count);
void model_draw_reflection(Mesh *model, const float *eye, const float *position, const float *rotation);
// One mesh with the draw counters.
void mesh_draw(Mesh *mesh);
void mesh_draw_arrays(const Mesh *mesh);
void mesh_draw_immediate(const Mesh *mesh);
// Every triangle as a line loop of its three positions.
void model_draw_outline(const Mesh *mesh);
// Compiles the mesh's display list when a GL context is in use and the mesh may keep one (always when
// force is set). Called by the reader.
void mesh_compile(Mesh *mesh, int force);
// Deletes the mesh's display list, if any.
void mesh_release_gl(Mesh *mesh);
