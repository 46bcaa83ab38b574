// Building, switching and feeding the shader programs.
#include "gfx/shader.h"

#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/render_stats.h"
#include "platform/wexl_base.h"

#include <cstdlib>

// Locations start at -1 because 0 is a valid uniform location; for the program and shader handles
// 0 means none.
ShaderPrograms g_shader_programs = {
    0, {0}, {0}, {0}, {-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1},
};

// Writes an object's info log when the driver has one.
static void log_status(GLhandleARB object, const char *what, const char *name)
{
    // Stays 0 if the query writes nothing, which then counts as having no log.
    GLint length = 0;
    g_gl_procs.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 1)
        return;
    char *text = (char *)malloc((size_t)length + 1);
    if (!text)
        return;
    GLsizei got = 0;
    g_gl_procs.glGetInfoLogARB(object, length, &got, text);
    // The count from the driver is checked before it serves as an index. A count equal to length
    // still fits, since one byte more was allocated.
    text[got >= 0 && got <= length ? got : 0] = 0;
    wexl_log("%s for %s:\n%s\n", what, name, text);
    free(text);
}

// Returns 1 when the shader compiled. The log is written before the status is asked for, so
// warnings of a successful compile show up too.
static int compile(GLhandleARB shader, const char *source, const char *what, const char *name)
{
    const GLcharARB *text = source;
    // Without an array of lengths GL reads the source up to its terminating zero.
    g_gl_procs.glShaderSourceARB(shader, 1, &text, nullptr);
    g_gl_procs.glCompileShaderARB(shader);
    log_status(shader, what, name);
    GLint ok = 0;
    g_gl_procs.glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    return ok != 0;
}

// Handles are stored through the pointers as soon as they exist. The cleanup after a failure works
// on g_shader_programs, so the pointers have to lead into that table for this program's objects to
// be released.
int shader_build_program(unsigned *program, unsigned *vertex, unsigned *fragment, const char *vertex_source,
                         const char *fragment_source, const char *name)
{
    const GlProcs &gl = g_gl_procs;
    *vertex = gl.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    *fragment = gl.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    // The fragment shader is not compiled when the vertex shader failed, but both objects exist by
    // then and both are deleted.
    if (compile(*vertex, vertex_source, "vertex shader status", name) &&
        compile(*fragment, fragment_source, "fragment shader status", name)) {
        *program = gl.glCreateProgramObjectARB();
        gl.glAttachObjectARB(*program, *vertex);
        gl.glAttachObjectARB(*program, *fragment);
        gl.glLinkProgramARB(*program);
        log_status(*program, "link status", name);
        GLint ok = 0;
        gl.glGetObjectParameterivARB(*program, GL_OBJECT_LINK_STATUS_ARB, &ok);
        if (ok)
            return 1;
    }
    delete_shader_programs();
    return 0;
}

void delete_shader_programs()
{
    ShaderPrograms &p = g_shader_programs;
    const GlProcs &gl = g_gl_procs;
    // Goes back to fixed function first: GL merely marks a program for deletion while it is in
    // use.
    if (p.current != 0 && gl.glUseProgramObjectARB) {
        gl.glUseProgramObjectARB(0);
        p.current = 0;
    }
    for (int s = 0; s < SHADER_SLOTS; s++) {
        // Detached before deletion, because a shader still attached to a program lives on until it
        // is detached. Empty handles are skipped and handles are zeroed at the end, so a
        // half-built table or a second call is fine.
        if (p.program[s] && p.vertex[s])
            gl.glDetachObjectARB(p.program[s], p.vertex[s]);
        if (p.program[s] && p.fragment[s])
            gl.glDetachObjectARB(p.program[s], p.fragment[s]);
        if (p.vertex[s])
            gl.glDeleteObjectARB(p.vertex[s]);
        if (p.fragment[s])
            gl.glDeleteObjectARB(p.fragment[s]);
        if (p.program[s])
            gl.glDeleteObjectARB(p.program[s]);
        p.program[s] = p.vertex[s] = p.fragment[s] = 0;
    }
}

// A uniform is set on the program in use, hence the switch to the slot and back to fixed function.
// The location is -1 when the linked program has no such active sampler, and nothing is set then.
static void bind_sampler(int slot, const char *sampler, int unit)
{
    shader_use(slot);
    GLint location = g_gl_procs.glGetUniformLocationARB(g_shader_programs.program[slot], sampler);
    if (location != -1)
        g_gl_procs.glUniform1iARB(location, unit);
    shader_use(SHADER_FIXED);
}

