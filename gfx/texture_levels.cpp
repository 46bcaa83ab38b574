// Replacing the levels of an existing texture with glTexSubImage2D.
#include "gfx/texture_levels.h"

#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"

#include <cstddef>

// Sends a tightly packed mip chain, largest level first, into storage the texture must already
// have, since glTexSubImage2D allocates none.
int texture_replace_levels(unsigned tid, const unsigned char *pixels, int w, int h, int depth, int levels)
{
    if (g_gl_caps.major_version <= 0 || !tid || !pixels || (depth != 3 && depth != 4) || !image_size_ok(w, h))
        return 0;
    GLenum format = depth == 4 ? GL_RGBA : GL_RGB;
    GLint old_alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_alignment);
    // Rows carry no padding: a 3-pixel RGB row is 9 bytes, which an alignment of 4 would step over
    // as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, tid);
    for (int level = 0; level < levels; level++) {
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
        // The chain ends at 1x1, so a larger levels count stops here instead of reading past it.
        if (w == 1 && h == 1)
            break;
        pixels += (size_t)w * (size_t)h * (size_t)depth;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, old_alignment);
    return 1;
}
