// Texts gathered into one indexed draw.
#include "render/text_batch_internal.h"

#include "core/core.h"
#include "gfx/font.h"
#include "gfx/scene_gl.h"
#include "render/render_gl_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Collects the quads of many texts in four growing arrays and draws them with one call.
// text_batch_add aligns a text and hands the font's layout a Placement, which carries the target
// batch and position to the take callback; take scales, moves and appends the quads. The quad
// count is the write position in all four arrays, so they share one capacity. Clearing resets only
// that count, which lets a batch be refilled without allocating again.
struct Placement {
    TextBatch *batch;
    float x, y, size;
};

void reserve(TextBatch *b, int more)
{
    if (b->quads + more <= b->capacity)
        return;
    // Capacity doubles from 256 until the new quads fit: a need of 300 gives 512.
    int c = b->capacity ? b->capacity : 256;
    while (c < b->quads + more)
        c *= 2;
    b->vertices = (float *)realloc_or_exit(b->vertices, sizeof(float) * 12 * (size_t)c);
    b->texcoords = (float *)realloc_or_exit(b->texcoords, sizeof(float) * 8 * (size_t)c);
    b->colours = (float *)realloc_or_exit(b->colours, sizeof(float) * 16 * (size_t)c);
    b->indices = (uint32_t *)realloc_or_exit(b->indices, sizeof(uint32_t) * 6 * (size_t)c);
    b->capacity = c;
}

void take(int n, const float *vertices, const float *texcoords, const uint32_t *indices, const float *colours,
          void *user)
{
    const Placement *p = (const Placement *)user;
    TextBatch *b = p->batch;
    // Growing may move the arrays, so pointers into them are taken only afterwards.
    reserve(b, n);
    float *v = b->vertices + 12 * (size_t)b->quads;
    for (int i = 0; i < n * 4; i++) {
        v[i * 3] = p->x + vertices[i * 3] * p->size;
        v[i * 3 + 1] = p->y + vertices[i * 3 + 1] * p->size;
        v[i * 3 + 2] = vertices[i * 3 + 2] * p->size;
    }
    memcpy(b->texcoords + 8 * (size_t)b->quads, texcoords, sizeof(float) * 8 * (size_t)n);
    memcpy(b->colours + 16 * (size_t)b->quads, colours, sizeof(float) * 16 * (size_t)n);
    // Incoming indices count from this call's first vertex. With 3 quads already stored the base
    // is 12, so index 2 becomes 14.
    const uint32_t base = (uint32_t)b->quads * 4;
    for (int i = 0; i < n * 6; i++)
        b->indices[6 * (size_t)b->quads + i] = base + indices[i];
    // The count advances last because every offset above uses its old value.
    b->quads += n;
}

} // namespace

void text_batch_clear(TextBatch *batch)
{
    batch->quads = 0;
}

void text_batch_add(TextBatch *batch, float x, float y, float size, int align, const float colour[4], const char *text,
                    int shadow)
{
    if (!text || !text[0])
        return;
    if (align != TEXT_BATCH_LEFT) {
        const float w = text_width(text) * size;
        // A text 8 wide moves left by 8 when right-aligned and by 4 when centred.
        x -= align == TEXT_BATCH_RIGHT ? w : w * 0.5f;
    }
    const float offset = size / 16.0f;
    // The shadow is added first because quads draw in order and the text must cover it.
    if (shadow) {
        Placement p{batch, x + offset, y - offset, size};
        text_emit_quads(0, 0, 0, colour[3] * 0.5f, text, TEXT_CALLER_COLOUR | TEXT_SHADOW, take, &p);
    }
    Placement p{batch, x, y, size};
    text_emit_quads(colour[0], colour[1], colour[2], colour[3], text, TEXT_CALLER_COLOUR, take, &p);
}

void text_batch_draw(const TextBatch *batch)
{
    if (batch->quads <= 0 || !g_font_main.texture)
        return;
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_MODULATE);
    g_render_gl.bind(g_font_main.texture);
    draw_quad_batch(batch->quads, batch->vertices, batch->texcoords, batch->indices, batch->colours);
}

// Resetting the struct clears the freed pointers and the capacity, so the batch can be filled
// again.
void text_batch_free(TextBatch *batch)
{
    free(batch->vertices);
    free(batch->texcoords);
    free(batch->colours);
    free(batch->indices);
    *batch = TextBatch{};
}
