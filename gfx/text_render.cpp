// The software text painter: number texts drawn from the digit fonts' pixels into RGBA images.
#include "gfx/font.h"

#include <cstddef>

namespace {

// A glyph rectangle edge in pixels. The edges were pixel positions divided by the picture size, so
// rounding to the nearest integer gives the pixel position back exactly.
inline int edge(float t, int size)
{
    return (int)(t * (float)size + 0.5f);
}

struct Span {
    int x0, y0, x1, y1;
};

inline Span glyph_span(const Font *font, unsigned char c)
{
    const float *g = font->glyphs[c];
    return {edge(g[0], font->width), edge(g[1], font->height), edge(g[2], font->width),
            edge(g[3], font->height)};
}

// Total width and the tallest glyph of the text, escape sequences skipped.
void measure(const Font *font, const char *text, int *width, int *height)
{
    int w = 0, h = 0;
    const char *p = text;
    while (*p) {
        if (*p == 27) {
            p = text_skip_escape(p);
            continue;
        }
        Span s = glyph_span(font, (unsigned char)*p++);
        w += s.x1 - s.x0;
        if (s.y1 - s.y0 > h)
            h = s.y1 - s.y0;
    }
    *width = w;
    *height = h;
}

inline unsigned char to_byte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (unsigned char)v;
}

} // namespace

void text_render_to_image(unsigned char *pixels, int width, int height, float r, float g, float b, float a,
                          const char *text)
{
    const Font *font = &g_font_numbers;
    if (!font->pixels || !pixels || width < 1 || height < 1)
        return;
    int total = 0, tall = 0;
    measure(font, text, &total, &tall);
    if (total > (9 * width) / 8 && g_font_numbers_condensed.pixels) {
        font = &g_font_numbers_condensed;
        measure(font, text, &total, &tall);
    }
    int x = width / 2 - total / 2;
    const int y = height / 2 - tall / 2;
    const float tint[3] = {r, g, b};
    const char *p = text;
    while (*p) {
        if (*p == 27) {
            p = text_skip_escape(p);
            continue;
        }
        Span s = glyph_span(font, (unsigned char)*p++);
        for (int sy = s.y0; sy < s.y1; sy++) {
            int dy = y + (sy - s.y0);
            if (sy < 0 || sy >= font->height || dy < 0 || dy >= height)
                continue;
            for (int sx = s.x0; sx < s.x1; sx++) {
                int dx = x + (sx - s.x0);
                if (sx < 0 || sx >= font->width || dx < 0 || dx >= width)
                    continue;
                const unsigned char *src = font->pixels + ((size_t)sy * font->width + sx) * 4;
                unsigned char *dst = pixels + ((size_t)dy * width + dx) * 4;
                float t = (src[3] / 255.0f) * a;
                for (int k = 0; k < 3; k++)
                    dst[k] = to_byte(255.0f * (dst[k] / 255.0f * (1.0f - t) + src[k] / 255.0f * tint[k] * t));
                dst[3] = to_byte(255.0f * (t * t + dst[3] / 255.0f * (1.0f - t)));
            }
        }
        x += s.x1 - s.x0;
    }
}
