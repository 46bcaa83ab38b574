// Extension lists are searched by whole words; versions are read as "%d.%d".
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks the text handling behind the GL detection and the table of entry point names, without a
// GL context. A name counts as listed only when blanks or the ends of the list surround it, and
// the search has to go on after a longer name that merely begins with it.
TEST(GlCaps, ExtensionsMatchOnlyWholeWords)
{
    struct Case {
        const char *list;
        int present;
    } cases[] = {
        {"GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture GL_EXT_x", 1},
        {"GL_EXT_x GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_extra GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_extra", 0},
        {"XGL_ARB_multitexture", 0},
        {"XGL_ARB_multitexture GL_ARB_multitexturex", 0},
        {"GL_EXT_a  GL_ARB_multitexture ", 1},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gl_extension_listed(c.list, "GL_ARB_multitexture"), c.present) << (c.list ? c.list : "null");
}

TEST(GlCaps, VersionNumbersComeFromTheLeadingDigits)
{
    // Both numbers start at -1, so the zeros are written by the parser: "3" gives minor 0, and
    // "NULL", which has no digits, gives 0 and 0.
    struct Case {
        const char *version;
        int major, minor;
    } cases[] = {
        {"2.1.2 NVIDIA 169.12", 2, 1},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"1.4", 1, 4},
        {"3", 3, 0},
        {"NULL", 0, 0},
    };
    for (const Case &c : cases) {
        int major = -1, minor = -1;
        gl_parse_version(c.version, &major, &minor);
        EXPECT_EQ(major, c.major) << c.version;
        EXPECT_EQ(minor, c.minor) << c.version;
    }
}

TEST(GlCaps, TheEntryPointTableHoldsEveryFunctionOfTheFourExtensions)
{
    EXPECT_EQ(GL_PROC_COUNT, 136);
    // The record is exactly 136 function pointers with nothing between them, one for each name.
    EXPECT_EQ(sizeof(GlProcs), 136 * sizeof(void (*)()));
    EXPECT_STREQ(k_gl_proc_names[0], "glActiveTextureARB");
    EXPECT_STREQ(k_gl_proc_names[GL_PROC_COUNT - 1], "glGetVertexAttribPointervARB");
    // Compares each pair of names once, since a repeated name would leave two slots with the same
    // function.
    for (int i = 0; i < GL_PROC_COUNT; i++)
        for (int j = i + 1; j < GL_PROC_COUNT; j++)
            ASSERT_STRNE(k_gl_proc_names[i], k_gl_proc_names[j]);
    // Before detection the record holds the placeholders.
    EXPECT_STREQ(g_gl_caps.vendor, "NULL");
    EXPECT_EQ(g_gl_caps.texture_units, 1);
}
