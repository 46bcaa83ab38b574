// The GL extension entry points the program may call, fetched by name from the current context by
// gl_detect_capabilities: GL_ARB_multitexture, GL_EXT_framebuffer_object, GL_ARB_shader_objects and
// GL_ARB_vertex_shader. A pointer is null when the driver lacks it; the capability flags of
// g_gl_caps, not the pointers, decide what is called. Call them as g_gl_procs.glActiveTextureARB(...).
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

// Holds the list of entry points once, as macros that apply a caller's macro X to each pair of
// pointer type and function name. The struct of pointers, their count, the name table and the
// fetching code in gl_detect_capabilities are all expanded from it, so one new row reaches all
// four and their order cannot drift apart. Each row but the last of a group needs its closing
// backslash, and a // comment between rows would swallow the rows after it, because lines are
// joined before comments are removed. This first group has 34 rows, at positions 0 to 33 of the
// whole list.
#define KV_GL_PROCS_MULTITEXTURE(X)                                                                         \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB)                                                       \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB)                                           \
    X(PFNGLMULTITEXCOORD1DARBPROC, glMultiTexCoord1dARB)                                                   \
    X(PFNGLMULTITEXCOORD1DVARBPROC, glMultiTexCoord1dvARB)                                                 \
    X(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB)                                                   \
    X(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB)                                                 \
    X(PFNGLMULTITEXCOORD1IARBPROC, glMultiTexCoord1iARB)                                                   \
    X(PFNGLMULTITEXCOORD1IVARBPROC, glMultiTexCoord1ivARB)                                                 \
    X(PFNGLMULTITEXCOORD1SARBPROC, glMultiTexCoord1sARB)                                                   \
    X(PFNGLMULTITEXCOORD1SVARBPROC, glMultiTexCoord1svARB)                                                 \
    X(PFNGLMULTITEXCOORD2DARBPROC, glMultiTexCoord2dARB)                                                   \
    X(PFNGLMULTITEXCOORD2DVARBPROC, glMultiTexCoord2dvARB)                                                 \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB)                                                   \
    X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB)                                                 \
    X(PFNGLMULTITEXCOORD2IARBPROC, glMultiTexCoord2iARB)                                                   \
    X(PFNGLMULTITEXCOORD2IVARBPROC, glMultiTexCoord2ivARB)                                                 \
    X(PFNGLMULTITEXCOORD2SARBPROC, glMultiTexCoord2sARB)                                                   \
    X(PFNGLMULTITEXCOORD2SVARBPROC, glMultiTexCoord2svARB)                                                 \
    X(PFNGLMULTITEXCOORD3DARBPROC, glMultiTexCoord3dARB)                                                   \
    X(PFNGLMULTITEXCOORD3DVARBPROC, glMultiTexCoord3dvARB)                                                 \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB)                                                   \
    X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB)                                                 \
    X(PFNGLMULTITEXCOORD3IARBPROC, glMultiTexCoord3iARB)                                                   \
    X(PFNGLMULTITEXCOORD3IVARBPROC, glMultiTexCoord3ivARB)                                                 \
    X(PFNGLMULTITEXCOORD3SARBPROC, glMultiTexCoord3sARB)                                                   \
    X(PFNGLMULTITEXCOORD3SVARBPROC, glMultiTexCoord3svARB)                                                 \
    X(PFNGLMULTITEXCOORD4DARBPROC, glMultiTexCoord4dARB)                                                   \
    X(PFNGLMULTITEXCOORD4DVARBPROC, glMultiTexCoord4dvARB)                                                 \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB)                                                   \
    X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB)                                                 \
    X(PFNGLMULTITEXCOORD4IARBPROC, glMultiTexCoord4iARB)                                                   \
    X(PFNGLMULTITEXCOORD4IVARBPROC, glMultiTexCoord4ivARB)                                                 \
    X(PFNGLMULTITEXCOORD4SARBPROC, glMultiTexCoord4sARB)                                                   \
    X(PFNGLMULTITEXCOORD4SVARBPROC, glMultiTexCoord4svARB)

