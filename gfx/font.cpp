// Fonts: the glyph layout cut from a picture by marker pixels, text measuring, escape sequences and the
// quad layout that text drawing sends to GL.
#include "gfx/font.h"

#include <cmath>
#include <cstring>

// Glyph cells cut once from a marked picture drive both measuring and layout. font_layout fills a
// Font's texture rectangles and advances; font_text_width and text_emit_quads then walk a text
// byte by byte with the same tab, line-break and escape rules, so a line measures as wide as it is
// laid out. text_emit_quads also tracks colour state from the escapes and gathers quads in one
// shared static batch, which it passes to the caller's sink whenever it fills and once more at the
// end. The main font must be laid out before text is measured or emitted with it.
Font g_font_main;
Font g_font_numbers;
Font g_font_numbers_condensed;

// The index is the colour code's last digit, plus 8 when bright: code 31 picks entry 1, and entry
// 9 with bold. Entry 8 is black like entry 0, so bold black stays black.
const float k_text_palette[16][3] = {
    {0, 0, 0},          {0.75f, 0, 0},      {0, 0.75f, 0},      {0.75f, 0.75f, 0},
    {0, 0, 0.75f},      {0.75f, 0, 0.75f},  {0, 0.75f, 0.75f},  {0.75f, 0.75f, 0.75f},
    {0, 0, 0},          {1, 0, 0},          {0, 1, 0},          {1, 1, 0},
    {0, 0, 1},          {1, 0, 1},          {0, 1, 1},          {1, 1, 1},
};

