// What the OpenGL driver offers: its strings, version, the extensions the program uses and the
// number of texture units. Filled once after the context is made; main thread only.
#pragma once

struct GlCapabilities {
    const char *extensions; // the driver's strings, or the literal "NULL" when it gives none
    const char *version;
    const char *renderer;
    const char *vendor;
    int minor_version;
    int major_version;
    int arb_multitexture; // 1 when present
    int arb_vertex_shader;
    int arb_fragment_shader;
    int sgis_generate_mipmap;
    int ext_framebuffer_object;
    int texture_units; // 1 until detection
};
extern GlCapabilities g_gl_caps;

// True once gl_detect_capabilities found a context. The GL calls of the folder do nothing before
// that (tools, tests without a window): nothing is sent to GL.
inline bool gl_in_use()
{
    return g_gl_caps.major_version > 0;
}

// Fills g_gl_caps and fetches every entry point of g_gl_procs ((gl_funcs_internal.h)).
void gl_detect_capabilities();
// 1 when name occurs in extensions as a whole blank-separated word; 0 for a null list.
int gl_extension_listed(const char *extensions, const char *name);
// Major and minor version from a version string ("%d.%d"); 0 for what cannot be read.
void gl_parse_version(const char *version, int *major, int *minor);