// These 17 rows take positions 34 to 50 and belong with the ext_framebuffer_object flag. That
// includes glGenerateMipmapEXT: sgis_generate_mipmap stands for a different extension, which works
// through a texture parameter and has no entry point here, so that flag says nothing about this
// pointer. The EXT ending is part of the name looked up. The later core functions without the
// ending are separate names and are not fetched, so a driver that has only those leaves these
// pointers null.
#define KV_GL_PROCS_FRAMEBUFFER(X)                                                                          \
    X(PFNGLISRENDERBUFFEREXTPROC, glIsRenderbufferEXT)                                                     \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT)                                                 \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT)                                           \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT)                                                 \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT)                                           \
    X(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, glGetRenderbufferParameterivEXT)                             \
    X(PFNGLISFRAMEBUFFEREXTPROC, glIsFramebufferEXT)                                                       \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT)                                                   \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT)                                             \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT)                                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT)                                     \
    X(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, glFramebufferTexture1DEXT)                                         \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT)                                         \
    X(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, glFramebufferTexture3DEXT)                                         \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT)                                   \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, glGetFramebufferAttachmentParameterivEXT)           \
    X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT)

// These 39 rows take positions 51 to 89. The capabilities hold no flag for this extension itself;
// the fragment and vertex shader extensions both build on it, and gfx_startup asks for
// arb_fragment_shader before it has any program built. Shaders and programs share one handle type
// in this interface, so glDeleteObjectARB and glGetObjectParameterivARB serve both, unlike the
// separate calls of core GL. Order matters to callers: uniform locations exist only after a
// successful link, and the glUniform calls write to the program in use, so glUseProgramObjectARB
// has to come before them.
#define KV_GL_PROCS_SHADER_OBJECTS(X)                                                                       \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB)                                                         \
    X(PFNGLGETHANDLEARBPROC, glGetHandleARB)                                                               \
    X(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB)                                                         \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB)                                             \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB)                                                         \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB)                                                       \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB)                                           \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB)                                                         \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB)                                                           \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB)                                                 \
    X(PFNGLVALIDATEPROGRAMARBPROC, glValidateProgramARB)                                                   \
    X(PFNGLUNIFORM1FARBPROC, glUniform1fARB)                                                               \
    X(PFNGLUNIFORM2FARBPROC, glUniform2fARB)                                                               \
    X(PFNGLUNIFORM3FARBPROC, glUniform3fARB)                                                               \
    X(PFNGLUNIFORM4FARBPROC, glUniform4fARB)                                                               \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB)                                                               \
    X(PFNGLUNIFORM2IARBPROC, glUniform2iARB)                                                               \
    X(PFNGLUNIFORM3IARBPROC, glUniform3iARB)                                                               \
    X(PFNGLUNIFORM4IARBPROC, glUniform4iARB)                                                               \
    X(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB)                                                             \
    X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB)                                                             \
    X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB)                                                             \
    X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB)                                                             \
    X(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB)                                                             \
    X(PFNGLUNIFORM2IVARBPROC, glUniform2ivARB)                                                             \
    X(PFNGLUNIFORM3IVARBPROC, glUniform3ivARB)                                                             \
    X(PFNGLUNIFORM4IVARBPROC, glUniform4ivARB)                                                             \
    X(PFNGLUNIFORMMATRIX2FVARBPROC, glUniformMatrix2fvARB)                                                 \
    X(PFNGLUNIFORMMATRIX3FVARBPROC, glUniformMatrix3fvARB)                                                 \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB)                                                 \
    X(PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB)                                         \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB)                                         \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB)                                                             \
    X(PFNGLGETATTACHEDOBJECTSARBPROC, glGetAttachedObjectsARB)                                             \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB)                                             \
    X(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB)                                                 \
    X(PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB)                                                         \
    X(PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB)                                                         \
    X(PFNGLGETSHADERSOURCEARBPROC, glGetShaderSourceARB)

