// Text drawing through GL: quads in batches from client-side arrays, and the shadowed, centred and
// right-aligned forms.
#include "gfx/font.h"
#include "gfx/gl_funcs_internal.h"

// Draws text as textured quads in the main font. The public forms all lead to text_draw_flags,
// which sets the blend and texture state and lets text_emit_quads pass finished batches to
// draw_batch. Shadowed forms draw the dark copy first so that the text covers it, and aligned
// forms shift the current matrix inside a push and pop, so the modelview matrix has to be
// selected. Blending and texturing stay enabled afterwards.
static const float k_shadow_offset = 1.0f / 16.0f;

void draw_quad_batch(int n, const float *vertices, const float *texcoords, const uint32_t *indices,
                     const float *colours)
{
    if (n <= 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    glColorPointer(4, GL_FLOAT, 0, colours);
    // n counts quads, each being two triangles: 2 quads read 12 indices.
    glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, indices);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

static void draw_batch(int n, const float *vertices, const float *texcoords, const uint32_t *indices,
                       const float *colours, void *)
{
    draw_quad_batch(n, vertices, texcoords, indices, colours);
}

static bool only_white_space(const char *text)
{
    // Codes 9 to 13 and the space count as white; an empty text does too.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (!(*p == ' ' || (*p >= '\t' && *p <= '\r')))
            return false;
    return true;
}

void text_draw_flags(float r, float g, float b, float a, const char *text, int flags)
{
    // The null test has to come first, because only_white_space reads the text.
    if (!text || only_white_space(text) || !g_font_main.texture)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, g_font_main.texture);
    text_emit_quads(r, g, b, a, text, flags, draw_batch, nullptr);
}

void text_draw(float r, float g, float b, float a, const char *text)
{
    text_draw_flags(r, g, b, a, text, TEXT_CALLER_COLOUR);
}

void text_draw_white(const char *text)
{
    text_draw_flags(1.0f, 1.0f, 1.0f, 1.0f, text, TEXT_CALLER_COLOUR);
}

// The black copy under a text, at half the text's alpha.
static void draw_shadow(float a, const char *text)
{
    glPushMatrix();
    // Right and down by 1/16 of a text unit.
    glTranslatef(k_shadow_offset, -k_shadow_offset, 0.0f);
    text_draw_flags(0.0f, 0.0f, 0.0f, a * 0.5f, text, TEXT_CALLER_COLOUR | TEXT_SHADOW);
    glPopMatrix();
}

void text_draw_shadowed(float r, float g, float b, float a, const char *text)
{
    draw_shadow(a, text);
    text_draw_flags(r, g, b, a, text, TEXT_CALLER_COLOUR);
}

void text_draw_shadowed_grey(const char *text)
{
    draw_shadow(1.0f, text);
    text_draw_flags(0.75f, 0.75f, 0.75f, 1.0f, text, TEXT_CALLER_COLOUR);
}

void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char *text)
{
    glPushMatrix();
    // Half the spare room goes to the left: a text 4 wide between 0 and 10 starts at 3. One 14
    // wide starts at -2 and overhangs both sides equally.
    glTranslatef(x0 + (x1 - x0 - text_width(text)) * 0.5f, 0.0f, 0.0f);
    text_draw_flags(r, g, b, a, text, TEXT_CALLER_COLOUR);
    glPopMatrix();
}

void text_draw_centered_shadowed(float r, float g, float b, float a, float x0, float x1, const char *text)
{
    glPushMatrix();
    glTranslatef(x0 + (x1 - x0 - text_width(text)) * 0.5f, 0.0f, 0.0f);
    text_draw_shadowed(r, g, b, a, text);
    glPopMatrix();
}

void text_draw_right_shadowed(float r, float g, float b, float a, float x, const char *text)
{
    glPushMatrix();
    glTranslatef(x - text_width(text), 0.0f, 0.0f);
    text_draw_shadowed(r, g, b, a, text);
    glPopMatrix();
}
