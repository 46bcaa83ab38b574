// Loading the three fonts from their pictures.
#include "core/core.h"
#include "gfx/font.h"
#include "gfx/image.h"

#include <cstdlib>
#include <cstring>

void font_load(Font *font, const char *name, const char *charset)
{
    font_clear(font);
    unsigned char *read = nullptr;
    int w = 0, h = 0;
    if (!image_read_rgba(name, &read, &w, &h)) {
        print_messagef("Can't open font '%.512s'", name);
        return;
    }
    // The reader's buffer may hold level 0 alone; the levels are built in a buffer of chain size.
    unsigned char *chain = image_alloc_chain(w, h, 4);
    memcpy(chain, read, (size_t)w * h * 4);
    free(read);
    font_layout(font, chain, w, h, charset);
    image_build_mips_rgba(chain, w, h);
}

void font_load_all()
{
    font_load(&g_font_main, "@font.png", k_font_main_charset);
    if (g_font_main.pixels) {
        g_font_main.texture = texture_upload_fitted(g_font_main.pixels, g_font_main.width, g_font_main.height, 4, 0, 0);
        free(g_font_main.pixels);
        g_font_main.pixels = nullptr;
    }
    font_load(&g_font_numbers, "@numbers.png", "0123456789");
    font_load(&g_font_numbers_condensed, "@numbers-condensed.png", "0123456789");
}
