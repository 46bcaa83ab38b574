// Bitmap fonts cut from pictures by marker pixels, text measuring, batched text drawing with ANSI
// colour escapes, and the software text painter used for number plates.
//
// Text space: a line is 1 unit high, x advances by the glyph advances, the first line spans y = 0..1
// and each line feed moves down by 1. The caller places and scales it with the model-view matrix.
// Main thread only; drawing needs the GL context.
#pragma once
#include <cstdint>

enum {
    FONT_GLYPHS = 256,
    TEXT_BATCH_QUADS = 256, // quads collected before one indexed draw
    TEXT_MAX_ESCAPE_PARAMETERS = 64,
};

// Text flags of text_draw_flags.
enum {
    TEXT_PALETTE_MASK = 15, // palette index while TEXT_CALLER_COLOUR is clear
    TEXT_BRIGHT = 8,        // bold: the bright half of the palette, or the caller's colour + 0.25
    TEXT_CALLER_COLOUR = 16,
    TEXT_SHADOW = 32,     // shadow pass: codes 30..37 are ignored, 40..47 are used instead
    TEXT_NO_ESCAPES = 64, // escape sequences are skipped without effect
};

struct Font {
    unsigned texture;      // GL texture of the glyph picture, 0 = none
    unsigned char *pixels; // RGBA picture with its mip levels; null once uploaded, or when loading failed
    int width, height;     // base level size in pixels
    float glyphs[FONT_GLYPHS][4]; // left, top, right, bottom in texture space; all 0 when missing
    float advances[FONT_GLYPHS];  // glyph width / height: the advance in line heights; 2/3 when missing
};

extern Font g_font_main;               // all text drawing (texture uploaded, pixels freed)
extern Font g_font_numbers;            // number-plate digits (pixels kept)
extern Font g_font_numbers_condensed;  // narrower digits for long numbers (pixels kept)

// The 16 colours selected by escape codes, ANSI order.
extern const float k_text_palette[16][3];

// The charset of the main font: the 94 printable ASCII characters '!'..'~' in code order.
extern const char k_font_main_charset[];

// Loading.
void font_load_all();
// Fills font from an RGBA picture read through the file layer. "Can't open font '...'" on failure.
void font_load(Font *font, const char *name, const char *charset);
// Clears font to its empty state: no texture, no pixels, empty glyphs, advances 2/3.
void font_clear(Font *font);
// Cuts the glyphs of charset out of an RGBA picture (base level, rows from the top) by its marker
// pixels and clears the markers to transparent white. The font takes pixels over; font_load builds the
// mip levels after it, so the buffer must have room for the whole chain (font_chain_bytes).
void font_layout(Font *font, unsigned char *pixels, int width, int height, const char *charset);
// Bytes of an RGBA mip chain for a picture of width x height.
int font_chain_bytes(int width, int height);

// Measuring. Escape sequences take no width; a tab moves to the next multiple of 8 space advances; a
// carriage return or line feed restarts at 0. The width of the text's last line in the given font.
float font_text_width(const Font *font, const char *text);
float text_width(const char *text); // in the main font

// The byte after the escape sequence that starts at p (p points at the ESC byte): an optional '[',
// then every byte up to and including the first in 64..126. A text that ends inside the sequence
// gives its terminating zero.
const char *text_skip_escape(const char *p);

// Where text_emit_quads delivers its batches: n quads, 4 vertices each (3 floats), 4 texture
// coordinates (2 floats), 4 colours (4 floats), 6 indices.
typedef void (*TextQuadSink)(int n, const float *vertices, const float *texcoords, const uint32_t *indices,
                             const float *colours, void *user);
// Lays the text out in the main font with the escape handling of text_draw_flags and hands the quads
// to sink in batches of at most TEXT_BATCH_QUADS. No GL calls.
void text_emit_quads(float r, float g, float b, float a, const char *text, int flags, TextQuadSink sink,
                     void *user);

// Drawing at the origin of text space. Nothing happens (and no GL state changes) when the text is only
// white space or the main font has no texture. Leaves blending, 2-D texturing, modulation and the font
// texture set.
void text_draw_flags(float r, float g, float b, float a, const char *text, int flags);
void text_draw(float r, float g, float b, float a, const char *text);
void text_draw_white(const char *text);
// A black copy at half the alpha, moved by (+1/16, -1/16), under the text.
void text_draw_shadowed(float r, float g, float b, float a, const char *text);
void text_draw_shadowed_grey(const char *text);
// Centred between x0 and x1; right-aligned to end at x.
void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char *text);
void text_draw_centered_shadowed(float r, float g, float b, float a, float x0, float x1, const char *text);
void text_draw_right_shadowed(float r, float g, float b, float a, float x, const char *text);
// n quads from client-side arrays as indexed triangles; the three arrays are enabled for the call only.
void draw_quad_batch(int n, const float *vertices, const float *texcoords, const uint32_t *indices,
                     const float *colours);

// Paints a number text centred into an RGBA image (rows from the top) with the number digits, switching
// to the condensed digits when the text is wider than 9/8 of the image. Tint r, g, b, a in 0..1.
void text_render_to_image(unsigned char *pixels, int width, int height, float r, float g, float b, float a,
                          const char *text);