// These 46 rows take positions 90 to 135, the end of the list, and belong with the
// arb_vertex_shader flag. The N in a name changes the value that arrives: a byte of 255 reaches
// the shader as 1.0 through glVertexAttrib4NubvARB but as 255.0 through glVertexAttrib4ubvARB.
// glBindAttribLocationARB takes effect at the next link of the program, so it must be called
// before glLinkProgramARB. An array given to glVertexAttribPointerARB is read only while
// glEnableVertexAttribArrayARB is in force for the same index; otherwise the attribute's current
// value is used.
#define KV_GL_PROCS_VERTEX_SHADER(X)                                                                        \
    X(PFNGLVERTEXATTRIB1DARBPROC, glVertexAttrib1dARB)                                                     \
    X(PFNGLVERTEXATTRIB1DVARBPROC, glVertexAttrib1dvARB)                                                   \
    X(PFNGLVERTEXATTRIB1FARBPROC, glVertexAttrib1fARB)                                                     \
    X(PFNGLVERTEXATTRIB1FVARBPROC, glVertexAttrib1fvARB)                                                   \
    X(PFNGLVERTEXATTRIB1SARBPROC, glVertexAttrib1sARB)                                                     \
    X(PFNGLVERTEXATTRIB1SVARBPROC, glVertexAttrib1svARB)                                                   \
    X(PFNGLVERTEXATTRIB2DARBPROC, glVertexAttrib2dARB)                                                     \
    X(PFNGLVERTEXATTRIB2DVARBPROC, glVertexAttrib2dvARB)                                                   \
    X(PFNGLVERTEXATTRIB2FARBPROC, glVertexAttrib2fARB)                                                     \
    X(PFNGLVERTEXATTRIB2FVARBPROC, glVertexAttrib2fvARB)                                                   \
    X(PFNGLVERTEXATTRIB2SARBPROC, glVertexAttrib2sARB)                                                     \
    X(PFNGLVERTEXATTRIB2SVARBPROC, glVertexAttrib2svARB)                                                   \
    X(PFNGLVERTEXATTRIB3DARBPROC, glVertexAttrib3dARB)                                                     \
    X(PFNGLVERTEXATTRIB3DVARBPROC, glVertexAttrib3dvARB)                                                   \
    X(PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB)                                                     \
    X(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB)                                                   \
    X(PFNGLVERTEXATTRIB3SARBPROC, glVertexAttrib3sARB)                                                     \
    X(PFNGLVERTEXATTRIB3SVARBPROC, glVertexAttrib3svARB)                                                   \
    X(PFNGLVERTEXATTRIB4NBVARBPROC, glVertexAttrib4NbvARB)                                                 \
    X(PFNGLVERTEXATTRIB4NIVARBPROC, glVertexAttrib4NivARB)                                                 \
    X(PFNGLVERTEXATTRIB4NSVARBPROC, glVertexAttrib4NsvARB)                                                 \
    X(PFNGLVERTEXATTRIB4NUBARBPROC, glVertexAttrib4NubARB)                                                 \
    X(PFNGLVERTEXATTRIB4NUBVARBPROC, glVertexAttrib4NubvARB)                                               \
    X(PFNGLVERTEXATTRIB4NUIVARBPROC, glVertexAttrib4NuivARB)                                               \
    X(PFNGLVERTEXATTRIB4NUSVARBPROC, glVertexAttrib4NusvARB)                                               \
    X(PFNGLVERTEXATTRIB4BVARBPROC, glVertexAttrib4bvARB)                                                   \
    X(PFNGLVERTEXATTRIB4DARBPROC, glVertexAttrib4dARB)                                                     \
    X(PFNGLVERTEXATTRIB4DVARBPROC, glVertexAttrib4dvARB)                                                   \
    X(PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB)                                                     \
    X(PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB)                                                   \
    X(PFNGLVERTEXATTRIB4IVARBPROC, glVertexAttrib4ivARB)                                                   \
    X(PFNGLVERTEXATTRIB4SARBPROC, glVertexAttrib4sARB)                                                     \
    X(PFNGLVERTEXATTRIB4SVARBPROC, glVertexAttrib4svARB)                                                   \
    X(PFNGLVERTEXATTRIB4UBVARBPROC, glVertexAttrib4ubvARB)                                                 \
    X(PFNGLVERTEXATTRIB4UIVARBPROC, glVertexAttrib4uivARB)                                                 \
    X(PFNGLVERTEXATTRIB4USVARBPROC, glVertexAttrib4usvARB)                                                 \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB)                                   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB)                                 \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB)                                             \
    X(PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB)                                                   \
    X(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB)                                               \
    X(PFNGLGETVERTEXATTRIBDVARBPROC, glGetVertexAttribdvARB)                                               \
    X(PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB)                                               \
    X(PFNGLGETVERTEXATTRIBIVARBPROC, glGetVertexAttribivARB)                                               \
    X(PFNGLGETVERTEXATTRIBPOINTERVARBPROC, glGetVertexAttribPointervARB)

