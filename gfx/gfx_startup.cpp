// The gfx folder's start-up and shut-down.
#include "gfx/gfx_startup.h"

#include "core/core.h"
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/shader.h"
#include "platform/wexl_base.h"

// Fits the drawing options to the driver. Detection comes first, since the log, the shader
// decision and gl_in_use read what it stored; a failed start goes through gfx_shutdown and so
// leaves the same empty state as a normal end.
int gfx_startup()
{
    gl_detect_capabilities();
    if (g_gl_caps.major_version <= 0) {
        gfx_shutdown();
        print_message("gfx_startup: no GL context is current");
        return 0;
    }
    wexl_log("GL_VENDOR: %s\n", g_gl_caps.vendor);
    wexl_log("GL_RENDERER: %s\n", g_gl_caps.renderer);
    wexl_log("GL_VERSION: %s\n", g_gl_caps.version);
    wexl_log("GL_EXTENSIONS: %s\n", g_gl_caps.extensions);
    RunOptions &o = g_run_options;
    // The option can only be lowered here: with 2 texture units it becomes 0 and no program is
    // built.
    o.shaders_on = o.shaders_on && g_gl_caps.arb_fragment_shader && g_gl_caps.texture_units >= 4;
    if (o.shaders_on)
        o.shaders_on = shader_init_programs();
    if (!o.shaders_on)
        o.normal_mapping = 0;
    return 1;
}

void gfx_shutdown()
{
    // The programs must go before the entry points are cleared below.
    if (g_gl_caps.major_version > 0)
        delete_shader_programs();
    g_gl_caps = GlCapabilities{"NULL", "NULL", "NULL", "NULL", 0, 0, 0, 0, 0, 0, 0, 1};
    g_gl_procs = GlProcs{};
}
