// Inside the presentation: many texts of one overlay gathered into one draw. Each text is laid out by
// the font's own layout (escapes, tabs, the shadow pass) at a place and size of the current origin, in
// the order added, so the batch draws what the same text_draw calls would, a shadow under its own text,
// in one call instead of two per text. Main thread only; drawing inside a frame.
#pragma once
#include <cstdint>

struct TextBatch {
    float *vertices;   // 12 a quad
    float *texcoords;  // 8 a quad
    float *colours;    // 16 a quad
    uint32_t *indices; // 6 a quad
    int quads, capacity;
};

// Alignment of text_batch_add: x is where the text starts, ends, or its middle.
enum TextBatchAlign { TEXT_BATCH_LEFT, TEXT_BATCH_RIGHT, TEXT_BATCH_CENTRE };

// Empties the batch, keeping its storage.
void text_batch_clear(TextBatch *batch);
// The text in colour (r, g, b, a) with its line's lower left at (x, y) moved by the alignment, size
// times a line; with shadow, first the black copy at half the alpha, moved by (+1/16, -1/16) lines.
void text_batch_add(TextBatch *batch, float x, float y, float size, int align, const float colour[4], const char *text,
                    int shadow);
// Draws the batch at the current origin with the main font (blending, texturing and modulation on, the
// font's texture bound, as text_draw leaves them); nothing without the font's texture.
void text_batch_draw(const TextBatch *batch);
// Gives back the storage.
void text_batch_free(TextBatch *batch);
