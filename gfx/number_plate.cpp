// Number-plate textures painted from the digit fonts.
#include "gfx/number_plate.h"
#include "gfx/font.h"
#include "gfx/image.h"

#include <cstdlib>
#include <cstring>

unsigned char *number_plate_paint(const char *text, int w, int h, const unsigned char background[3],
                                  const unsigned char foreground[3])
{
    if (!image_size_ok(w, h))
        return nullptr;
    unsigned char *chain = image_alloc_chain(w, h, 4);
    // White with alpha 0: texels the digits leave alone turn into the background colour below and
    // stay transparent.
    static const unsigned char clear[4] = {255, 255, 255, 0};
    for (int i = 0; i < w * h; i++)
        memcpy(chain + i * 4, clear, 4);
    text_render_to_image(chain, w, h, 1.0f, 1.0f, 1.0f, 1.0f, text);
    // White becomes the background, dark digit texels the foreground.
    for (int i = 0; i < w * h; i++) {
        unsigned char *t = chain + i * 4;
        // Blends by brightness and leaves alpha alone: with foreground 20 and background 220, a
        // texel of 0 gives 20, 128 gives 120 and 255 gives 220.
        for (int k = 0; k < 3; k++)
            t[k] = (unsigned char)(foreground[k] + (background[k] - foreground[k]) * (t[k] / 255.0f));
    }
    // Built after the recolouring, so the smaller levels carry the plate's colours, and before the
    // border, which would otherwise not be one texel wide on each level.
    image_build_mips_rgba(chain, w, h);
    // A transparent border one texel wide on every level.
    unsigned char *level = chain;
    int lw = w, lh = h;
    for (;;) {
        for (int y = 0; y < lh; y++) {
            for (int x = 0; x < lw; x++) {
                if (y == 0 || y == lh - 1 || x == 0 || x == lw - 1)
                    memcpy(level + ((size_t)y * lw + x) * 4, clear, 4);
                else if (x == 1 && lw > 2)
                    x = lw - 2;
            }
        }
        if (lw == 1 && lh == 1)
            break;
        level += (size_t)lw * lh * 4;
        // A side stops at 1 while the other goes on halving: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
    }
    return chain;
}

unsigned texture_make_number_plate(const char *text, int w, int h, const unsigned char background[3],
                                   const unsigned char foreground[3])
{
    unsigned char *chain = number_plate_paint(text, w, h, background, foreground);
    if (!chain)
        return 0;
    // Both sides must be powers of two for the chain to go up as painted; other sizes take the
    // fitted upload. The chain is freed here either way.
    unsigned id = image_is_power_of_two(w) && image_is_power_of_two(h)
                      ? texture_upload_chain(chain, w, h, 4, 0)
                      : texture_upload_fitted(chain, w, h, 4, 0, 0);
    free(chain);
    return id;
}
