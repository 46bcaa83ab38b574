// Uploading mip chains as GL textures: wrapping, filters, border colour, optional compression, and
// the texture-memory count.
#include "gfx/image.h"

#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/texture.h"

#include <cstdlib>

// Creates a texture and sends the packed levels one after another, adding their bytes to
// g_texture_memory. Unless UPLOAD_BASE_ONLY is set, pixels must hold every level down to 1 x 1
// with no gaps. The caller keeps the pixels and owns the returned texture name; the 2D binding is
// left at 0, not at what it was before.
unsigned texture_upload_chain(const unsigned char *pixels, int w, int h, int depth, int flags)
{
    bool compress = (flags & UPLOAD_COMPRESS) && g_gl_caps.major_version > 1;
    GLenum format = depth == 4 ? GL_RGBA : GL_RGB;
    GLenum internal = format;
    if (compress)
        internal = depth == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;

    GLuint tid = 0;
    glGenTextures(1, &tid);
    glBindTexture(GL_TEXTURE_2D, tid);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & UPLOAD_REPEAT_S) ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & UPLOAD_REPEAT_T) ? GL_REPEAT : GL_CLAMP);
    // Empties the error queue, so that the check below sees only whether GL_CLAMP_TO_EDGE was
    // refused.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!(flags & UPLOAD_REPEAT_S))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!(flags & UPLOAD_REPEAT_T))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    bool base_only = (flags & UPLOAD_BASE_ONLY) != 0;
    GLint min_filter;
    // A refused edge clamp selects nearest filtering. With both repeat flags set no clamp was
    // tried, so the linear filters are used.
    if (glGetError() != GL_NO_ERROR)
        min_filter = base_only ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        min_filter = base_only ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    float border[4];
    image_border_colour(pixels, w, h, depth, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    GLint old_alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // rows of small levels are not padded
    const unsigned char *level = pixels;
    int lw = w, lh = h;
    // Runs until both sides reach 0, a side that gets there first counting as 1: 8 x 2 gives 8 x
    // 2, 4 x 1, 2 x 1 and 1 x 1.
    for (int L = 0; lw > 0 || lh > 0; L++) {
        int sw = lw > 0 ? lw : 1, sh = lh > 0 ? lh : 1;
        glTexImage2D(GL_TEXTURE_2D, L, (GLint)internal, sw, sh, 0, format, GL_UNSIGNED_BYTE, level);
        uint32_t bytes = (uint32_t)sw * (uint32_t)sh * (uint32_t)depth;
        if (compress) {
            // Only a level the driver really compressed has a compressed size to ask for.
            GLint compressed = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, L, GL_TEXTURE_COMPRESSED_ARB, &compressed);
            if (compressed) {
                GLint size = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_2D, L, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
                if (size > 0)
                    bytes = (uint32_t)size;
            }
        }
        g_texture_memory.bytes += bytes;
        if (base_only)
            break;
        // Steps by the size of the source level, never by the compressed size counted above.
        level += (size_t)sw * sh * depth;
        lw /= 2;
        lh /= 2;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, old_alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tid;
}

unsigned texture_upload(const unsigned char *pixels, int w, int h, int depth)
{
    return texture_upload_chain(pixels, w, h, depth, 0);
}

unsigned texture_upload_single_level(const unsigned char *pixels, int w, int h, int depth)
{
    return texture_upload_chain(pixels, w, h, depth, UPLOAD_BASE_ONLY);
}

unsigned texture_upload_fitted(const unsigned char *pixels, int w, int h, int depth, int drop, int flags)
{
    if (image_is_power_of_two(w) && image_is_power_of_two(h)) {
        // Each dropped level needs both sides above 128: 512 x 256 with drop 2 loses one level and
        // stops at 256 x 128.
        for (int i = 0; i < drop && w > 128 && h > 128; i++) {
            pixels += (size_t)w * h * depth;
            w /= 2;
            h /= 2;
        }
        return texture_upload_chain(pixels, w, h, depth, flags);
    }
    // Rounds each side up to a power of two, so 300 x 200 becomes 512 x 256.
    int W = 1, H = 1;
    while (W < w)
        W *= 2;
    while (H < h)
        H *= 2;
    unsigned char *copy = image_resample_chain(pixels, w, h, depth, W, H);
    // Recurses only once, since W and H are now powers of two; drop therefore counts from the
    // enlarged size.
    unsigned tid = texture_upload_fitted(copy, W, H, depth, drop, flags);
    // The copy can go because glTexImage2D has already taken its data.
    free(copy);
    return tid;
}
