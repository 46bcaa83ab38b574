// The frame loop's whole-frame GL calls.
#include "gfx/frame_gl.h"

#include "gfx/gl_caps.h"
#include "gfx/gl_funcs_internal.h"

// Sends the GL calls that concern a whole frame, each behind gl_in_use. The setup leaves its state
// in the context, so later gl_frame_clear calls fill with the clear colour set here.
void gl_frame_setup(int flat_shading)
{
    if (!gl_in_use())
        return;
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flat_shading)
        glShadeModel(GL_FLAT);
}

void gl_frame_clear()
{
    if (gl_in_use())
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int gl_frame_read_back(int width, int height, unsigned char *out)
{
    if (!gl_in_use() || width <= 0 || height <= 0 || !out)
        return 0;
    glReadBuffer(GL_BACK);
    // Rows must follow each other without padding: at GL's default alignment of 4, a 5 pixel row
    // of 15 bytes would take 16 and run past out.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, out);
    return 1;
}

void gl_frame_finish()
{
    if (gl_in_use())
        glFinish();
}
