// The ground's block targets (frame buffer and copy, or a framebuffer object) and the framebuffer and
// texture housekeeping of the ground loader.
#include "gfx/frame_gl.h"
#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/ground_gl.h"

namespace {

// Tests the entry points that binding a target needs. Creating, deleting and mipmap building use
// further pointers, which their callers test themselves.
bool framebuffers()
{
    return gl_in_use() && g_gl_caps.ext_framebuffer_object && g_gl_procs.glBindFramebufferEXT &&
           g_gl_procs.glFramebufferTexture2DEXT && g_gl_procs.glCheckFramebufferStatusEXT;
}

} // namespace

int gl_ground_begin_target(unsigned framebuffer, unsigned texture, int T, unsigned *status)
{
    if (status)
        *status = 0;
    if (!gl_in_use())
        return 0;
    // Keeps the flat passes from being rejected by old depth values or leaving new ones.
    // gl_ground_finish_target turns the writes back on, but not the depth test.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, T, T);
    if (framebuffer) {
        // A result of 0 with status 0 means that framebuffer objects cannot be used here; a
        // non-zero status means that this one was found incomplete.
        if (!framebuffers()) {
            if (status)
                *status = 0;
            return 0;
        }
        g_gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        g_gl_procs.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        GLenum s = g_gl_procs.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (s != GL_FRAMEBUFFER_COMPLETE_EXT) {
            if (status)
                *status = s;
            // Drawing into an incomplete framebuffer is a GL error, so the window's frame buffer
            // is bound again before the failure is reported.
            g_gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            return 0;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is 0.5 away and reaches 0.5 to each side, so at twice that distance the view
    // reaches 1.0. A quad from -1 to 1 at z = -1 therefore fills the T x T viewport exactly.
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return 1;
}

void gl_ground_finish_target(int framebuffer_object, unsigned texture, int T, int mipmaps)
{
    if (!gl_in_use())
        return;
    if (framebuffer_object) {
        if (framebuffers())
            g_gl_procs.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Rendering changed level 0 alone, so the smaller levels are rebuilt from it here.
        if (mipmaps && g_gl_procs.glGenerateMipmapEXT && g_gl_caps.ext_framebuffer_object)
            g_gl_procs.glGenerateMipmapEXT(GL_TEXTURE_2D);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        // The copy starts at the frame buffer's lower left corner, where the viewport placed the
        // picture. It replaces texels without allocating, so level 0 must already exist with sides
        // of at least T.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, T, T);
    }
    glDepthMask(GL_TRUE);
}

void gl_ground_wait()
{
    gl_frame_finish();
}

unsigned gl_ground_create_framebuffer()
{
    if (!framebuffers() || !g_gl_procs.glGenFramebuffersEXT)
        return 0;
    // Stays 0 when the driver makes no object, which gives callers the same failure value as the
    // missing extension.
    GLuint fb = 0;
    g_gl_procs.glGenFramebuffersEXT(1, &fb);
    return fb;
}

void gl_ground_delete_framebuffer(unsigned framebuffer)
{
    if (!framebuffer || !framebuffers() || !g_gl_procs.glDeleteFramebuffersEXT)
        return;
    GLuint fb = framebuffer;
    g_gl_procs.glDeleteFramebuffersEXT(1, &fb);
}

void gl_ground_delete_texture(unsigned texture)
{
    if (!texture || !gl_in_use())
        return;
    GLuint tid = texture;
    glDeleteTextures(1, &tid);
}

void gl_ground_placeholder_filter(unsigned texture, int render_mode, int mipmaps)
{
    if (!texture || !gl_in_use())
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint filter = GL_LINEAR;
    // A mipmap filter needs a full set of levels, or the texture counts as incomplete. In mode 3
    // gl_ground_finish_target can build them; mode 1 sets the filter alone and leaves the levels
    // to the caller.
    if (mipmaps && render_mode == 3 && g_gl_caps.ext_framebuffer_object) {
        filter = GL_LINEAR_MIPMAP_LINEAR;
    } else if (mipmaps && render_mode == 2 && g_gl_caps.sgis_generate_mipmap) {
        // From here on the driver rebuilds the smaller levels whenever level 0 is written, so this
        // has to be set before the picture is copied in.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        filter = GL_LINEAR_MIPMAP_LINEAR;
    } else if (mipmaps && render_mode == 1) {
        filter = GL_LINEAR_MIPMAP_LINEAR;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void gl_ground_replace_rgb(unsigned texture, int width, int height, const uint8_t *rgb)
{
    if (!texture || !rgb || width < 1 || height < 1 || !gl_in_use())
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows follow each other without padding: a row of 3 RGB texels takes 9 bytes, where GL's
    // default alignment of 4 would step 12 and skew the picture. The setting stays in force after
    // the call.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindTexture(GL_TEXTURE_2D, 0);
}