const char k_font_main_charset[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

static const float k_missing_advance = 2.0f / 3.0f;

void font_clear(Font *font)
{
    // Only the record is zeroed; a texture or pixel buffer it still names is not released here.
    memset(font, 0, sizeof *font);
    for (int i = 0; i < FONT_GLYPHS; i++)
        font->advances[i] = k_missing_advance;
}

// Sums the levels down to 1 x 1, a side that reaches 1 staying there. A 4 x 2 picture has 8 + 2 +
// 1 = 11 texels, so 44 bytes.
int font_chain_bytes(int width, int height)
{
    int64_t texels = 0;
    int w = width, h = height;
    for (;;) {
        texels += (int64_t)w * h;
        if (w <= 1 && h <= 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return (int)(texels * 4);
}

// --- Layout by marker pixels ---

namespace {

// A view of the pixels that does not own them. A marker must match in all four channels, alpha
// included.
struct Picture {
    const unsigned char *pixels;
    int width, height;
    uint32_t marker;

    uint32_t at(int x, int y) const
    {
        uint32_t v;
        memcpy(&v, pixels + ((size_t)y * width + x) * 4, 4);
        return v;
    }
    // The first x >= from in row y holding the marker, else the width.
    int next_in_row(int y, int from) const
    {
        for (int x = from; x < width; x++)
            if (at(x, y) == marker)
                return x;
        // Returning the width lets the last cell of a row end at the picture's edge without a
        // closing marker.
        return width;
    }
    // The first y >= from in column 0 holding the marker, else the height.
    int next_in_column(int from) const
    {
        for (int y = from; y < height; y++)
            if (at(0, y) == marker)
                return y;
        return height;
    }
};

} // namespace

void font_layout(Font *font, unsigned char *pixels, int width, int height, const char *charset)
{
    font_clear(font);
    font->pixels = pixels;
    font->width = width;
    font->height = height;
    if (!pixels || width < 1 || height < 1)
        return;

    Picture pic{pixels, width, height, 0};
    pic.marker = pic.at(0, 0);

    int row_top = 0;
    int row_bottom = pic.next_in_column(1);
    int cell_start = 0;
    int cell_end = pic.next_in_row(row_top, 1);
    for (const char *c = charset; *c; c++) {
        // The row is used up, so the next one starts at the marker that ended it. After the last
        // row the cutting wraps to the top, so a charset with more characters than cells reuses
        // glyphs instead of reading outside the picture.
        if (cell_start >= width) {
            row_top = row_bottom < height ? row_bottom : 0;
            row_bottom = pic.next_in_column(row_top + 1);
            cell_start = 0;
            cell_end = pic.next_in_row(row_top, 1);
        }
        int ch = (unsigned char)*c;
        float *g = font->glyphs[ch];
        g[0] = (float)cell_start / width;
        g[1] = (float)row_top / height;
        g[2] = (float)cell_end / width;
        g[3] = (float)row_bottom / height;
        // Both searches start one pixel past the cell's own marker, so width and height are at
        // least 1 and the division is defined. A cell 12 wide in a row 24 high advances 0.5.
        font->advances[ch] = (float)(cell_end - cell_start) / (float)(row_bottom - row_top);
        cell_start = cell_end;
        if (cell_start < width)
            cell_end = pic.next_in_row(row_top, cell_start + 1);
    }
    // The main charset has no cell for the space, so it borrows the hyphen's advance.
    font->advances[(unsigned char)' '] = font->advances[(unsigned char)'-'];

    // The markers become transparent white; the reference pixel (0, 0) goes last.
    static const unsigned char clear[4] = {255, 255, 255, 0};
    for (int y = 0; y < height; y++) {
        // Only rows with a marker in column 0 are cleared, so glyph pixels of the marker colour in
        // other rows survive. Column 0 is cleared after its row because it is what this test
        // reads.
        if (y > 0 && pic.at(0, y) != pic.marker)
            continue;
        for (int x = 1; x < width; x++)
            if (pic.at(x, y) == pic.marker)
                memcpy(pixels + ((size_t)y * width + x) * 4, clear, 4);
        if (y > 0)
            memcpy(pixels + (size_t)y * width * 4, clear, 4);
    }
    memcpy(pixels, clear, 4);
}

// --- Measuring ---

const char *text_skip_escape(const char *p)
{
    // The '[' has to be stepped over first: its code, 91, lies in the range that ends a sequence.
    const unsigned char *q = (const unsigned char *)p + 1;
    if (*q == '[')
        q++;
    while (*q && !(*q >= 64 && *q <= 126))
        q++;
    if (*q)
        q++;
    return (const char *)q;
}

static inline float tab_stop(float x, float space)
{
    // A position already on a stop moves to the next one: with a space of 0.5 the step is 4, so 3
    // goes to 4 and 4 goes to 8. A zero step leaves x alone and avoids the division.
    float step = 8.0f * space;
    if (!(step > 0.0f))
        return x;
    return step * (std::floor(x / step) + 1.0f);
}

float font_text_width(const Font *font, const char *text)
{
    float x = 0.0f;
    const float space = font->advances[(unsigned char)' '];
    const char *p = text;
    while (*p) {
        unsigned char c = (unsigned char)*p;
        if (c == 27) {
            p = text_skip_escape(p);
            continue;
        }
        if (c == '\t')
            x = tab_stop(x, space);
        else if (c == '\r' || c == '\n')
            x = 0.0f;
        else
            x += font->advances[c];
        p++;
    }
    return x;
}

float text_width(const char *text)
{
    return font_text_width(&g_font_main, text);
}

// --- Quad layout ---

namespace {

struct QuadBatch {
    float vertices[TEXT_BATCH_QUADS * 4 * 3];
    float texcoords[TEXT_BATCH_QUADS * 4 * 2];
    float colours[TEXT_BATCH_QUADS * 4 * 4];
    uint32_t indices[TEXT_BATCH_QUADS * 6];
    int count;
};

// Shared by every call, so a sink must use or copy the arrays before it returns and must not call
// text_emit_quads itself.
QuadBatch s_batch;

// Applies the parameters of one "ESC [ ... m" sequence to the flags.
int apply_colour_codes(int flags, const int *params, int n)
{
    static const int zero = 0;
    // A sequence without parameters, "ESC [ m", acts as a single 0, the reset.
    if (n == 0) {
        params = &zero;
        n = 1;
    }
    for (int i = 0; i < n; i++) {
        int code = params[i];
        // TEXT_BRIGHT is also the top bit of the palette index, so keeping it across a colour
        // change selects the bright half. From the caller's colour (16), "1;31" gives 24 and then
        // 9, full red.
        int bright = flags & TEXT_BRIGHT;
        // The shadow pass stays a shadow pass through resets and colour changes, so that a colour
        // code after a reset cannot colour the shadow with the text's colour.
        int shadow = flags & TEXT_SHADOW;
        if (code == 0)
            flags = TEXT_CALLER_COLOUR | shadow;
        else if (code == 1)
            flags |= TEXT_BRIGHT;
        else if (code == 22)
            flags &= ~TEXT_BRIGHT;
        else if (code >= 30 && code <= 37 && !shadow)
            flags = (code - 30) | bright;
        else if (code >= 40 && code <= 47 && shadow)
            flags = (code - 40) | bright | shadow;
    }
    return flags;
}

} // namespace

void text_emit_quads(float r, float g, float b, float a, const char *text, int flags, TextQuadSink sink,
                     void *user)
{
    const Font *font = &g_font_main;
    const float space = font->advances[(unsigned char)' '];
    QuadBatch *q = &s_batch;
    q->count = 0;
    float x = 0.0f, y = 0.0f;
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        unsigned char c = *p;
        if (c == 27) {
            // The resume point comes from the same function that measuring uses, whatever the
            // parameter parsing below makes of the sequence.
            const unsigned char *end = (const unsigned char *)text_skip_escape((const char *)p);
            if (!(flags & TEXT_NO_ESCAPES) && p[1] == '[') {
                int params[TEXT_MAX_ESCAPE_PARAMETERS];
                int n = 0;
                const unsigned char *s = p + 2;
                while (n < TEXT_MAX_ESCAPE_PARAMETERS && *s >= '0' && *s <= '9') {
                    int v = 0;
                    while (*s >= '0' && *s <= '9') {
                        // Digits beyond this are dropped, so v stays at or below 999999 and cannot
                        // overflow; a number that large matches no code.
                        if (v < 100000)
                            v = v * 10 + (*s - '0');
                        s++;
                    }
                    params[n++] = v;
                    if (*s != ';')
                        break;
                    s++;
                }
                while (*s && !(*s >= 64 && *s <= 126))
                    s++;
                // Sequences with another final byte, or cut off by the end of the text, change
                // nothing.
                if (*s == 'm')
                    flags = apply_colour_codes(flags, params, n);
            }
            p = end;
            continue;
        }
        p++;
        if (c == ' ') {
            x += space;
            continue;
        }
        if (c == '\r') {
            x = 0.0f;
            continue;
        }
        if (c == '\n') {
            y -= 1.0f;
            x = 0.0f;
            continue;
        }
        if (c == '\t') {
            x = tab_stop(x, space);
            continue;
        }
        // A character without a glyph still produces a quad, with all its texture corners at 0 and
        // the default advance.
        const float adv = font->advances[c];
        const float *gl = font->glyphs[c];
        float col[4];
        if (flags & TEXT_CALLER_COLOUR) {
            const bool bright = (flags & TEXT_BRIGHT) != 0;
            col[0] = bright ? std::fmin(r + 0.25f, 1.0f) : r;
            col[1] = bright ? std::fmin(g + 0.25f, 1.0f) : g;
            col[2] = bright ? std::fmin(b + 0.25f, 1.0f) : b;
        } else {
            const float *pc = k_text_palette[flags & TEXT_PALETTE_MASK];
            col[0] = pc[0];
            col[1] = pc[1];
            col[2] = pc[2];
        }
        col[3] = a;

        int k = q->count;
        float *v = q->vertices + k * 12;
        // Corners run top left, top right, bottom left, bottom right, and the texture list must
        // keep that order. y grows upwards here while the picture's rows run down, so y + 1 pairs
        // with the glyph's top.
        const float corners[4][2] = {{x, y + 1}, {x + adv, y + 1}, {x, y}, {x + adv, y}};
        const float tex[4][2] = {{gl[0], gl[1]}, {gl[2], gl[1]}, {gl[0], gl[3]}, {gl[2], gl[3]}};
        for (int i = 0; i < 4; i++) {
            v[i * 3 + 0] = corners[i][0];
            v[i * 3 + 1] = corners[i][1];
            v[i * 3 + 2] = 0.0f;
            q->texcoords[k * 8 + i * 2 + 0] = tex[i][0];
            q->texcoords[k * 8 + i * 2 + 1] = tex[i][1];
            memcpy(q->colours + k * 16 + i * 4, col, sizeof col);
        }
        // Two counter-clockwise triangles share the diagonal from bottom left to top right. The
        // third quad, k = 2, gets indices 10, 9, 8, 10, 11, 9.
        static const uint32_t order[6] = {2, 1, 0, 2, 3, 1};
        for (int i = 0; i < 6; i++)
            q->indices[k * 6 + i] = (uint32_t)(k * 4) + order[i];
        q->count = k + 1;
        x += adv;
        // Flushing as soon as the batch is full keeps the next glyph inside the arrays. A text of
        // 300 visible characters arrives as 256 quads and then 44.
        if (q->count == TEXT_BATCH_QUADS) {
            sink(q->count, q->vertices, q->texcoords, q->indices, q->colours, user);
            q->count = 0;
        }
    }
    // A text without visible characters never reaches the sink.
    if (q->count > 0)
        sink(q->count, q->vertices, q->texcoords, q->indices, q->colours, user);
    q->count = 0;
}
