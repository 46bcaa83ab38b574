// Driver capabilities and the extension entry points.
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"

#include "platform/wexl_base.h"
#include "platform/wexl_window.h"

#include <cstdio>
#include <cstring>

// Asks the current context for its strings, derives the version and extension flags from them,
// then fetches the entry points by name. The results stay in two globals; a major version above 0
// is what switches the folder's GL calls on.
GlCapabilities g_gl_caps = {"NULL", "NULL", "NULL", "NULL", 0, 0, 0, 0, 0, 0, 0, 1};
GlProcs g_gl_procs;

const char *const k_gl_proc_names[GL_PROC_COUNT] = {
#define KV_GL_PROC_NAME(type, name) #name,
    KV_GL_PROCS(KV_GL_PROC_NAME)
#undef KV_GL_PROC_NAME
};

int gl_extension_listed(const char *extensions, const char *name)
{
    if (!extensions || !name || !*name)
        return 0;
    size_t n = strlen(name);
    // A hit inside a longer word is passed over: for GL_EXT_texture in "GL_EXT_texture3D
    // GL_EXT_texture" the first hit is followed by 3, so the search goes on one character later
    // and finds the second.
    for (const char *p = strstr(extensions, name); p; p = strstr(p + 1, name)) {
        bool starts = p == extensions || p[-1] == ' ';
        bool ends = p[n] == 0 || p[n] == ' ';
        if (starts && ends)
            return 1;
    }
    return 0;
}

void gl_parse_version(const char *version, int *major, int *minor)
{
    int a = 0, b = 0;
    // "2.1.0 x" gives 2 and 1, and "2" alone gives 2 and 0; text without a leading number gives 0
    // and 0.
    if (!version || sscanf(version, "%d.%d", &a, &b) < 1)
        a = b = 0;
    *major = a;
    *minor = b;
}

static const char *driver_string(GLenum which)
{
    const char *s = (const char *)glGetString(which);
    return s ? s : "NULL";
}

void gl_detect_capabilities()
{
    GlCapabilities &c = g_gl_caps;
    c.vendor = driver_string(GL_VENDOR);
    c.renderer = driver_string(GL_RENDERER);
    c.version = driver_string(GL_VERSION);
    // The raw pointer is kept for the searches below, where null means no extension, while the
    // stored string is never null and can be logged.
    const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
    c.extensions = extensions ? extensions : "NULL";
    gl_parse_version(c.version, &c.major_version, &c.minor_version);

    c.sgis_generate_mipmap = gl_extension_listed(extensions, "GL_SGIS_generate_mipmap");
    c.ext_framebuffer_object = gl_extension_listed(extensions, "GL_EXT_framebuffer_object");
    c.arb_multitexture = gl_extension_listed(extensions, "GL_ARB_multitexture");
    c.arb_fragment_shader = gl_extension_listed(extensions, "GL_ARB_fragment_shader");
    c.arb_vertex_shader = gl_extension_listed(extensions, "GL_ARB_vertex_shader");

    c.texture_units = 1;
    // The query belongs to the extension, so without it the count stays 1.
    if (c.arb_multitexture) {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        wexl_log("%d texture units\n", (int)units);
        c.texture_units = units;
    }

#define KV_GL_PROC_FETCH(type, name) g_gl_procs.name = (type)wexl_gl_proc_address(#name);
    KV_GL_PROCS(KV_GL_PROC_FETCH)
#undef KV_GL_PROC_FETCH
}