int shader_init_programs()
{
    if (!g_gl_caps.arb_vertex_shader || !g_gl_caps.arb_fragment_shader)
        return 0;
    ShaderPrograms &p = g_shader_programs;
    // Locations belong to one linked program, so those of an earlier build must not be used with
    // the new one.
    for (int s = 0; s < SHADER_SLOTS; s++) {
        p.program[s] = p.vertex[s] = p.fragment[s] = 0;
        p.nbones_location[s] = p.bone_c_location[s] = p.bone_t_location[s] = p.bone_r_location[s] = -1;
    }
    p.envmat_location[0] = p.envmat_location[1] = -1;
    for (int s = 1; s < SHADER_SLOTS; s++) {
        const ShaderSource *src = shader_source(s);
        // The failed build has already deleted the programs of the earlier slots as well.
        if (!shader_build_program(&p.program[s], &p.vertex[s], &p.fragment[s], src->vertex, src->fragment,
                                  src->name))
            return 0;
    }
    // Samplers not named here keep GLSL's initial value, texture unit 0.
    bind_sampler(SHADER_NORM_LIT, "nmap", 1);
    bind_sampler(SHADER_NORM_ENV, "nmap", 1);
    bind_sampler(SHADER_NORM_SPEC_LIT, "nmap", 1);
    bind_sampler(SHADER_NORM_SPEC_LIT, "smap", 2);
    bind_sampler(SHADER_TERRAIN_NORMALS, "base", 1);
    bind_sampler(SHADER_TERRAIN, "nmap", 1);
    bind_sampler(SHADER_TERRAIN, "smap", 2);
    return 1;
}

void shader_use(int slot)
{
    ShaderPrograms &p = g_shader_programs;
    // Asking again for the current slot costs no GL call and is not counted. This holds only while
    // programs are switched through this function, since GL itself is not queried.
    if (slot < 0 || slot >= SHADER_SLOTS || slot == p.current)
        return;
    p.current = slot;
    if (g_gl_procs.glUseProgramObjectARB)
        g_gl_procs.glUseProgramObjectARB(slot == 0 ? 0 : p.program[slot]);
    g_render_stats.shader_switches++;
}

void shader_set_env_matrix(const float m[9])
{
    float columns[9];
    for (int r = 0; r < 3; r++) {
        // Turns rows into columns, as the upload below asks GL for no transposing: m[1], row 0
        // column 1, lands in columns[3].
        for (int c = 0; c < 3; c++)
            columns[c * 3 + r] = m[r * 3 + c];
    }
    static const int slots[2] = {SHADER_ENV, SHADER_NORM_ENV};
    ShaderPrograms &p = g_shader_programs;
    for (int i = 0; i < 2; i++) {
        shader_use(slots[i]);
        // Looked up on first use and then kept. If the program has no such uniform the value stays
        // -1, the lookup is repeated on the next call, and GL ignores the upload.
        if (p.envmat_location[i] == -1)
            p.envmat_location[i] = g_gl_procs.glGetUniformLocationARB(p.program[slots[i]], "envmat");
        g_gl_procs.glUniformMatrix3fvARB(p.envmat_location[i], 1, GL_FALSE, columns);
    }
    shader_use(SHADER_FIXED);
}

void shader_set_bone_uniforms(int n, const float *centres, const float *translations, const float *rotations)
{
    ShaderPrograms &p = g_shader_programs;
    int s = p.current;
    if (s <= 0 || s >= SHADER_SLOTS)
        return;
    const GlProcs &gl = g_gl_procs;
    // The location of nbones stands for all four: they are looked up together, once per slot.
    if (p.nbones_location[s] == -1) {
        p.nbones_location[s] = gl.glGetUniformLocationARB(p.program[s], "nbones");
        p.bone_c_location[s] = gl.glGetUniformLocationARB(p.program[s], "bone_c");
        p.bone_t_location[s] = gl.glGetUniformLocationARB(p.program[s], "bone_t");
        p.bone_r_location[s] = gl.glGetUniformLocationARB(p.program[s], "bone_r");
    }
    // Limits the count to the shader's arrays: 12 becomes 10, and a negative count becomes 0. The
    // caller's arrays must hold 3, 3 and 9 floats per bone.
    if (n > SHADER_MAX_BONES)
        n = SHADER_MAX_BONES;
    if (n < 0)
        n = 0;
    // Sent for 0 too, because a program keeps its uniforms and would otherwise go on using the
    // bone count of the mesh drawn before.
    gl.glUniform1iARB(p.nbones_location[s], n);
    if (n > 0) {
        gl.glUniform3fvARB(p.bone_c_location[s], n, centres);
        gl.glUniform3fvARB(p.bone_t_location[s], n, translations);
        gl.glUniformMatrix3fvARB(p.bone_r_location[s], n, GL_FALSE, rotations);
    }
}

unsigned shader_program_handle(int slot)
{
    // A slot that has not been built gives 0 as well, since its handle is 0.
    return slot >= 1 && slot < SHADER_SLOTS ? g_shader_programs.program[slot] : 0;
}