// Joins the groups into the one list the expansions use; a new group that is not named here is
// neither declared, counted nor fetched. The order of the four lines sets the order of the
// struct's members and of the names. Nothing separates the rows, so X has to bring its own
// punctuation: the name table's macro ends in a comma, the member and fetch macros in a semicolon,
// and the counting macro yields a bare +1. X may ignore either argument, as the name table does
// with the type.
#define KV_GL_PROCS(X)                                                                                      \
    KV_GL_PROCS_MULTITEXTURE(X)                                                                             \
    KV_GL_PROCS_FRAMEBUFFER(X)                                                                              \
    KV_GL_PROCS_SHADER_OBJECTS(X)                                                                           \
    KV_GL_PROCS_VERTEX_SHADER(X)

// One pointer for each row and nothing else, so the value GlProcs{} has every pointer null;
// gfx_shutdown assigns it to drop all of them at once. A member carries the exact name of its GL
// function, which lets the fetching code use the same token both as the member to fill and, turned
// into a string, as the name to look up.
struct GlProcs {
// The first row becomes the member PFNGLACTIVETEXTUREARBPROC glActiveTextureARB. The types come
// from glext.h and include the calling convention, which on 32-bit Windows differs from the
// compiler's default; a hand-written type without it would compile with a cast and damage the
// stack when called.
#define KV_GL_PROC_MEMBER(type, name) type name;
    // The helper macro has to be defined before this expansion and is removed right after it, so
    // its name does not reach the files that include this header.
    KV_GL_PROCS(KV_GL_PROC_MEMBER)
#undef KV_GL_PROC_MEMBER
};
// The pointers are null from program start, as static storage is zeroed, until
// gl_detect_capabilities fills them, and null again after gfx_shutdown. They belong to the context
// that was current when they were fetched: on Windows another context may have other addresses, so
// detection has to run again after a new one is made. A pointer that is not null proves little,
// since some systems return an address even for a function the driver lacks; hence callers go by
// the flags.
extern GlProcs g_gl_procs;

// An enumerator is a compile-time constant that needs no storage, so it can be the bound of the
// array declared below in every file that includes this header.
enum {
// Both arguments are dropped: each row counts as one, whatever its type or name.
#define KV_GL_PROC_COUNT_ONE(type, name) +1
    // Expands to 0 +1 +1 and so on, one step for each row: 34 + 17 + 39 + 46 = 136. The leading 0
    // keeps the expression valid even for an empty list. As the name table is expanded from the
    // same rows, it fills its array exactly, with valid indices 0 to 135; index 34, for example,
    // is glIsRenderbufferEXT, the first row of the second group.
    GL_PROC_COUNT = 0 KV_GL_PROCS(KV_GL_PROC_COUNT_ONE),
#undef KV_GL_PROC_COUNT_ONE
};

// The names of the entry points, in the order of GlProcs.
extern const char *const k_gl_proc_names[GL_PROC_COUNT];
