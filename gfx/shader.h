// The seven GLSL programs in numbered slots: five for models (lit, environment-mapped, normal-mapped,
// normal-mapped environment, normal- and specular-mapped) and two for the terrain. Skinning on the
// graphics processor takes up to SHADER_MAX_BONES bones and four influences per vertex:
// texture-coordinate set 0 carries the surface coordinates, set 1 the tangent, set 2 four bone
// weights and set 3 four bone indices. Main thread only, inside the GL context.
#pragma once

enum ShaderSlot {
    SHADER_FIXED = 0,
    SHADER_LIT = 1,
    SHADER_ENV = 2,
    SHADER_NORM_LIT = 3,
    SHADER_NORM_ENV = 4,
    SHADER_NORM_SPEC_LIT = 5,
    SHADER_TERRAIN_NORMALS = 6,
    SHADER_TERRAIN = 7,
    SHADER_SLOTS = 8,
    SHADER_MAX_BONES = 10,
};

struct ShaderPrograms {
    int current;                     // the slot last made current
    unsigned program[SHADER_SLOTS];  // slot 0 is always 0 (fixed function)
    unsigned vertex[SHADER_SLOTS];
    unsigned fragment[SHADER_SLOTS];
    int nbones_location[SHADER_SLOTS]; // -1 until looked up
    int bone_c_location[SHADER_SLOTS];
    int bone_t_location[SHADER_SLOTS];
    int bone_r_location[SHADER_SLOTS];
    int envmat_location[2];          // slots 2 and 4; -1 until looked up
};
extern ShaderPrograms g_shader_programs;

// The sources of a slot (1..7) and its name for the log; null outside.
struct ShaderSource {
    const char *name;
    const char *vertex;
    const char *fragment;
};
const ShaderSource *shader_source(int slot);

// Builds slots 1 to 7 and binds their samplers; 1 when all were built, else 0 with everything deleted.
int shader_init_programs();
// Compiles and links one program, logging the driver's info logs. On failure every program and
// shader object of every slot is deleted and 0 returned.
int shader_build_program(unsigned *program, unsigned *vertex, unsigned *fragment, const char *vertex_source,
                         const char *fragment_source, const char *name);
// Makes a slot current; a slot outside 0..7 or already current changes nothing. Real switches are
// counted in g_render_stats.shader_switches.
void shader_use(int slot);
// Loads the 3 x 3 matrix m (row by row) as "envmat" into slots 2 and 4, then makes slot 0 current.
void shader_set_env_matrix(const float m[9]);
// Loads n bones into the current program (nothing while slot 0 is current): centres and translations
// as n vec3, rotations as n 3 x 3 matrices stored column by column. n = 0 draws rigidly.
void shader_set_bone_uniforms(int n, const float *centres, const float *translations, const float *rotations);
// The program of slot 1..7, else 0.
unsigned shader_program_handle(int slot);
// Detaches and deletes every shader and program and clears the handles.
void delete_shader_programs();
